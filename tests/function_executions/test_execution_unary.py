"""A folded function execution chunk turned into the unary function execution:
the defaults for absent values at every level, both null rules in one task
dict; and the unary record read back with its own required keys and tags."""
import pytest

from helpers import (GITHUB, ZERO_USAGE, Err, check, chunk, fchunk, ftask, funary, funary_task, unary, usage,
                      vchunk, vtask, vunary_task)
from kestrune_sdk import _native

to_unary = _native.function_execution_chunk_to_unary
normalize = _native.normalize_function_execution_for_tests
WRITTEN_USAGE = {**usage(), "upstream_duration_ms": {}}
NULL_OUTPUT = {"output": {"error": None}}
ERROR = {"code": 3, "message": "m"}
TASK_UNION = Err("data did not match any variant of untagged enum Task")


def execution(**fields):
    """A unary execution as written from `fchunk()`."""
    return {"id": "f1", "tasks": [], "tasks_errors": False, "reasoning": None, "output": NULL_OUTPUT, "error": None,
            "created": 3, "function": None, "profile": None, "object": "scalar.function.execution",
            "usage": ZERO_USAGE, **fields}


def vc_task(index, **fields):
    """A vector completion task as converted from `vtask(index)`."""
    return {"index": index, "task_index": 0, "task_path": [index], "request_messages": [], "request_choices": [],
            **vchunk(object="vector.completion", usage=ZERO_USAGE), "error": None, **fields}


CONVERSIONS = [
    (fchunk(), execution()),
    (fchunk(tasks_errors=False), execution()),
    (fchunk(tasks_errors=True), execution(tasks_errors=True)),
    (fchunk(object="vector.function.execution.chunk"), execution(object="vector.function.execution")),
    (fchunk(output={"output": [1, 2]}, usage=usage(), error=ERROR, function=GITHUB, profile=GITHUB),
     execution(output={"output": [1.0, 2.0]}, usage=WRITTEN_USAGE, error=ERROR, function=GITHUB, profile=GITHUB)),
    # A nested execution gets the defaults at its own level; its positions come through, absent ones left out.
    (fchunk(tasks=[ftask(4, task_path=[1, 4], swiss_round=0, tasks=[vtask(2)])]),
     execution(tasks=[{"index": 4, "task_index": 0, "task_path": [1, 4], "swiss_round": 0,
                       **execution(tasks=[vc_task(2)])}])),
    # Vector completion tasks: request lists default to empty, the error stays.
    (fchunk(tasks=[vtask(1, error=ERROR, request_choices=["c"]), ftask(0)]),
     execution(tasks=[vc_task(1, error=ERROR, request_choices=["c"]),
                      {"index": 0, "task_index": 0, "task_path": [0], **execution()}])),
    # The summary's absent error is written over its completion's.
    (fchunk(reasoning=chunk()), execution(reasoning={**unary(usage=ZERO_USAGE), "error": None,
                                                     "continuation": None})),
    (fchunk(reasoning={**chunk(), "error": ERROR}),
     execution(reasoning={**unary(usage=ZERO_USAGE), "error": ERROR, "continuation": None})),
]


@pytest.mark.parametrize("value, expected", CONVERSIONS)
def test_chunk_to_unary(value, expected):
    check(to_unary, value, expected)


def test_written_key_orders():
    out = to_unary(fchunk(tasks=[ftask(1, split_index=2), vtask(2)], reasoning=chunk()))
    assert list(out) == ["id", "tasks", "tasks_errors", "reasoning", "output", "error", "created", "function",
                         "profile", "object", "usage"]
    assert list(out["tasks"][0]) == ["index", "task_index", "task_path", "split_index", *list(out)]
    assert list(out["tasks"][1]) == ["index", "task_index", "task_path", "request_messages", "request_choices",
                                     "id", "completions", "votes", "scores", "weights", "created", "swarm",
                                     "object", "usage", "error"]
    # The summary's error stands where the agent completion puts it, with the summary's value.
    assert list(out["reasoning"])[-3:] == ["upstream", "error", "continuation"]
    failed = to_unary(fchunk(reasoning={"error": ERROR, **chunk()}))["reasoning"]
    assert list(failed.items())[-3:] == [("upstream", "openrouter"), ("error", ERROR), ("continuation", None)]


def test_a_converted_record_reads_back():
    value = to_unary(fchunk(tasks=[ftask(0, tasks=[vtask(1)]), vtask(2)], reasoning=chunk()))
    assert _native.normalize_function_execution_for_tests(value)["tasks"][0]["tasks"][0]["index"] == 1


def without(record, *keys):
    return {k: v for k, v in record.items() if k not in keys}


# Reading the unary record (through the test normalisation, which reads it first).
READS = [
    (without(funary(), "tasks_errors"), Err("missing field `tasks_errors`")),
    (without(funary(), "id", "usage"), Err("missing field `id`")),
    (without(funary(), "output"), Err("missing field `output`")),
    (funary(tasks_errors=1, output={"output": {"error": None}}, reasoning=None),
     {**funary(id="", created=0, tasks_errors=True, output={"output": {"error": None}},
               usage={**WRITTEN_USAGE, "cost": 0.0, "total_cost": 0.0}),
      "reasoning": None, "error": None, "function": None, "profile": None}),
    (funary(object="scalar.function.execution.chunk"),
     Err("unknown variant `scalar.function.execution.chunk`, expected `scalar.function.execution` or "
         "`vector.function.execution`")),
    (funary(tasks=[without(funary_task(1), "output")]), TASK_UNION),
    (funary(tasks=[funary_task(1, object="vector.function.execution.chunk")]), TASK_UNION),
    (funary(tasks=[funary_task(1, tasks_errors=1)]), TASK_UNION),
    (funary(tasks=[without(vunary_task(1), "request_messages")]), TASK_UNION),
    (funary(tasks=[vunary_task(1, request_choices=None)]), TASK_UNION),
]


@pytest.mark.parametrize("value, expected", READS)
def test_unary_read(value, expected):
    check(normalize, value, expected)


def test_unary_tasks_read_as_their_kind():
    out = normalize(funary(tasks=[vunary_task(1), funary_task(0)]))
    assert [("tasks" in t, "completions" in t) for t in out["tasks"]] == [(True, False), (False, True)]
