"""Mock and script definitions through the buffered readers, the dict writers
and resolution."""
import pytest

import _conversion_testing as t
from helpers import Err, check_exact

MOCK = {"upstream": "mock", "output_mode": "instruction"}
SCRIPT = {"upstream": "script", "output_mode": "instruction", "type": "python", "python": "p"}


@pytest.mark.parametrize("value, expected", [
    ({"output_mode": "json_schema", "upstream": "mock", "description": "d", "model": "m"},
     {"upstream": "mock", "output_mode": "json_schema"}),
    ({"upstream": "mock", "output_mode": {"tool_call": None}}, {"upstream": "mock", "output_mode": "tool_call"}),
    ({**MOCK, "top_logprobs": 0, "error": False, "error_probability": 255, "calls": []},
     {**MOCK, "top_logprobs": 0, "error": False, "error_probability": 255, "calls": []}),
    ({**MOCK, "error": None, "calls": None}, MOCK),
    ({**MOCK, "calls": [{"content": "c", "tool_calls": [{"arguments": "{}", "name": "f"}]}, {"content": "d"}]},
     {**MOCK, "calls": [{"tool_calls": [{"name": "f", "arguments": "{}"}], "content": "c"}, {"content": "d"}]}),
    ({**MOCK, "calls": [[[], "c"]]}, {**MOCK, "calls": [{"content": "c"}]}),
    (["mock", "instruction", None, None, None, None, None, None], MOCK),
    (["mock", "instruction", 3], Err("invalid length 5, expected struct AgentBase with 9 elements")),
    (["mock", "instruction", None, None, None, None, None, None, None, None],
     Err("invalid length 10, expected 9 elements in sequence")),
    ({**MOCK, "error_probability": 256}, Err("invalid value: integer `256`, expected u8")),
    ({**MOCK, "error_probability": -1}, Err("invalid value: integer `-1`, expected u8")),
    ({**MOCK, "top_logprobs": True}, Err("invalid type: boolean `true`, expected u64")),
    ({**MOCK, "error": 1}, Err("invalid type: integer `1`, expected a boolean")),
    ({**MOCK, "calls": [{"content": "c", "tool_calls": None}]}, Err("invalid type: unit value, expected a sequence")),
    ({**MOCK, "calls": [{"tool_calls": []}]}, Err("missing field `content`")),
    ({**MOCK, "calls": [[]]}, Err("invalid length 1, expected struct Call with 2 elements")),
    ({**MOCK, "calls": [{"content": "c", "tool_calls": [{"name": "f"}]}]}, Err("missing field `arguments`")),
    ({"upstream": "mock", "output_mode": "Tool_call"},
     Err("unknown variant `Tool_call`, expected one of `instruction`, `json_schema`, `tool_call`")),
    ({"upstream": "mock"}, Err("missing field `output_mode`")),
])
def test_mock_read(value, expected):
    check_exact(t.mock_agent_base, value, expected)


@pytest.mark.parametrize("rest, expected", [
    ({"top_logprobs": 1, "error": False}, {"id": "425mMcWqssOpPRrsDrjB0B", **MOCK}),
    ({"calls": []}, {"id": "4sHjKAFj91Mkk1Fv6ToDpT", **MOCK, "calls": []}),
    ({"output_mode": "tool_call", "top_logprobs": 1, "error": False, "calls": [{"tool_calls": [], "content": "ok"}]},
     {"id": "0aB4mP0SAX1RY4b4BhdhDD", "upstream": "mock", "output_mode": "tool_call", "calls": [{"content": "ok"}]}),
    ({"top_logprobs": 20}, {"top_logprobs": 20}),
    ({"top_logprobs": 21}, Err("`top_logprobs` must be at most 20")),
    ({"error": True}, {"error": True}),
    ({"error": True, "error_probability": 0}, {}),
    ({"error": True, "error_probability": 100}, {"error": True, "error_probability": 100}),
    ({"error": True, "error_probability": 101}, Err("`error_probability` must be at most 100")),
    ({"error": False, "error_probability": 50}, Err("`error_probability` requires `error` to be true")),
    ({"error_probability": 0}, Err("`error_probability` requires `error` to be true")),
    ({"error_probability": 200, "laboratories": [[{"containerfile": ""}]]},
     Err("`laboratories` image: containerfile must not be empty")),
    ({"error_probability": 200, "laboratories": [[{"containerfile": "x"}]], "top_logprobs": 50},
     Err("`top_logprobs` must be at most 20")),
])
def test_mock_resolve(rest, expected):
    if isinstance(expected, Err) or "id" in expected:
        check_exact(t.resolve_mock, {**MOCK, **rest}, expected)
    else:
        agent = t.resolve_mock({**MOCK, **rest})
        check_exact(lambda a: {k: v for k, v in a.items() if k != "id"}, agent, {**MOCK, **expected})


