"""Test normalisation of unary function executions: blanking at every level,
tasks renumbered by the last element of their path and ordered stably by
(path, swiss round, swiss pool index, split index, task index), nested
executions and vector completions normalised, idempotence."""
import pytest

from helpers import funary, funary_task, unary, usage, vote, vunary_task, unary_entry
from kestrune_sdk import _native

normalize = _native.normalize_function_execution_for_tests


def f(name, path, task_index=0, **fields):
    """A nested execution task told apart by its id (blanked, so kept in `error`)."""
    return funary_task(0, path, task_index=task_index, error={"code": 0, "message": name}, **fields)


def v(name, path, task_index=0, **fields):
    return {**vunary_task(0, path, **fields), "task_index": task_index, "error": {"code": 0, "message": name}}


def order(out):
    return [(t["error"]["message"], t["index"]) for t in out["tasks"]]


ORDERS = [
    # The empty path first; [0] < [0, 5] < [1]; the index is the path's last element.
    ([v("c", [1]), v("b", [0, 5]), v("a", [0]), v("e", [])], [("e", 0), ("a", 0), ("b", 5), ("c", 1)]),
    # Equal paths: an absent position sorts first, so the vector completion task goes first
    # when the nested one has any position.
    ([f("n", [2], split_index=0), v("v", [2])], [("v", 2), ("n", 2)]),
    ([f("n", [2]), v("v", [2])], [("n", 2), ("v", 2)]),
    # The swiss round decides before the pool index.
    ([f("p", [3], swiss_round=1, swiss_pool_index=0), f("q", [3], swiss_round=0, swiss_pool_index=9)],
     [("q", 3), ("p", 3)]),
    # Then the task index; equal keys keep their order.
    ([v("b", [4], task_index=2), v("a", [4], task_index=1), v("c", [4], task_index=1)],
     [("a", 4), ("c", 4), ("b", 4)]),
]


@pytest.mark.parametrize("tasks, expected", ORDERS)
def test_orders_and_renumbers(tasks, expected):
    assert order(normalize(funary(tasks=tasks))) == expected


def test_blanks_at_every_level_and_keeps_the_rest():
    costly = usage(cost_details={"upstream_inference_cost": 1, "upstream_upstream_inference_cost": 2},
                   upstream_duration_ms={"script": 4})
    inner = vunary_task(9, [0, 1], id="vc", created=5, usage=costly,
                        completions=[unary_entry(3, id="x", created=2)], votes=[vote(completion_index=3)])
    value = funary(id="top", created=8, usage=costly, reasoning={**unary(id="r", created=6), "error": None},
                   output={"output": [0.5]},
                   tasks=[funary_task(5, [1, 2], id="n", created=7, usage=costly, tasks=[inner])])
    out = normalize(value)
    blank = {**usage(), "cost": 0.0, "total_cost": 0.0, "upstream_duration_ms": {}}
    assert (out["id"], out["created"], out["usage"]) == ("", 0, blank)
    assert out["reasoning"]["id"] == "r" and out["reasoning"]["created"] == 6
    assert out["output"] == {"output": [0.5]}
    nested = out["tasks"][0]
    assert (nested["index"], nested["id"], nested["created"], nested["usage"]) == (2, "", 0, blank)
    task = nested["tasks"][0]
    assert (task["index"], task["id"], task["created"], task["usage"]) == (1, "", 0, blank)
    assert (task["completions"][0]["index"], task["completions"][0]["id"]) == (0, "")
    assert task["votes"][0]["completion_index"] == 0


def test_nested_task_lists_are_sorted_too():
    value = funary(tasks=[funary_task(0, [1], tasks=[v("y", [1, 3]), v("x", [1, 2])])])
    assert order(normalize(value)["tasks"][0]) == [("x", 2), ("y", 3)]


def test_normalising_twice_equals_once():
    value = funary(tasks=[f("n", [2], swiss_round=1, tasks=[v("b", [2, 1]), v("a", [2, 0])]),
                          v("v", [2]), v("w", [], task_index=3)])
    once = normalize(value)
    assert normalize(once) == once
