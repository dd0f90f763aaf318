"""Assistant messages and their tool calls through prompt_id: the canonical form
(empty fields and empty calls dropped), the written key order, and the reading
errors of messages and calls, which reach Python unchanged."""
import pytest

from helpers import Err, Json, check
from kestrune_sdk import _native


def assistant(**fields):
    return [{"role": "assistant", **fields}]


def call(id="c", name="f", arguments="{}"):
    return {"type": "function", "id": id, "function": {"name": name, "arguments": arguments}}


ALONE = Json('[{"role":"assistant"}]')
CALL_JSON = '{"type":"function","id":"c","function":{"name":"f","arguments":"{}"}}'

CASES = [
    (assistant(), ALONE),
    ([["assistant", None, None, None, None]], ALONE),
    # prepare drops what carries nothing, and never trims.
    (assistant(content=""), ALONE),
    (assistant(content=[]), ALONE),
    (assistant(content=[{"type": "text", "text": ""}]), ALONE),
    (assistant(refusal="", reasoning=""), ALONE),
    (assistant(tool_calls=[]), ALONE),
    (assistant(tool_calls=[call("", "", "")]), ALONE),
    (assistant(reasoning=" "), Json('[{"role":"assistant","reasoning":" "}]')),
    (assistant(refusal=" "), Json('[{"role":"assistant","refusal":" "}]')),
    (assistant(tool_calls=[call("", "", ""), call(id=""), call("", "", "")]),
     Json('[{"role":"assistant","tool_calls":[{"type":"function","id":"","function":{"name":"f","arguments":"{}"}}]}]')),
    (assistant(tool_calls=[call(id="x", name="", arguments="")]),
     Json('[{"role":"assistant","tool_calls":[{"type":"function","id":"x","function":{"name":"","arguments":""}}]}]')),
    (assistant(content=[{"type": "text", "text": "a"}, {"type": "text", "text": "b"}]),
     Json('[{"role":"assistant","content":"ab"}]')),
    # Written order whatever the order read.
    (assistant(reasoning="r", tool_calls=[{"function": {"arguments": "{}", "name": "f"}, "id": "c", "type": "function"}],
               refusal="n", content="t"),
     Json('[{"role":"assistant","content":"t","refusal":"n","tool_calls":[' + CALL_JSON + '],"reasoning":"r"}]')),
    (assistant(tool_calls=[{"type": 0, "id": "c", "function": {"name": "f", "arguments": "{}"}}]),
     Json('[{"role":"assistant","tool_calls":[' + CALL_JSON + "]}]")),
    (assistant(tool_calls=[["function", "c", ["f", "{}"]]]), Json('[{"role":"assistant","tool_calls":[' + CALL_JSON + "]}]")),
    (assistant(tool_calls=[{b"type": b"function", b"id": b"c", 1: {0: "f", 1: "{}"}}]),
     Json('[{"role":"assistant","tool_calls":[' + CALL_JSON + "]}]")),
    ([["assistant", "t", None, None, "r"]], Json('[{"role":"assistant","content":"t","reasoning":"r"}]')),
    # Reading errors.
    (assistant(tool_calls=[{"id": "c", "function": {"name": "f", "arguments": ""}}]), Err("missing field `type`")),
    (assistant(tool_calls=[[]]), Err("missing field `type`")),
    (assistant(tool_calls=[{"type": "tool"}]), Err("unknown variant `tool`, expected `function`")),
    (assistant(tool_calls=[{"type": 1}]), Err("invalid value: integer `1`, expected variant index 0 <= i < 1")),
    (assistant(tool_calls=[{"type": True}]), Err("invalid type: boolean `true`, expected variant identifier")),
    (assistant(tool_calls=[{"type": "function"}]), Err("missing field `id`")),
    (assistant(tool_calls=[{"type": "function", "id": "c"}]), Err("missing field `function`")),
    (assistant(tool_calls=[{"type": "function", "id": "c", "function": {}}]), Err("missing field `name`")),
    (assistant(tool_calls=[{"type": "function", "id": "c", "function": {"name": "f"}}]), Err("missing field `arguments`")),
    (assistant(tool_calls=[{"type": "function", "id": 5, "function": {}}]), Err("invalid type: integer `5`, expected a string")),
    (assistant(tool_calls=[{"type": "function", "id": "c", "function": 5}]),
     Err("invalid type: integer `5`, expected struct AssistantToolCallFunction")),
    (assistant(tool_calls=[{"type": "function", "id": "c", "function": ["a", "b", "c"]}]),
     Err("invalid length 3, expected 2 elements in sequence")),
    (assistant(tool_calls=[{"type": "function", "id": "c", "function": ["a"]}]),
     Err("invalid length 1, expected struct AssistantToolCallFunction with 2 elements")),
    (assistant(tool_calls=[["function", "c"]]),
     Err("invalid length 1, expected struct variant AssistantToolCall::Function with 2 elements")),
    (assistant(tool_calls=[["function", "c", ["f", "{}"], 1]]), Err("invalid length 3, expected 2 elements in sequence")),
    (assistant(tool_calls=[5]), Err("invalid type: integer `5`, expected internally tagged enum AssistantToolCall")),
    (assistant(tool_calls=5), Err("invalid type: integer `5`, expected a sequence")),
    (assistant(tool_calls="x"), Err('invalid type: string "x", expected a sequence')),
    (assistant(refusal=5), Err("invalid type: integer `5`, expected a string")),
    (assistant(content=5), Err("data did not match any variant of untagged enum RichContent")),
    ([["assistant", "a", None, None]], Err("invalid length 3, expected struct AssistantMessage with 4 elements")),
    ([["assistant", "a", None, None, None, None]], Err("invalid length 5, expected 4 elements in sequence")),
]


@pytest.mark.parametrize("prompt,expected", CASES)
def test_prompt_id_of_assistant_messages(prompt, expected):
    check(_native.prompt_id, prompt, expected)