@pytest.mark.parametrize("value, expected", [
    ({"python": "p", "type": "python", "output_mode": "instruction", "upstream": "script"}, SCRIPT),
    ({**SCRIPT, "type": 0}, SCRIPT),
    ({b"upstream": b"script", "output_mode": b"instruction", b"type": b"python", "python": b"p"}, SCRIPT),
    ({**SCRIPT, b"type": b"python"}, Err("duplicate field `type`")),
    ({**SCRIPT, "description": "d", "calls": [], "model": "m", "mcp_servers": None, "laboratories": []},
     {**SCRIPT, "laboratories": []}),
    ({**SCRIPT, "type": "Python"}, Err("unknown variant `Python`, expected `python`")),
    ({**SCRIPT, "type": 1}, Err("invalid value: integer `1`, expected variant index 0 <= i < 1")),
    ({k: v for k, v in SCRIPT.items() if k != "type"}, Err("missing field `type`")),
    ({k: v for k, v in SCRIPT.items() if k != "python"}, Err("missing field `python`")),
    ({**SCRIPT, "python": None}, Err("invalid type: unit value, expected a string")),
    ({**SCRIPT, "output_mode": "json_schema"}, Err("unknown variant `json_schema`, expected `instruction`")),
    ({k: v for k, v in SCRIPT.items() if k != "output_mode"}, Err("missing field `output_mode`")),
    (["script", "instruction", "python", "p"], Err("invalid type: sequence, expected struct AgentBase")),
])
def test_script_read(value, expected):
    check_exact(t.script_agent_base, value, expected)


@pytest.mark.parametrize("value, expected", [
    ({"mcp_servers": [["b"], ["a"]], **SCRIPT, "id": "ignored"},
     {"id": "HASH", **SCRIPT, "mcp_servers": [{"url": "a", "authorization": False},
                                              {"url": "b", "authorization": False}]}),
    (SCRIPT, {"id": "1u6J0Z0biEhYIGWW2814M8", **SCRIPT}),
    ({**SCRIPT, "python": " ", "client_kestrune_mcp": {}}, {"id": "HASH", **SCRIPT, "python": " "}),
    ({**SCRIPT, "python": "", "mcp_servers": [["u"], ["u"]]}, Err("`python` must not be empty")),
    ({**SCRIPT, "mcp_servers": [["u"], ["u"]]}, Err('`mcp_servers` contains duplicate entry: "u"')),
])
def test_script_resolve(value, expected):
    if isinstance(expected, dict) and expected["id"] == "HASH":
        agent = t.resolve_script(value)
        expected = {**expected, "id": agent["id"]}
        assert len(agent["id"]) == 22
    check_exact(t.resolve_script, value, expected)


def test_resolved_script_agent_reads_back():
    agent = t.resolve_script(SCRIPT)
    assert list(agent) == ["id", "upstream", "output_mode", "type", "python"]
    check_exact(t.script_agent, {**agent, "description": "d"}, agent)
    check_exact(t.script_agent, SCRIPT, Err("missing field `id`"))
    check_exact(t.mock_agent, {"id": "i", **MOCK, "description": "d"}, {"id": "i", **MOCK})
