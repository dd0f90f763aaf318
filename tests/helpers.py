"""Helpers shared by the test tables: the expected column of a table is a value,
an exact error text (Err, Prefix) or the JSON text whose ID is expected (Json),
and `check` compares either; independent content IDs; hostile containers; a
capped subprocess; builders of the response records that several tables start
from."""
import collections.abc
import os
import resource
import subprocess
import sys

import pytest

# The module under test is the AddressSanitizer build, preloaded with its runtime.
SANITIZED = "asan" in os.environ.get("LD_PRELOAD", "")


class Err(str):
    """An expected ValueError text."""


class Prefix(str):
    """An expected ValueError text of which only the beginning is fixed (an
    engine's own rendering follows)."""


class Json(str):
    """The canonical compact JSON text whose content ID is expected."""


def exact(value):
    """A form of `value` whose equality also compares key order and container types."""
    if isinstance(value, dict):
        return ("dict", [(k, exact(v)) for k, v in value.items()])
    if isinstance(value, (list, tuple)):
        return (type(value).__name__, [exact(v) for v in value])
    return (type(value).__name__, value)


def check(fn, value, expected, same=lambda a, b: a == b):
    if isinstance(expected, Err):
        with pytest.raises(ValueError) as info:
            fn(value)
        assert info.value.args == (str(expected),)
    elif isinstance(expected, Prefix):
        with pytest.raises(ValueError) as info:
            fn(value)
        assert info.value.args[0].startswith(expected), info.value.args[0]
    elif isinstance(expected, Json):
        assert fn(value) == id_of(expected)
    else:
        got = fn(value)
        assert same(got, expected), got


def check_exact(fn, value, expected):
    """check, where key order and tuple-versus-list count too (== ignores both)."""
    check(fn, value, expected, lambda a, b: exact(a) == exact(b))


_DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def id_of(data):
    """An independent content ID: XXH3-128 of the bytes (a str as UTF-8), base 62, 22 digits."""
    xxhash = pytest.importorskip("xxhash")
    n = xxhash.xxh3_128_intdigest(data.encode() if isinstance(data, str) else data)
    digits = ""
    while n:
        n, d = divmod(n, 62)
        digits = _DIGITS[d] + digits
    return digits.rjust(22, "0")


class RepeatingMapping(collections.abc.Mapping):
    """Yields one key twice, which a dict cannot."""

    def __init__(self, data, repeated):
        self.data, self.repeated = data, repeated

    def __getitem__(self, key):
        return self.data[key]

    def __iter__(self):
        return iter([*self.data, self.repeated])

    def __len__(self):
        return len(self.data) + 1

    def keys(self):
        return list(self)

    def values(self):
        return [self.data[k] for k in self]


def nested(depth):
    """An empty list nested `depth` levels deep."""
    value = []
    for _ in range(depth):
        value = [value]
    return value
def in_capped_process(code, memory=1 << 30, timeout=300):
    """Runs `code` in a fresh interpreter whose address space is capped, so that a
    test of hostile sizes shows that nothing of that size is allocated; returns
    its output. Under AddressSanitizer (which reserves a huge shadow) the cap is
    left off and only the time limit holds."""
    def cap():
        if not SANITIZED:
            resource.setrlimit(resource.RLIMIT_AS, (memory, memory))

    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, "-c", code], preexec_fn=cap, env=env, capture_output=True, text=True,
                          timeout=timeout)
    assert done.returncode == 0, done.stderr
    return done.stdout


def check_in_capped_process(call, expected, memory=1 << 30):
    """Evaluates the module call `call` (source text) in a capped process, as
    `in_capped_process` does, and compares its value, or its ValueError's text
    where `expected` is an Err, with `expected`."""
    code = (
        "from kestrune_sdk import _native\n"
        "try:\n"
        "    print(repr(%s))\n"
        "except ValueError as e:\n"
        "    print(repr(e.args))\n" % call
    )
    want = (str(expected),) if isinstance(expected, Err) else expected
    assert in_capped_process(code, memory=memory).strip() == repr(want)


def starlark(source, value):
    """What a Starlark source evaluates to with `input` bound to `value`: the
    input of a compiled task."""
    from kestrune_sdk import _native
    task = {"type": "scalar.function", "remote": "mock", "name": "f", "input": {"$starlark": source},
            "output": {"$special": "output"}}
    return _native.compile_function_tasks({"type": "scalar.function", "tasks": [task]}, value)[0]["input"]


