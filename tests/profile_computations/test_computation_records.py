"""Function profile computation chunks: reading and writing back, the fold of a
later chunk, conversion to the unary record with its defaults, and the test
normalisation that blanks only the computation's own usage."""
import pytest

from helpers import (GITHUB, STATS, ZERO_STATS, ZERO_USAGE, Err, RepeatingMapping, check, fchunk, ftask, pchunk,
                      pexecution, usage, vtask)
from kestrune_sdk import _native

normalized = _native.function_profile_computation_chunk_normalized
merged = _native.function_profile_computation_chunk_merged
to_unary = _native.function_profile_computation_chunk_to_unary
normalize = _native.normalize_function_profile_computation_for_tests
WRITTEN_USAGE = {**usage(), "upstream_duration_ms": {}}


def without(record, *keys):
    return {k: v for k, v in record.items() if k not in keys}


def written(**fields):
    return normalized(pchunk(**fields))


READS = [
    (pchunk(executions_errors=None, profile=None, fitting_stats=None, usage=None, extra=object()),
     {**pchunk(), "function": None}),
    (pchunk(executions_errors=1, fitting_stats={**STATS, "loss": 1, "other": 0}),
     {**pchunk(executions_errors=True, fitting_stats={**STATS, "loss": 1.0}), "function": None}),
    (pchunk(executions_errors=""), {**pchunk(executions_errors=False), "function": None}),
    (without(pchunk(), "executions", "created"), Err("missing field `executions`")),
    (pchunk(fitting_stats=without(STATS, "loss", "errors")), Err("missing field `loss`")),
    (pchunk(fitting_stats={**STATS, "loss": "1"}), Err('invalid type: string "1", expected a number')),
    (pchunk(object="function.profile.computation"),
     Err("unknown variant `function.profile.computation`, expected `function.profile.computation.chunk`")),
    (pchunk(executions=[without(pexecution(), "retry", "id")]), Err("missing field `retry`")),
    (pchunk(executions=[without(pexecution(), "created")]), Err("missing field `created`")),
    (pchunk(executions=[pexecution(tasks_errors=1)]), Err("invalid type: integer `1`, expected a boolean")),
    (pchunk(executions=["x"]), Err('invalid type: string "x", expected struct FunctionExecutionChunk')),
    (RepeatingMapping(pchunk(), "id"), Err("duplicate field `id`")),
]


@pytest.mark.parametrize("value, expected", READS)
def test_read(value, expected):
    check(normalized, value, expected)


def test_written_key_order():
    full = pchunk(usage=usage(), executions_errors=True, profile={"tasks": []}, fitting_stats=STATS,
                  function=GITHUB, executions=[pexecution(3, output={"output": 1})])
    out = normalized(dict(reversed(list(full.items()))))
    assert list(out) == ["id", "executions", "executions_errors", "profile", "fitting_stats", "created", "function",
                         "object", "usage"]
    assert list(out["executions"][0])[:6] == ["index", "dataset", "n", "retry", "id", "tasks"]
    assert list(normalized(pchunk())) == ["id", "executions", "created", "function", "object"]


MERGES = [
    (pchunk(executions=[pexecution(1)]), pchunk(), pchunk(executions=[pexecution(1)])),
    # Two later executions with one new index: the first is appended, the second merges into it.
    (pchunk(), pchunk(executions=[pexecution(2, output={"output": 1}), pexecution(2, output={"output": 2})]),
     pchunk(executions=[pexecution(2, output={"output": 2})])),
    # Accumulated executions sharing an index: only the first receives merges; it keeps its numbers.
    (pchunk(executions=[pexecution(4, tasks=[vtask(0)]), pexecution(4)]),
     pchunk(executions=[{**pexecution(4, tasks=[ftask(1)]), "dataset": 9, "n": 9, "retry": 9}]),
     pchunk(executions=[pexecution(4, tasks=[vtask(0), ftask(1)]), pexecution(4)])),
    (pchunk(), pchunk(executions_errors=False), pchunk()),
    (pchunk(executions_errors=False), pchunk(executions_errors=True), pchunk(executions_errors=True)),
    (pchunk(executions_errors=True), pchunk(executions_errors=False), pchunk(executions_errors=True)),
    (pchunk(), pchunk(executions_errors=True), pchunk(executions_errors=True)),
    (pchunk(profile={"tasks": [{}]}, fitting_stats=STATS), pchunk(profile={"tasks": []}, fitting_stats=ZERO_STATS),
     pchunk(profile={"tasks": []}, fitting_stats=ZERO_STATS)),
    (pchunk(profile={"tasks": [{}]}, fitting_stats=STATS), pchunk(), pchunk(profile={"tasks": [{}]},
                                                                             fitting_stats=STATS)),
    (pchunk(), pchunk(usage=usage()), pchunk(usage=usage())),
    (pchunk(usage=usage()), pchunk(usage=usage()), pchunk(usage=usage(2, 4, 6, 1.0, 3.0))),
    (pchunk(), pchunk(id="x", created=1, function=GITHUB), pchunk()),
    (pchunk(executions=[pexecution(0, usage=usage(cost=7e28))]),
     pchunk(executions=[pexecution(0, usage=usage(cost=7e28))]), Err("Addition overflowed")),
]


