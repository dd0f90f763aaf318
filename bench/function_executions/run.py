"""The function execution functions against an orjson round trip of the same
arguments: one execution of 3 levels (2 nested executions, each with 2 nested
executions, each running 5 vector completion tasks: 20 tasks of 8 agents),
every agent streaming its answer in 5 agent completion chunks, each chunk of
the service carrying one agent's piece down its task path, folded chunk by
chunk with function_execution_chunk_merged; then the folded chunk turned into
the unary record and normalised for tests.

    python3 bench/function_executions/run.py [--so path/to/_native.abi3.so]

Per call, our function is compared with orjson.loads(orjson.dumps(x)) of each
of its arguments, timed in the same run, alternating, keeping the best of
several repeats. The target is a ratio of at most 1.5.
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from native import native_module  # noqa: E402
from peers import announce  # noqa: E402
from stream_fold import fold_convert_normalize  # noqa: E402

AGENTS = 8
CHUNKS_PER_AGENT = 5
WORDS = "The second candidate answers the question directly and cites its figures".split()


def usage():
    return {"completion_tokens": 41, "prompt_tokens": 1893, "total_tokens": 1934, "cost": 0.0018,
            "total_cost": 0.0018, "upstream_duration_ms": {"openrouter": 812}}


def agent_piece(agent, step):
    piece = {"role": "assistant", "index": 0, "created": 1767225600, "model": f"openai/gpt-5-mini-{agent}",
             "upstream_id": f"gen-1767225600-{agent:04d}", "content": WORDS[(agent + step) % len(WORDS)] + " "}
    last = step == CHUNKS_PER_AGENT - 1
    if last:
        piece.update(finish_reason="stop", usage={**usage(), "cost_multiplier": 1.0, "is_byok": False})
    return {"index": agent, "id": f"acpl_01JH4XK2M9QZ{agent:02d}", "agent_instance_hierarchy": f"swarm/{agent}",
            "agent_id": f"2xQ9mVb7LkP0aZr4Tn8s{agent:02d}", "agent_full_id": f"2xQ9mVb7LkP0aZr4Tn8s{agent:02d}",
            "created": 1767225600, "messages": [piece], "object": "agent.completion.chunk", "upstream": "openrouter",
            **({"usage": usage()} if last else {})}


def vector_task(path, agent, step):
    last = step == CHUNKS_PER_AGENT - 1 and agent == AGENTS - 1
    vote = {"agent_full_id": f"2xQ9mVb7LkP0aZr4Tn8s{agent:02d}", "agent_id": f"2xQ9mVb7LkP0aZr4Tn8s{agent:02d}",
            "swarm_index": agent, "flat_swarm_index": agent, "prompt_id": "4kR8vQ2nXbT7mLp0Zs9Wd1",
            "responses_ids": ["1aB2cD3eF4gH5iJ6kL7mN8", "9oP8qR7sT6uV5wX4yZ3aB2"], "vote": [0.0, 1.0],
            "weight": 1.0, "completion_index": agent}
    task = {"index": path[-1], "task_index": path[-1], "task_path": path, "id": "vcpl_01JH4XK2M9QZ7",
            "completions": [agent_piece(agent, step)],
            "votes": [vote] if step == CHUNKS_PER_AGENT - 1 else [], "scores": [0.2, 0.8] if last else [],
            "weights": [1.0, 1.0] if last else [], "created": 1767225600, "swarm": "7hT3kW9pLq2ZxV5bN8mR4s",
            "object": "vector.completion.chunk"}
    if step == 0 and agent == 0:
        task.update(request_messages=[{"role": "user", "content": "Which answer is better?"}],
                    request_choices=["first", "second"])
    return task


def execution(tasks, **fields):
    return {"id": "fexe_01JH4XK2M9QZ7", "tasks": tasks, "created": 1767225600,
            "object": "scalar.function.execution.chunk", **fields}


def nested(path, inner):
    return {"index": path[-1], "task_index": path[-1], "task_path": path, **execution([inner])}


def stream():
    chunks = []
    for a in range(2):
        for b in range(2):
            for t in range(5):
                for step in range(CHUNKS_PER_AGENT):
                    for agent in range(AGENTS):
                        leaf = vector_task([a, b, t], agent, step)
                        chunks.append(execution([nested([a], nested([a, b], leaf))]))
    chunks[-1].update(output={"output": 0.8}, usage=usage(), tasks_errors=False)
    return chunks


def main():
    announce("orjson")
    native = native_module(__doc__.splitlines()[0])
    fold_convert_normalize(native.function_execution_chunk_merged, native.function_execution_chunk_to_unary,
                           native.normalize_function_execution_for_tests, stream(), 1, 100)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
