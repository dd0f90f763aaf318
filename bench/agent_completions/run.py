"""The agent completion functions against an orjson round trip of the same
arguments: a realistic stream of 200 chunks (an assistant message's text in
small deltas, then two tool calls whose arguments arrive in fragments, usage on
the last chunk) folded with agent_completion_chunk_merged, then the folded
chunk turned into the unary record and normalised for tests.

    python3 bench/agent_completions/run.py [--so path/to/_native.abi3.so]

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

WORDS = ("The regional figures show revenue up eleven percent while costs held flat, so the margin "
         "improvement comes almost entirely from volume rather than pricing. ").split(" ")


def piece(**fields):
    return {"role": "assistant", "index": 0, "created": 1767225600, "model": "anthropic/claude-sonnet-4.5",
            "upstream_id": "gen-1767225600-Qm9vYmFyYmF6cXV4", **fields}


def chunk(*messages, **fields):
    return {"id": "acpl_01JH4XK2M9QZ7", "agent_instance_hierarchy": "swarm/3/agent/1",
            "agent_id": "2xQ9mVb7LkP0aZr4Tn8sWd", "agent_full_id": "2xQ9mVb7LkP0aZr4Tn8sWd",
            "created": 1767225600, "messages": list(messages), "object": "agent.completion.chunk",
            "upstream": "openrouter", **fields}


def usage(**fields):
    return {"completion_tokens": 412, "prompt_tokens": 1893, "total_tokens": 2305,
            "completion_tokens_details": {"reasoning_tokens": 128},
            "prompt_tokens_details": {"cached_tokens": 1536}, "cost": 0.0118, "total_cost": 0.0118,
            "upstream_duration_ms": {"openrouter": 4812}, **fields}


def stream(n=200):
    text_chunks = 120
    chunks = [chunk(piece(content=WORDS[0] + " ", service_tier="standard", provider="Anthropic"))]
    for i in range(1, text_chunks):
        chunks.append(chunk(piece(content=WORDS[i % len(WORDS)] + " ")))
    per_call = (n - text_chunks - 1) // 2
    metrics = ", ".join(f'"metric_{i}"' for i in range(per_call))
    arguments = f'{{"region": "north-east", "quarter": 3, "metrics": [{metrics}]}}'
    step = -(-len(arguments) // (per_call - 1))
    fragments = [arguments[i:i + step] for i in range(0, len(arguments), step)]
    for call in range(2):
        chunks.append(chunk(piece(tool_calls=[{"index": call, "type": "function", "id": f"call_{call}",
                                               "function": {"name": "lookup_sales", "arguments": ""}}])))
        for fragment in fragments:
            chunks.append(chunk(piece(tool_calls=[{"index": call, "function": {"arguments": fragment}}])))
    while len(chunks) < n - 1:
        chunks.append(chunk(piece(content=" ")))
    chunks.append(chunk(piece(finish_reason="tool_calls", usage={**usage(), "cost_multiplier": 1.0, "is_byok": False}),
                        usage=usage()))
    return chunks


def main():
    announce("orjson")
    native = native_module(__doc__.splitlines()[0])
    fold_convert_normalize(native.agent_completion_chunk_merged, native.agent_completion_chunk_to_unary,
                           native.normalize_agent_completion_for_tests, stream(), 20, 2000)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
