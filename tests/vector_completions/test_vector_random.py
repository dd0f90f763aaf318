"""Random vector completion chunks: one seed, one chunk; the fixed values and
ranges the draw rules give; and every generated chunk reads back unchanged,
merges with itself, converts to unary and normalises idempotently."""
import pytest

from kestrune_sdk import _native

generate = _native.generate_vector_completion_chunk
U32 = range(2**32)


@pytest.mark.parametrize("seed", [0, 1, -1, 2**63 - 1, -(2**63), 12345])
def test_same_seed_same_chunk(seed):
    assert generate(seed) == generate(seed=seed)


def test_seed_true_is_seed_one():
    assert generate(True) == generate(1)
    assert generate(0) != generate(1)


def test_without_a_seed_chunks_vary():
    assert len({repr(generate()) for _ in range(5)}) > 1


@pytest.mark.parametrize("seed", range(200))
def test_generated_chunks_hold_the_draw_rules_and_survive_every_operation(seed):
    chunk = generate(seed)
    assert chunk["object"] == "vector.completion.chunk" and chunk["created"] in U32
    for entry in chunk["completions"]:
        assert "agent_inline" not in entry and "request_choice_keys" not in entry
        assert entry["index"] in U32 and entry["object"] == "agent.completion.chunk"
    for vote in chunk["votes"]:
        assert vote["swarm_index"] in U32 and vote["flat_swarm_index"] in U32
        assert vote.get("completion_index", 0) in U32
    assert all(abs(x) < 3.5e25 for x in chunk["scores"] + chunk["weights"])

    assert _native.vector_completion_chunk_normalized(chunk) == chunk
    doubled = _native.vector_completion_chunk_merged(chunk, chunk)
    assert len(doubled["votes"]) == 2 * len(chunk["votes"])
    unary = _native.vector_completion_chunk_to_unary(doubled)
    once = _native.normalize_vector_completion_for_tests(unary)
    assert _native.normalize_vector_completion_for_tests(once) == once
    assert [c["index"] for c in once["completions"]] == list(range(len(unary["completions"])))
