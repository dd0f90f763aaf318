"""OpenRouter definitions read from buffered Python data, written back as dicts,
and resolved (prepared, checked, identified) as validate_agent resolves them."""
import json
import math
from pathlib import Path

import pytest

import _conversion_testing as t
from helpers import Err, check_exact

DATA = Path(__file__).resolve().parent.parent / "data"
HEAD = {"upstream": "openrouter", "model": "m", "output_mode": "instruction"}


def d(**rest):
    return {"upstream": "openrouter", "model": "m", **rest}


def h(**rest):
    return {**HEAD, **rest}


def shared_cases():
    """The reading table the C++ tests read too."""
    with open(DATA / "openrouter_reading.json") as f:
        cases = json.load(f)
    return [(c["definition"], Err(c["error"]) if "error" in c else c["written"]) for c in cases]


@pytest.mark.parametrize("value, expected", shared_cases() + [
    # Python-only shapes: bytes for text, tuples for lists.
    ({b"upstream": b"openrouter", "model": b"m"}, HEAD),
    (d(stop=("a",)), h(stop=["a"])),
])
def test_read_and_write_back(value, expected):
    check_exact(t.openrouter_agent_base, value, expected)


@pytest.mark.parametrize("value, expected", [
    ({"id": "x", "upstream": "openrouter", "model": "m"}, {"id": "x", **HEAD}),
    ({"upstream": "openrouter", "model": "m", "id": "x"}, {"id": "x", **HEAD}),
    ({"upstream": "openrouter", "model": "m"}, Err("missing field `id`")),
    ({"id": 1, "upstream": "openrouter", "model": "m"}, Err("invalid type: integer `1`, expected a string")),
    (["x", "openrouter", "m"], Err("invalid type: sequence, expected struct Agent")),
])
def test_resolved_agent(value, expected):
    check_exact(t.openrouter_agent, value, expected)


MINIMAL_ID = "0wuBwne9ombCa00puaQsF3"


@pytest.mark.parametrize("value, expected", [
    (d(), {"id": MINIMAL_ID, **HEAD}),
    (d(temperature=1, top_p=1, frequency_penalty=0, verbosity="medium", top_logprobs=1, synthetic_reasoning=False),
     {"id": MINIMAL_ID, **HEAD}),
    (d(temperature=0.7), {"id": "33Ha4RlMG17LbuKihUKvTh", **h(temperature=0.7)}),
    (d(model=""), Err("`model` string cannot be empty")),
    (d(model="", temperature=5), Err("`model` string cannot be empty")),
    (d(temperature=2.5), Err("`temperature` must be between 0 and 2")),
    (d(temperature=math.nan), Err("`temperature` must be a finite number")),
    (d(frequency_penalty=-math.inf), Err("`frequency_penalty` must be a finite number")),
    (d(top_logprobs=21), Err("`top_logprobs` must be at most 20")),
    (d(synthetic_reasoning=True), Err('`synthetic_reasoning` cannot be true when `output_mode` is "instruction"')),
    (d(logit_bias={"1a": 5}), Err("`logit_bias` keys must be stringified token IDs")),
    (d(logit_bias={"007": 5}), Err("`logit_bias` keys cannot have leading zeros")),
    (d(max_tokens=2147483648), Err("`max_tokens` must be between 0 and 2147483647")),
    (d(stop=[""]), Err("`stop` string cannot be empty")),
    (d(provider={"order": ["a", ""]}), Err("`provider.order` strings cannot be empty")),
    (d(reasoning={"enabled": False, "effort": "low"}),
     Err("`reasoning.enabled` cannot be false if `reasoning.effort` is set")),
    (d(system_prompt={"role": "system", "content": ""}), Err("system_prompt.content must not be empty")),
    (d(mcp_servers=[{"url": "u"}, ["u"]]), Err('`mcp_servers` contains duplicate entry: "u"')),
])
def test_resolve(value, expected):
    check_exact(t.resolve_openrouter, value, expected)


def test_resolved_keys_follow_declaration_order():
    agent = t.resolve_openrouter(d(
        context_compression="middle-out", top_k=5, logit_bias={"9": 5, "10": 0, "11": -3},
        stop=["b", "a", "b"], provider={"only": ["b", "a"], "allow_fallbacks": True},
        reasoning={"max_tokens": 64}, prefix_messages=[{"role": "user", "content": [{"type": "text", "text": "a"}]}],
        laboratories=[{"image": {"containerfile": "F"}, "env": [["B", "1"], ["A", "2"]], "cwd": "/"}],
        mcp_servers=[["b"], ["a", True]], client_kestrune_mcp={"kestrune": True}))
    assert list(agent) == ["id", "upstream", "model", "output_mode", "prefix_messages", "mcp_servers",
                           "laboratories", "client_kestrune_mcp", "logit_bias", "stop", "provider", "reasoning",
                           "top_k", "context_compression"]
    assert agent["logit_bias"] == {"11": -3, "9": 5} and list(agent["logit_bias"]) == ["11", "9"]
    assert agent["stop"] == ["a", "b"]
    assert agent["provider"] == {"only": ["a", "b"]}
    assert agent["reasoning"] == {"enabled": True, "max_tokens": 64}
    assert agent["prefix_messages"] == [{"role": "user", "content": "a"}]
    assert agent["laboratories"] == [{"image": {"containerfile": "F"}, "env": [("A", "2"), ("B", "1")]}]
    assert agent["mcp_servers"] == [{"url": "a", "authorization": True}, {"url": "b", "authorization": False}]
    assert t.resolve_openrouter({k: v for k, v in agent.items() if k != "id"}) == agent
