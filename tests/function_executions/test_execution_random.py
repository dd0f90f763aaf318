"""Random function execution and profile computation chunks: one seed, one
chunk; the ranges and fixed values the draw rules give; and every generated
chunk reads back unchanged, merges with itself, converts to unary and
normalises idempotently."""
import pytest

from kestrune_sdk import _native

U32, U16 = range(2**32), range(2**16)
EXECUTION_TAGS = {"scalar.function.execution.chunk", "vector.function.execution.chunk"}


def walk_execution(chunk, seen):
    assert chunk["object"] in EXECUTION_TAGS and chunk["created"] in U32
    for task in chunk["tasks"]:
        assert task["index"] in U32 and task["task_index"] in U32 and all(p in U32 for p in task["task_path"])
        if "tasks" in task:
            seen.add("nested")
            for key in ("swiss_pool_index", "swiss_round", "split_index"):
                assert task.get(key, 0) in U32
            walk_execution(task, seen)
        else:
            seen.add("vector")
            assert "request_messages" not in task and "request_choices" not in task
            assert task["object"] == "vector.completion.chunk"


def walk_profile(profile, seen):
    for task in profile["tasks"]:
        assert "agents" not in task
        if "tasks" in task:
            seen.add("inline")
            walk_profile(task, seen)
        else:
            seen.add("remote" if "remote" in task else "placeholder")
            assert "remote" in task or task == {}


@pytest.mark.parametrize("generate", [_native.generate_function_execution_chunk,
                                      _native.generate_function_profile_computation_chunk])
def test_same_seed_same_chunk(generate):
    for seed in (0, 1, -1, 2**63 - 1, -(2**63)):
        assert generate(seed) == generate(seed=seed)
    assert generate(0) != generate(1)
    assert len({repr(generate()) for _ in range(5)}) > 1


def test_generated_executions_hold_the_draw_rules_and_survive_every_operation():
    seen = set()
    for seed in range(300):
        chunk = _native.generate_function_execution_chunk(seed)
        walk_execution(chunk, seen)
        assert _native.function_execution_chunk_normalized(chunk) == chunk
        doubled = _native.function_execution_chunk_merged(chunk, chunk)
        unary = _native.function_execution_chunk_to_unary(doubled)
        once = _native.normalize_function_execution_for_tests(unary)
        assert _native.normalize_function_execution_for_tests(once) == once
    assert seen == {"nested", "vector"}


def test_generated_computations_hold_the_draw_rules_and_survive_every_operation():
    seen = set()
    for seed in range(300):
        chunk = _native.generate_function_profile_computation_chunk(seed)
        assert chunk["object"] == "function.profile.computation.chunk" and chunk["created"] in U32
        for execution in chunk["executions"]:
            assert all(execution[k] in U32 for k in ("index", "dataset", "n", "retry"))
            walk_execution(execution, seen)
        if "fitting_stats" in chunk:
            seen.add("stats")
            stats = chunk["fitting_stats"]
            assert all(stats[k] in U16 for k in ("executions", "starts", "rounds", "errors"))
        if "profile" in chunk:
            walk_profile(chunk["profile"], seen)
        assert _native.function_profile_computation_chunk_normalized(chunk) == chunk
        doubled = _native.function_profile_computation_chunk_merged(chunk, chunk)
        once = _native.normalize_function_profile_computation_for_tests(
            _native.function_profile_computation_chunk_to_unary(doubled))
        assert _native.normalize_function_profile_computation_for_tests(once) == once
    assert {"stats", "inline", "remote", "placeholder"} <= seen
