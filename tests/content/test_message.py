"""Chat messages read directly from the list given to prompt_id: every accepted
shape, the written form that is hashed, and the exact reading errors."""
import dataclasses
import types

import pytest

from helpers import Err, Json, check
from kestrune_sdk import _native

HI = "05YsWc3Zhfq2akRMDsFnxG"  # [{"role":"user","content":"hi"}]


@dataclasses.dataclass
class DataclassMessage:
    role: str
    content: str


def tool(**fields):
    return {"role": "tool", **fields}


CASES = [
    ([{"role": "user", "content": "hi"}], HI),
    ([{"content": "hi", "role": "user"}], HI),
    ([{"role": "user", "content": "hi", "name": "ann"}], HI),
    ([["user", "hi"]], HI),
    ((("user", "hi"),), HI),
    ([types.MappingProxyType({"role": "user", "content": "hi"})], HI),
    ([DataclassMessage("user", "hi")], HI),
    ([{b"role": "user", "content": "hi"}], HI),
    ([{"role": "user", 0: "hi"}], HI),
    ([{"role": "user", b"content": b"hi"}], HI),
    ([{"role": "user", "content": "hi", 1: 5}], HI),
    ([tool(content="ok", tool_call_id="c1", metadata={"notifications": 2})],
     Json('[{"role":"tool","content":"ok","tool_call_id":"c1","metadata":{"notifications":2}}]')),
    ([tool(metadata={"notifications": 2}, tool_call_id="c1", content="ok")],
     Json('[{"role":"tool","content":"ok","tool_call_id":"c1","metadata":{"notifications":2}}]')),
    ([tool(content="", tool_call_id="")], Json('[{"role":"tool","content":"","tool_call_id":""}]')),
    ([tool(content="", tool_call_id="", metadata=None)], Json('[{"role":"tool","content":"","tool_call_id":""}]')),
    ([tool(content="x", tool_call_id="c", metadata={})],
     Json('[{"role":"tool","content":"x","tool_call_id":"c","metadata":{}}]')),
    ([tool(content="x", tool_call_id="c", metadata={"notifications": None})],
     Json('[{"role":"tool","content":"x","tool_call_id":"c","metadata":{}}]')),
    ([tool(content="x", tool_call_id="c", metadata={"notifications": 2**64 - 1})],
     Json('[{"role":"tool","content":"x","tool_call_id":"c","metadata":{"notifications":18446744073709551615}}]')),
    ([["tool", "x", "c1", None]], Json('[{"role":"tool","content":"x","tool_call_id":"c1"}]')),
    ([["tool", "x", "c1", [3]]], Json('[{"role":"tool","content":"x","tool_call_id":"c1","metadata":{"notifications":3}}]')),
    # The role.
    ([{"role": "system", "content": "x"}], Err("unknown variant `system`, expected one of `user`, `assistant`, `tool`")),
    ([{"role": "User", "content": "x"}], Err("unknown variant `User`, expected one of `user`, `assistant`, `tool`")),
    ([{"content": "x"}], Err("missing field `role`")),
    ([[]], Err("missing field `role`")),
    ([{"role": 0, "content": "x"}], Err("dict keys must have type str")),
    ([{"role": b"user", "content": "x"}], Err("dict keys must have type str")),
    ([{"role": None, "content": "x"}], Err("dict keys must have type str")),
    ([[0, "x"]], Err("dict keys must have type str")),
    ([5], Err("invalid type: integer `5`, expected internally tagged enum Message")),
    ([None], Err("invalid type: unit value, expected internally tagged enum Message")),
    ("hi", Err('invalid type: string "h", expected internally tagged enum Message')),
    (5, Err("unexpected type: 'int' object is not an instance of 'Sequence'")),
    # The fields.
    ([{"role": "user"}], Err("missing field `content`")),
    ([tool(content="x")], Err("missing field `tool_call_id`")),
    ([tool(tool_call_id="c")], Err("missing field `content`")),
    ([tool(content="x", tool_call_id=5)], Err("invalid type: integer `5`, expected a string")),
    ([tool(content="x", tool_call_id="c", metadata=5)],
     Err("invalid type: integer `5`, expected struct ToolResponseMetadata")),
    ([tool(content="x", tool_call_id="c", metadata={"notifications": -1})],
     Err("invalid value: integer `-1`, expected u64")),
    ([tool(content="x", tool_call_id="c", metadata={"notifications": True})],
     Err("invalid type: boolean `true`, expected u64")),
    ([tool(content="x", tool_call_id="c", metadata={"notifications": 1.0})],
     Err("invalid type: floating point `1.0`, expected u64")),
    ([{"role": "user", "content": 5}], Err("data did not match any variant of untagged enum RichContent")),
    ([{"role": "user", "content": {"type": "text", "text": "a"}}],
     Err("data did not match any variant of untagged enum RichContent")),
    ([{"role": "user", "content": "a", 300: None}], Err("invalid type: integer `300`, expected field identifier")),
    ([{"role": "user", "content": "a", 0: "b"}], Err("duplicate field `content`")),
    ([{"role": "user", "content": "a"}, {"role": "user", "content": bytearray()}],
     Err("unexpected type: 'bytearray' object is not an instance of 'bytes'")),
    # List forms.
    ([["user"]], Err("invalid length 0, expected struct UserMessage with 1 element")),
    ([["user", "a", "b"]], Err("invalid length 2, expected 1 element in sequence")),
    ([["tool", "x"]], Err("invalid length 1, expected struct ToolMessage with 3 elements")),
    ([["tool", "x", "c1", None, 1]], Err("invalid length 4, expected 3 elements in sequence")),
]


@pytest.mark.parametrize("prompt,expected", CASES)
def test_prompt_id_reads_messages(prompt, expected):
    check(_native.prompt_id, prompt, expected)


def test_the_first_failing_message_is_reported():
    prompt = [{"role": "user", "content": "a"}, {"role": "x"}, {"role": "user"}]
    with pytest.raises(ValueError, match="^unknown variant `x`"):
        _native.prompt_id(prompt)