# ---- Agent completion records: plain dicts with the required keys and whatever a case adds ----

def chunk(**fields):
    return {"id": "c1", "agent_instance_hierarchy": "h", "agent_id": "a", "agent_full_id": "af", "created": 5,
            "messages": [], "object": "agent.completion.chunk", "upstream": "openrouter", **fields}


ZERO_USAGE = {"completion_tokens": 0, "prompt_tokens": 0, "total_tokens": 0, "cost": 0.0, "total_cost": 0.0,
              "upstream_duration_ms": {}}
ZERO_UPSTREAM_USAGE = {**ZERO_USAGE, "cost_multiplier": 0.0, "is_byok": False}


def usage(completion=1, prompt=2, total=3, cost=0.5, total_cost=1.5, **fields):
    return {"completion_tokens": completion, "prompt_tokens": prompt, "total_tokens": total, "cost": cost,
            "total_cost": total_cost, **fields}


def upstream_usage(multiplier=1.0, byok=False, **fields):
    return {**usage(**fields), "cost_multiplier": multiplier, "is_byok": byok}


def unary(**fields):
    return {**chunk(object="agent.completion", usage=usage()), **fields}


def assistant(index=0, **fields):
    return {"role": "assistant", "index": index, "created": 7, "model": "m", "upstream_id": "u", **fields}


def unary_assistant(index=0, **fields):
    return {**assistant(index), "finish_reason": "stop", "usage": upstream_usage(), **fields}


def tool(index=0, **fields):
    return {"role": "tool", "index": index, "content": "r", "tool_call_id": "t", **fields}


def delta(index=0, **fields):
    return {"index": index, **fields}


# ---- Vector completion records ----

def vote(**fields):
    return {"agent_full_id": "af", "agent_id": "a", "swarm_index": 1, "flat_swarm_index": 2, "prompt_id": "p",
            "responses_ids": ["r1", "r2"], "vote": [0.25, 0.75], "weight": 1.0, **fields}


def entry(index=0, **fields):
    """A per-agent completion chunk: its own `index`, then an agent completion chunk's keys."""
    return {"index": index, **chunk(**fields)}


def unary_entry(index=0, **fields):
    return {"index": index, "request_choice_keys": [], **unary(**fields)}


def vchunk(**fields):
    return {"id": "v1", "completions": [], "votes": [], "scores": [], "weights": [], "created": 9, "swarm": "s",
            "object": "vector.completion.chunk", **fields}


def vunary(**fields):
    return {**vchunk(object="vector.completion", usage=usage()), **fields}


# ---- Function execution records ----

def fchunk(**fields):
    return {"id": "f1", "tasks": [], "created": 3, "object": "scalar.function.execution.chunk", **fields}


def ftask(index=0, task_path=None, **fields):
    """A nested execution task chunk: its own keys, then an execution chunk's."""
    return {"index": index, "task_index": 0, "task_path": [index] if task_path is None else task_path,
            **fchunk(**fields)}


def vtask(index=0, task_path=None, **fields):
    """A vector completion task chunk: its own keys, then a vector completion chunk's."""
    return {"index": index, "task_index": 0, "task_path": [index] if task_path is None else task_path,
            **vchunk(**fields)}


def funary(**fields):
    return {**fchunk(object="scalar.function.execution", tasks_errors=False, output={"output": 0.5},
                     usage=usage()), **fields}


def funary_task(index=0, task_path=None, **fields):
    return {**ftask(index, task_path), **funary(**fields)}


def vunary_task(index=0, task_path=None, **fields):
    return {**vtask(index, task_path), "request_messages": [], "request_choices": [], **vunary(**fields)}


# ---- Function profile computation records ----

def pchunk(**fields):
    return {"id": "p1", "executions": [], "created": 4, "object": "function.profile.computation.chunk", **fields}


def pexecution(index=0, **fields):
    """A per-execution chunk: its own four numbers, then an execution chunk's keys."""
    return {"index": index, "dataset": 1, "n": 2, "retry": 0, **fchunk(**fields)}


STATS = {"loss": 0.25, "executions": 1, "starts": 2, "rounds": 3, "errors": 4}
ZERO_STATS = {"loss": 0.0, "executions": 0, "starts": 0, "rounds": 0, "errors": 0}
GITHUB = {"remote": "github", "owner": "o", "repository": "r", "commit": "c"}