@pytest.mark.parametrize("a, b, expected", MERGES)
def test_merge(a, b, expected):
    check(lambda pair: merged(*pair), (a, b), expected if isinstance(expected, Err) else normalized(expected))


def unary_execution(index=0, **fields):
    return {"index": index, "dataset": 1, "n": 2, "retry": 0, "id": "f1", "tasks": [], "tasks_errors": False,
            "reasoning": None, "output": {"output": {"error": None}}, "error": None, "created": 3,
            "function": None, "profile": None, "object": "scalar.function.execution", "usage": ZERO_USAGE, **fields}


CONVERSIONS = [
    (pchunk(), {"id": "p1", "executions": [], "executions_errors": False, "profile": {"tasks": []},
                "fitting_stats": ZERO_STATS, "created": 4, "function": None,
                "object": "function.profile.computation", "usage": ZERO_USAGE}),
    (pchunk(executions_errors=True, profile={"tasks": [GITHUB]}, fitting_stats=STATS, function=GITHUB,
            usage=usage()),
     {"id": "p1", "executions": [], "executions_errors": True, "profile": {"tasks": [GITHUB]},
      "fitting_stats": STATS, "created": 4, "function": GITHUB, "object": "function.profile.computation",
      "usage": WRITTEN_USAGE}),
    (pchunk(executions=[pexecution(5), pexecution(5, output={"output": 1})]),
     {**to_unary(pchunk()), "executions": [unary_execution(5), unary_execution(5, output={"output": 1.0})]}),
]


@pytest.mark.parametrize("value, expected", CONVERSIONS)
def test_chunk_to_unary(value, expected):
    check(to_unary, value, expected)


def test_normalisation_blanks_only_the_computation_usage():
    costly = usage(cost=1.5, total_cost=2.5, cost_details={"upstream_inference_cost": 1,
                                                           "upstream_upstream_inference_cost": 2},
                   upstream_duration_ms={"openrouter": 3}, prompt_tokens_details={"cached_tokens": 1})
    value = to_unary(pchunk(usage=costly, executions=[pexecution(0, usage=costly, id="e", created=9)]))
    out = normalize(value)
    assert out["usage"] == {**usage(prompt_tokens_details={"cached_tokens": 1}), "cost": 0.0, "total_cost": 0.0,
                            "upstream_duration_ms": {}}
    assert {k: out[k] for k in ("id", "created", "executions")} == {k: value[k] for k in ("id", "created",
                                                                                         "executions")}
    assert normalize(out) == out


UNARY_READS = [
    (pchunk(), Err("unknown variant `function.profile.computation.chunk`, expected `function.profile.computation`")),
    ({**without(to_unary(pchunk()), "executions_errors"), "executions": [without(unary_execution(), "index", "id")]},
     Err("missing field `index`")),
    (without(to_unary(pchunk()), "fitting_stats", "usage"), Err("missing field `fitting_stats`")),
    ({**to_unary(pchunk()), "executions_errors": None}, {**to_unary(pchunk()), "executions_errors": False}),
]


@pytest.mark.parametrize("value, expected", UNARY_READS)
def test_unary_read(value, expected):
    check(normalize, value, expected)
