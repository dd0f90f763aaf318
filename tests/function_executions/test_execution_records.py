"""Function execution chunks read from Python and written back
(function_execution_chunk_normalized): the task union with nested executions
first, vector completion tasks with their flattened vector completion chunk,
reasoning summaries sharing the `error` key with their agent completion, the
output record, written key order and null rules, and input too deep to follow."""
import pytest

from helpers import (GITHUB, Err, RepeatingMapping, check, chunk, fchunk, ftask, nested, usage, vchunk,
                      vtask)
from kestrune_sdk import _native

normalized = _native.function_execution_chunk_normalized
WRITTEN_USAGE = {**usage(), "upstream_duration_ms": {}}
TASK_UNION = Err("data did not match any variant of untagged enum TaskChunk")
ERROR = {"code": 500, "message": {"why": ["x", None]}}


def written(value=None, **fields):
    """A chunk as written: `function` and `profile` always there."""
    out = dict(fchunk(**fields) if value is None else value)
    for key in ("function", "profile"):
        out.setdefault(key, None)
    return {k: out[k] for k in ["id", "tasks", "tasks_errors", "reasoning", "output", "error", "created",
                                "function", "profile", "object", "usage"] if k in out}


def without(record, *keys):
    return {k: v for k, v in record.items() if k not in keys}


def self_containing():
    value = {}
    value["x"] = value
    return value


CHUNKS = [
    (fchunk(), written()),
    (fchunk(function=None, profile=None, tasks_errors=None, reasoning=None, output=None, error=None, usage=None),
     written()),
    (fchunk(function=GITHUB, profile={"remote": "mock", "name": "n"}, extra=object()),
     written(function=GITHUB, profile={"remote": "mock", "name": "n"})),
    (fchunk(object="vector.function.execution.chunk"), written(object="vector.function.execution.chunk")),
    (fchunk(object={"vector.function.execution.chunk": 1}), written(object="vector.function.execution.chunk")),
    (fchunk(tasks_errors=1), written(tasks_errors=True)),
    (fchunk(tasks_errors=""), written(tasks_errors=False)),
    (fchunk(usage=usage(), error=ERROR), written(usage=WRITTEN_USAGE, error=ERROR)),
    (fchunk(output={"output": 0.5, "other": 1}), written(output={"output": 0.5})),
    (fchunk(output={"output": [1, [2]]}), Err("data did not match any variant of untagged enum TaskOutputOwned")),
    (fchunk(output={"output": [[1, 2], []]}), written(output={"output": [[1.0, 2.0], []]})),
    (fchunk(output={"output": {"error": None}}), written(output={"output": {"error": None}})),
    (fchunk(output={"output": None}), Err("data did not match any variant of untagged enum TaskOutputOwned")),
    (fchunk(output={}), Err("missing field `output`")),
    (fchunk(output=[0.5]), Err("unexpected type: 'list' object is not an instance of 'Mapping'")),
    (without(fchunk(), "created"), Err("missing field `created`")),
    (without(fchunk(), "id", "object"), Err("missing field `id`")),
    (without(fchunk(), "tasks", "object"), Err("missing field `tasks`")),
    (fchunk(object="scalar.function.execution"),
     Err("unknown variant `scalar.function.execution`, expected `scalar.function.execution.chunk` or "
         "`vector.function.execution.chunk`")),
    (fchunk(error={"code": 1}), Err("missing field `message`")),
    (fchunk(function={"remote": "github"}), Err("missing field `owner`")),
    (RepeatingMapping(fchunk(), "created"), Err("duplicate field `created`")),
    ({**fchunk(), 3: 1}, Err("dict keys must have type str")),
]


@pytest.mark.parametrize("value, expected", CHUNKS)
def test_chunk(value, expected):
    check(normalized, value, expected)


def test_written_key_order():
    full = fchunk(usage=usage(), error=ERROR, output={"output": 1}, reasoning=chunk(), tasks_errors=False,
                  function=GITHUB, profile=GITHUB)
    assert list(normalized(dict(reversed(list(full.items()))))) == [
        "id", "tasks", "tasks_errors", "reasoning", "output", "error", "created", "function", "profile", "object",
        "usage"]
    assert list(normalized(fchunk())) == ["id", "tasks", "created", "function", "profile", "object"]


