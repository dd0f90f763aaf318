"""validate_agent and validate_swarm against orjson.dumps of the same dicts: a
realistic OpenRouter agent (system prompt, prefix messages with a tool call and
its result, provider routing, reasoning, sampling parameters, an MCP server),
and a swarm of 50 members of several kinds, some with fallbacks.

    python3 bench/agents/run.py [--so path/to/_native.abi3.so]

Both sides are timed in the same run, alternating, and the best of several
repeats is kept; the ratio is our time over orjson.dumps' (the target for
validate_agent is at most 3.5 and for validate_swarm of 50 members at most 6,
although both also validate, prepare, hash and write a new dict).
"""
import sys
from pathlib import Path

import orjson

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from native import native_module  # noqa: E402
from peers import announce  # noqa: E402
from timing import alternating, best_ns  # noqa: E402

LOREM = ("You are a careful analyst. Answer with the figures you were given, cite the tool results you used, "
         "and say plainly when the data does not support a conclusion. ")


def openrouter_agent(i=0):
    return {
        "upstream": "openrouter",
        "model": f"anthropic/claude-sonnet-4.{i}",
        "output_mode": "tool_call",
        "top_logprobs": 5,
        "system_prompt": {"role": "system", "content": LOREM * 2},
        "prefix_messages": [
            {"role": "user", "content": [
                {"type": "text", "text": "Here is last quarter's chart. " + LOREM},
                {"type": "image_url", "image_url": {"url": "https://example.com/q3.png", "detail": "high"}},
            ]},
            {"role": "assistant", "content": "Let me fetch the regional figures.", "tool_calls": [
                {"type": "function", "id": "call_1", "function": {
                    "name": "lookup_sales", "arguments": '{"region":"north-east","quarter":3}'}},
            ]},
            {"role": "tool", "content": '{"revenue":1234567.89,"cost":654321.0}', "tool_call_id": "call_1"},
        ],
        "suffix_messages": [{"role": "user", "content": "Keep the answer under 200 words."}],
        "mcp_servers": [{"url": "https://mcp.example.com/sales", "authorization": True}],
        "frequency_penalty": 0.25,
        "max_completion_tokens": 4096,
        "temperature": 0.7,
        "top_p": 0.95,
        "provider": {"allow_fallbacks": False, "require_parameters": True, "order": ["anthropic", "amazon-bedrock"],
                     "ignore": ["deepinfra"], "quantizations": ["fp8", "fp16"]},
        "reasoning": {"enabled": True, "max_tokens": 2048},
        "verbosity": "low",
    }


def optional_agent():
    """The agent above with many more optional fields set, and names on its prefix messages."""
    agent = openrouter_agent()
    agent["prefix_messages"] = [dict(m, name=f"speaker_{i}") for i, m in enumerate(agent["prefix_messages"])]
    agent.update(seed=7, logit_bias={"50256": -100, "198": 3}, stop=["\n\n", "END"], presence_penalty=0.1,
                 min_p=0.05, top_k=40, repetition_penalty=1.1)
    return agent


def swarm(n):
    agents = []
    for i in range(n):
        if i % 3 == 0:
            member = openrouter_agent(i)
        elif i % 3 == 1:
            member = {"upstream": "claude_agent_sdk", "model": f"claude-sonnet-{i}", "output_mode": "instruction"}
        else:
            member = {"upstream": "mock", "output_mode": "instruction", "top_logprobs": i % 20,
                      "fallbacks": [{"upstream": "codex_sdk", "model": f"gpt-5-{i}", "output_mode": "instruction"}]}
        agents.append({"count": 1 + i % 2, **member})
    return {"description": "Regional sales voters", "agents": agents,
            "weights": [{"weight": (i % 10 + 1) / 10, "invert": i % 7 == 0} for i in range(n)]}


def compare(name, ours_fn, value, number):
    ours_fn(value)  # fails loudly if the value does not validate
    ours, theirs = alternating(3, lambda fn: best_ns(fn, value, number), ours_fn, orjson.dumps)
    ratio = ours / theirs
    print(f"{name:>16} {ours:>10.0f} {theirs:>12.0f} {ratio:>6.2f}")
    return ratio


def main():
    announce("orjson")
    native = native_module(__doc__.splitlines()[0])
    print(f"{'function':>16} {'ours ns':>10} {'orjson ns':>12} {'ratio':>6}")
    agent_ratio = compare("validate_agent", native.validate_agent, openrouter_agent(), 5000)
    optional_ratio = compare("many optionals", native.validate_agent, optional_agent(), 5000)
    swarm_ratio = compare("validate_swarm", native.validate_swarm, swarm(50), 200)
    agent_ratio = max(agent_ratio, optional_ratio)
    print(f"validate_agent ratio {agent_ratio:.2f} ({'within' if agent_ratio <= 3.5 else 'above'} the 3.5 target)")
    print(f"validate_swarm ratio {swarm_ratio:.2f} ({'within' if swarm_ratio <= 6 else 'above'} the 6 target)")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
