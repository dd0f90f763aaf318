"""Random agent completion chunks: one seed, one chunk; the ranges and fixed
texts of what is drawn; and every generated chunk reads back, merges with
itself, converts to unary and normalises."""
import gc
import os
import sys

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from kestrune_sdk import _native

generate = _native.generate_agent_completion_chunk
U32 = range(2**32)
I32 = range(-2**31, 2**31)


def test_same_seed_same_chunk():
    assert generate(7) == generate(seed=7)
    assert generate(seed=True) == generate(1)
    assert generate(-1) == generate(-1) != generate(0)
    assert generate() != generate()


GENERATORS = [_native.generate_agent_completion_chunk, _native.generate_vector_completion_chunk,
              _native.generate_function_execution_chunk, _native.generate_function_profile_computation_chunk]


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork")
# The threads are pytest-xdist's; the child only draws a chunk and leaves.
@pytest.mark.filterwarnings("ignore:This process .* is multi-threaded:DeprecationWarning")
@pytest.mark.parametrize("generator", GENERATORS, ids=lambda g: g.__name__)
def test_a_forked_child_draws_its_own_chunks(generator):
    generator()  # the thread's generator is keyed before the fork
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(read_end)
            os.write(write_end, repr(generator()).encode())
        finally:
            os._exit(0)
    os.close(write_end)
    mine = repr(generator())
    with os.fdopen(read_end, "rb") as pipe:
        theirs = pipe.read().decode()
    os.waitpid(pid, 0)
    assert theirs and theirs != mine


@pytest.mark.parametrize("seed, error", [(2**63, OverflowError), ("1", TypeError), (1.0, TypeError)])
def test_seed_errors(seed, error):
    with pytest.raises(error):
        generate(seed)


def usages(chunk):
    if chunk.get("usage"):
        yield chunk["usage"]
    for message in chunk["messages"]:
        if message.get("usage"):
            yield message["usage"]


def check_drawn(chunk):
    assert chunk["object"] == "agent.completion.chunk"
    assert chunk["created"] in U32
    for message in chunk["messages"]:
        assert message["role"] in ("assistant", "tool") and message["index"] in U32
        assert all(i in I32 for i in message.get("request_message_ids", []))
        assert message["role"] == "tool" or message["created"] in U32
    for usage in usages(chunk):
        assert "upstream_duration_ms" in usage
        counts = [usage["completion_tokens"], usage["prompt_tokens"], usage["total_tokens"],
                  *usage["upstream_duration_ms"].values(), *usage.get("completion_tokens_details", {}).values(),
                  *usage.get("prompt_tokens_details", {}).values()]
        assert all(c in U32 for c in counts)
        assert all(abs(usage[k]) < 3.5e25 for k in ("cost", "total_cost"))


@settings(max_examples=300, deadline=None)
@given(st.integers(min_value=-2**63, max_value=2**63 - 1))
def test_every_generated_chunk_reads_merges_converts_and_normalises(seed):
    chunk = generate(seed)
    check_drawn(chunk)
    assert _native.agent_completion_chunk_normalized(chunk) == chunk
    merged = _native.agent_completion_chunk_merged(chunk, chunk)
    unary = _native.agent_completion_chunk_to_unary(merged)
    normalized = _native.normalize_agent_completion_for_tests(unary)
    assert _native.normalize_agent_completion_for_tests(normalized) == normalized


def test_generated_chunks_cover_every_kind_of_message():
    seen = set()
    for seed in range(200):
        for message in generate(seed)["messages"]:
            seen.add(message["role"])
            seen.update(k for k in ("tool_calls", "content", "logprobs", "usage", "request_message_ids")
                        if k in message)
    assert seen == {"assistant", "tool", "tool_calls", "content", "logprobs", "usage", "request_message_ids"}


def test_repeated_calls_do_not_leak():
    chunks = [generate(seed) for seed in range(20)]

    def run():
        for chunk in chunks:
            merged = _native.agent_completion_chunk_merged(chunk, chunk)
            _native.normalize_agent_completion_for_tests(_native.agent_completion_chunk_to_unary(merged))
        generate(3)

    run()
    gc.collect()
    before = sys.getallocatedblocks()
    for _ in range(100):
        run()
    gc.collect()
    assert sys.getallocatedblocks() - before < 100
