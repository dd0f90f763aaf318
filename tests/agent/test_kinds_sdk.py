"""Claude Agent SDK and Codex SDK definitions (twins) through the buffered
readers, the dict writers and resolution."""
import pytest

import _conversion_testing as t
from helpers import Err, check_exact

CLAUDE = {"upstream": "claude_agent_sdk", "model": "m", "output_mode": "instruction"}
CODEX = {"upstream": "codex_sdk", "model": "m", "output_mode": "instruction"}
AUDIO = {"type": "input_audio", "input_audio": {"data": "d", "format": "wav"}}


@pytest.mark.parametrize("value, expected", [
    (CLAUDE, CLAUDE),
    ({"output_mode": "instruction", "model": "m", "upstream": "claude_agent_sdk"}, CLAUDE),
    ({**CLAUDE, "thinking": None, "effort": None, "system_prompt": None}, CLAUDE),
    ({**CLAUDE, "temperature": 1, "web_search_enabled": True, "id": "x"}, CLAUDE),
    ({**CLAUDE, "effort": {"max": None}, "thinking": True}, {**CLAUDE, "thinking": True, "effort": "max"}),
    ({**CLAUDE, "prefix_content": [{"type": "text", "text": "a"}]},
     {**CLAUDE, "prefix_content": [{"type": "text", "text": "a"}]}),
    (["claude_agent_sdk", "m", "instruction"] + [None] * 8, CLAUDE),
    (["claude_agent_sdk", "m", "instruction"] + [None] * 7,
     Err("invalid length 10, expected struct AgentBase with 11 elements")),
    ({"upstream": "claude_agent_sdk", "model": "m"}, Err("missing field `output_mode`")),
    ({"upstream": "claude_agent_sdk"}, Err("missing field `model`")),
    ({**CLAUDE, "upstream": "codex_sdk"}, Err("unknown variant `codex_sdk`, expected `claude_agent_sdk`")),
    ({**CLAUDE, "effort": "Medium"},
     Err("unknown variant `Medium`, expected one of `low`, `medium`, `high`, `xhigh`, `max`")),
    ({**CLAUDE, "effort": 1}, Err("invalid type: integer `1`, expected string or map")),
    ({**CLAUDE, "thinking": 1}, Err("invalid type: integer `1`, expected a boolean")),
    ({**CLAUDE, "output_mode": None}, Err("invalid type: unit value, expected string or map")),
])
def test_claude_agent_sdk_read(value, expected):
    check_exact(t.claude_agent_sdk_agent_base, value, expected)


@pytest.mark.parametrize("value, expected", [
    ({"web_search_enabled": True, "effort": "minimal", "output_mode": "instruction", "model": "m",
      "upstream": "codex_sdk"}, {**CODEX, "effort": "minimal", "web_search_enabled": True}),
    ({**CODEX, "thinking": True, "system_prompt": "s"}, CODEX),
    (["codex_sdk", "m", "instruction"] + [None] * 7, CODEX),
    (["codex_sdk", "m", "instruction"] + [None] * 8, Err("invalid length 11, expected 10 elements in sequence")),
    ({**CODEX, "effort": "xhigh"}, Err("unknown variant `xhigh`, expected one of `minimal`, `low`, `medium`, `high`")),
    ({**CODEX, "upstream": "claude_agent_sdk"}, Err("unknown variant `claude_agent_sdk`, expected `codex_sdk`")),
])
def test_codex_sdk_read(value, expected):
    check_exact(t.codex_sdk_agent_base, value, expected)


@pytest.mark.parametrize("resolve, head, value, expected", [
    (t.resolve_claude_agent_sdk, CLAUDE, {"thinking": True, "effort": "medium", "system_prompt": ""},
     {"id": "0NQj8utmoEt51grUaHlxFp", **CLAUDE}),
    (t.resolve_claude_agent_sdk, CLAUDE, {"thinking": False, "prefix_content": "p"},
     {"id": "1zaSl1mm2fjkslELDAGGjx", **CLAUDE, "thinking": False, "prefix_content": "p"}),
    (t.resolve_codex_sdk, CODEX, {"effort": "medium", "web_search_enabled": False},
     {"id": "1g4UOUq3aqnu9cGodPC9tT", **CODEX}),
    (t.resolve_codex_sdk, CODEX, {"web_search_enabled": True, "prefix_content": [{"type": "text", "text": "p"}]},
     {"id": "4brmp7w6jwWX5t0w3ev0NL", **CODEX, "web_search_enabled": True, "prefix_content": "p"}),
])
def test_resolve_ids(resolve, head, value, expected):
    check_exact(resolve, {**value, **head}, expected)


@pytest.mark.parametrize("resolve, head", [(t.resolve_claude_agent_sdk, CLAUDE), (t.resolve_codex_sdk, CODEX)])
@pytest.mark.parametrize("rest, expected", [
    ({"model": ""}, Err("`model` string cannot be empty")),
    ({"model": " "}, {"model": " "}),
    ({"prefix_content": ""}, {}),
    ({"prefix_content": [], "suffix_content": [{"type": "text", "text": ""}]}, {}),
    ({"prefix_content": [{"type": "text", "text": "a"}, {"type": "text", "text": "b"}]}, {"prefix_content": "ab"}),
    ({"prefix_content": [{"type": "image_url", "image_url": {"url": "u"}}]},
     {"prefix_content": [{"type": "image_url", "image_url": {"url": "u"}}]}),
    ({"prefix_content": [AUDIO]},
     Err("`prefix_content`: part[0] has unsupported media type `input_audio`; only text and image parts are allowed")),
    ({"prefix_content": [{"type": "input_audio", "input_audio": {"data": "", "format": ""}}]}, {}),
    ({"prefix_content": [{"type": "text", "text": "a"}, {"type": "video_url", "video_url": {"url": "v"}}],
      "suffix_content": [AUDIO]},
     Err("`prefix_content`: part[1] has unsupported media type `video_url`; only text and image parts are allowed")),
    ({"suffix_content": [AUDIO], "mcp_servers": [["u"], ["u"]]},
     Err("`suffix_content`: part[0] has unsupported media type `input_audio`; only text and image parts are allowed")),
    ({"mcp_servers": [["u"], ["u"]], "client_kestrune_mcp": {"tools": [["", "n", "1"]]}},
     Err('`mcp_servers` contains duplicate entry: "u"')),
    ({"client_kestrune_mcp": {"tools": [["", "n", "1"]]}}, Err("`owner` cannot be empty")),
])
def test_resolve_rules_shared_by_both_kinds(resolve, head, rest, expected):
    result = expected if isinstance(expected, Err) else {**head, **expected}
    if isinstance(expected, Err):
        check_exact(resolve, {**head, **rest}, expected)
    else:
        agent = resolve({**head, **rest})
        assert list(agent)[0] == "id" and len(agent["id"]) == 22
        check_exact(lambda v: {k: x for k, x in v.items() if k != "id"}, agent, result)


@pytest.mark.parametrize("fn, value, expected", [
    (t.claude_agent_sdk_agent, {"id": "x", **CLAUDE, "description": "d"}, {"id": "x", **CLAUDE}),
    (t.claude_agent_sdk_agent, CLAUDE, Err("missing field `id`")),
    (t.codex_sdk_agent, {**CODEX, "id": "x"}, {"id": "x", **CODEX}),
    (t.codex_sdk_agent, ["x"], Err("invalid type: sequence, expected struct Agent")),
])
def test_resolved_agent(fn, value, expected):
    check_exact(fn, value, expected)
