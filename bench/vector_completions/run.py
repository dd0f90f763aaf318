"""The vector completion functions against an orjson round trip of the same
arguments: one swarm run of 16 agents, each streaming its answer in 50 agent
completion chunks, interleaved as the service sends them (one agent's chunk per
vector completion chunk; votes, scores, weights and usage on the last ones),
folded chunk by chunk with vector_completion_chunk_merged; then the folded
chunk turned into the unary record and normalised for tests.

    python3 bench/vector_completions/run.py [--so path/to/_native.abi3.so]

Per call, our function is compared with orjson.loads(orjson.dumps(x)) of each
of its arguments (for the fold: the accumulated chunk and the new chunk), timed
in the same run, alternating, keeping the best of several repeats. The target
is a ratio of at most 1.5.
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from native import native_module  # noqa: E402
from peers import announce  # noqa: E402
from stream_fold import fold_convert_normalize  # noqa: E402

AGENTS = 16
CHUNKS_PER_AGENT = 50
WORDS = ("The second response answers the question directly and cites the figures it was given, while the first "
         "hedges and the third drifts off topic, so the vote goes to the second. ").split(" ")


def agent_chunk(agent, step):
    piece = {"role": "assistant", "index": 0, "created": 1767225600, "model": f"openai/gpt-5-mini-{agent}",
             "upstream_id": f"gen-1767225600-{agent:04d}", "content": WORDS[(agent + step) % len(WORDS)] + " "}
    fields = {}
    if step == 0:
        piece.update(service_tier="standard", provider="OpenAI")
    if step == CHUNKS_PER_AGENT - 1:
        upstream_usage = {**usage(), "cost_multiplier": 1.0, "is_byok": False}
        piece.update(content='{"vote": "B"}', finish_reason="stop", usage=upstream_usage)
        fields["usage"] = usage()
    return {"index": agent, "id": f"acpl_01JH4XK2M9QZ{agent:02d}", "agent_instance_hierarchy": f"swarm/{agent}",
            "agent_id": f"2xQ9mVb7LkP0aZr4Tn8s{agent:02d}", "agent_full_id": f"2xQ9mVb7LkP0aZr4Tn8s{agent:02d}",
            "created": 1767225600, "messages": [piece], "object": "agent.completion.chunk", "upstream": "openrouter",
            **({"request_choice_keys": ["A", "B", "C"]} if step == 0 else {}), **fields}


def usage():
    return {"completion_tokens": 41, "prompt_tokens": 1893, "total_tokens": 1934,
            "prompt_tokens_details": {"cached_tokens": 1536}, "cost": 0.0018, "total_cost": 0.0018,
            "upstream_duration_ms": {"openrouter": 812}}


def vote(agent):
    return {"agent_full_id": f"2xQ9mVb7LkP0aZr4Tn8s{agent:02d}", "agent_id": f"2xQ9mVb7LkP0aZr4Tn8s{agent:02d}",
            "swarm_index": agent, "flat_swarm_index": AGENTS - 1 - agent, "prompt_id": "4kR8vQ2nXbT7mLp0Zs9Wd1",
            "responses_ids": ["1aB2cD3eF4gH5iJ6kL7mN8", "9oP8qR7sT6uV5wX4yZ3aB2", "3cD4eF5gH6iJ7kL8mN9oP0"],
            "vote": [0.0, 1.0, 0.0], "weight": 1.0, "completion_index": agent}


def stream():
    chunks = []
    for step in range(CHUNKS_PER_AGENT):
        for agent in range(AGENTS):
            last = step == CHUNKS_PER_AGENT - 1
            chunks.append({"id": "vcpl_01JH4XK2M9QZ7", "completions": [agent_chunk(agent, step)],
                           "votes": [vote(agent)] if last else [],
                           "scores": [0.1, 0.8, 0.1] if last else [], "weights": [1.0] * 3 if last else [],
                           "created": 1767225600, "swarm": "7hT3kW9pLq2ZxV5bN8mR4s",
                           "object": "vector.completion.chunk", **({"usage": usage()} if last else {})})
    return chunks


def main():
    announce("orjson")
    native = native_module(__doc__.splitlines()[0])
    fold_convert_normalize(native.vector_completion_chunk_merged, native.vector_completion_chunk_to_unary,
                           native.normalize_vector_completion_for_tests, stream(), 1, 200)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