TASKS = [
    # A nested execution, with its positions first and its execution's keys after.
    (ftask(2, swiss_pool_index=0, split_index=7), {**ftask(2), "swiss_pool_index": 0, "split_index": 7,
                                                   "function": None, "profile": None}),
    (ftask(2, swiss_round=None, extra=[1]), {**ftask(2), "function": None, "profile": None}),
    # Nested executions nest again.
    (ftask(1, tasks=[ftask(4, tasks=[vtask(5)])]),
     {**ftask(1), "function": None, "profile": None, "tasks": [
         {**ftask(4), "function": None, "profile": None, "tasks": [vtask(5)]}]}),
    # A vector completion task: the request stays out when absent, the error after the vector completion.
    (vtask(3, request_messages=None, request_choices=None, error=None), vtask(3)),
    (vtask(3, error=ERROR, request_choices=["a", [{"type": "text", "text": "b"}]],
           request_messages=[{"role": "user", "content": "q"}]),
     {**{k: v for k, v in vtask(3).items() if k in ("index", "task_index", "task_path")},
      "request_messages": [{"role": "user", "content": "q"}],
      "request_choices": ["a", [{"type": "text", "text": "b"}]],
      **{k: v for k, v in vchunk().items()}, "error": ERROR}),
    # Whatever fits neither kind reports only the union.
    (without(ftask(1), "created"), TASK_UNION),
    (without(ftask(1), "index"), TASK_UNION),
    (ftask(1, tasks_errors=1), TASK_UNION),
    (ftask(1, object="vector.completion.chunk"), TASK_UNION),
    (ftask(1, tasks=[without(ftask(2), "task_path")]), TASK_UNION),
    (vtask(1, object="vector.function.execution.chunk"), TASK_UNION),
    (vtask(1, request_messages=[{"role": "nobody"}]), TASK_UNION),
    (vtask(1, votes=[["af", "a", 1, 2, "p", [], [], 1.0, 4]]),
     {**vtask(1), "votes": [{"agent_full_id": "af", "agent_id": "a", "swarm_index": 1, "flat_swarm_index": 2,
                             "prompt_id": "p", "responses_ids": [], "vote": [], "weight": 1.0,
                             "completion_index": 4}]}),
    ([1, 2, [3]], TASK_UNION),
    (vtask(1, other=object()), Err("unsupported type object")),
    (ftask(1, other=nested(2000)), Err("recursion limit exceeded")),
    (vtask(1, error={"code": 1, "message": self_containing()}), Err("recursion limit exceeded")),
]


@pytest.mark.parametrize("value, expected", TASKS)
def test_task(value, expected):
    check(lambda t: normalized(fchunk(tasks=[t]))["tasks"][0], value, expected)


def deep_execution(depth):
    value = fchunk()
    for i in range(depth):
        value = fchunk(tasks=[{**value, "index": i, "task_index": 0, "task_path": []}])
    return value


def levels(execution):
    """How many executions are nested in the first task, walked without recursion."""
    count = 0
    while execution["tasks"]:
        execution, count = execution["tasks"][0], count + 1
    return count


def test_nesting_is_bounded_by_the_depth_limit():
    # 500 nested executions take 1002 levels of input, just within the bound.
    deep = deep_execution(500)
    assert levels(normalized(normalized(deep))) == 500
    merged = _native.function_execution_chunk_merged(deep, deep)
    assert levels(merged) == 500
    unary = _native.function_execution_chunk_to_unary(merged)
    assert levels(_native.normalize_function_execution_for_tests(unary)) == 500
    check(normalized, deep_execution(600), Err("recursion limit exceeded"))


SUMMARIES = [
    # The summary takes "error"; its completion never sees one when read.
    (chunk(error=None), chunk()),
    (chunk(error=ERROR), chunk(error=ERROR)),
    ({"error": ERROR, **chunk(continuation="t")}, {**chunk(continuation="t"), "error": ERROR}),
    (chunk(messages_queued=True, error=ERROR), chunk(messages_queued=True, error=ERROR)),
    (chunk(error={"code": 1}), Err("missing field `message`")),
    ({"error": ERROR}, Err("missing field `id`")),
    ({"error": 5}, Err("invalid type: integer `5`, expected struct ResponseError")),
    (chunk(object="agent.completion"), Err("unknown variant `agent.completion`, expected `agent.completion.chunk`")),
    ("x", Err('invalid type: string "x", expected struct ReasoningSummaryChunk')),
]


@pytest.mark.parametrize("value, expected", SUMMARIES)
def test_reasoning_summary(value, expected):
    check(lambda s: normalized(fchunk(reasoning=s))["reasoning"], value, expected)


def test_arguments_are_left_unchanged():
    value = fchunk(tasks=[ftask(0, extra=1), vtask(1, usage=None)], output={"output": [0.30000000000000004]})
    before = repr(value)
    assert normalized(value)["output"] == {"output": [0.3]}
    assert repr(value) == before


def test_summary_error_is_written_after_the_completion():
    out = normalized(fchunk(reasoning={"error": ERROR, **chunk(messages_queued=True)}))["reasoning"]
    assert list(out)[-2:] == ["messages_queued", "error"]
    assert "error" not in normalized(fchunk(reasoning=chunk()))["reasoning"]


UNTAKEABLE = Err("unsupported type object")


# A value under a key no field reads is still taken, after the fields that
# settle the task's kind: a task of either kind holding one that cannot be taken
# fails with its text, not as a task of no kind.
@pytest.mark.parametrize("fn, value", [
    (normalized, fchunk(tasks=[vtask(0, extra=object())])),
    (normalized, fchunk(tasks=[{"extra": [object()], **ftask(0)}])),
    (normalized, fchunk(tasks=[{**ftask(0, extra={"a": [1, {2: object()}]}), "created": None}])),
    (_native.function_execution_chunk_to_unary, fchunk(tasks=[ftask(0, tasks=[vtask(1, extra=object())])])),
])
def test_a_value_no_field_reads_is_taken(fn, value):
    check(fn, value, UNTAKEABLE)
