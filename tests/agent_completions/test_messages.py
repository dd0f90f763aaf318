"""The messages of agent completions: assistant pieces and finished assistant
messages, tool responses, finish reasons, roles and log-probabilities, as the
message unions read them (assistant first) and as they are written back."""
import pytest

import _conversion_testing as t
from helpers import Err, assistant, check, chunk, tool, unary, unary_assistant, upstream_usage
from kestrune_sdk import _native

NO_MESSAGE_CHUNK = Err("data did not match any variant of untagged enum MessageChunk")
NO_MESSAGE = Err("data did not match any variant of untagged enum Message")
WRITTEN_UPSTREAM_USAGE = {**upstream_usage(), "upstream_duration_ms": {}}


def piece_back(message):
    """An assistant piece as written back: `finish_reason` always, None when absent."""
    return {"finish_reason": None, **message} if "finish_reason" not in message else message


def chunk_message(message):
    return _native.agent_completion_chunk_normalized(chunk(messages=[message]))["messages"][0]


def unary_message(message):
    return t.agent_completion(unary(messages=[message]))["messages"][0]


LOGPROB = {"token": "a", "bytes": [97], "logprob": -0.5, "top_logprobs": []}

CHUNK_MESSAGES = [
    (assistant(), piece_back(assistant())),
    (assistant(finish_reason=None, reasoning=None, usage=None), piece_back(assistant())),
    (assistant(finish_reason={"tool_calls": None}), assistant(finish_reason="tool_calls")),
    (assistant(finish_reason={2: None}), assistant(finish_reason="tool_calls")),
    (assistant(finish_reason=["error"]), NO_MESSAGE_CHUNK),
    (assistant(finish_reason=2), NO_MESSAGE_CHUNK),
    (assistant(finish_reason="Stop"), NO_MESSAGE_CHUNK),
    (assistant(finish_reason={"stop": 1}), NO_MESSAGE_CHUNK),
    (assistant(finish_reason={"stop": None, "length": None}), NO_MESSAGE_CHUNK),
    ({**assistant(), "role": {0: None}}, piece_back(assistant())),
    ({**assistant(), "role": {"assistant": None}}, piece_back(assistant())),
    ({**assistant(), "role": 0}, NO_MESSAGE_CHUNK),
    ({**tool(), "role": {0: None}}, tool()),
    # Bytes name no value of an enumeration; as a one-entry map's key they are an identifier.
    (assistant(finish_reason=b"stop"), NO_MESSAGE_CHUNK),
    ({**assistant(), "role": b"assistant"}, NO_MESSAGE_CHUNK),
    ({**tool(), "role": b"tool"}, NO_MESSAGE_CHUNK),
    (assistant(tool_calls=[{"index": 0, "type": b"function"}]), NO_MESSAGE_CHUNK),
    (assistant(tool_calls=[{"index": 0, "type": {b"function": None}}]),
     piece_back(assistant(tool_calls=[{"index": 0, "type": "function"}]))),
    (assistant(request_message_ids=[]), piece_back(assistant())),
    (assistant(request_message_ids=[5, -2**63]), piece_back(assistant(request_message_ids=[5, -2**63]))),
    (assistant(name="x", usage=upstream_usage()), piece_back(assistant(usage=WRITTEN_UPSTREAM_USAGE))),
    (assistant(tool_calls=[{"index": 0, "function": {"arguments": "{"}, "type": "function"}]),
     piece_back(assistant(tool_calls=[{"index": 0, "type": "function", "function": {"arguments": "{"}}]))),
    (assistant(content=[{"type": "text", "text": "a"}], refusal="", provider="p", service_tier="s",
               system_fingerprint="f"),
     piece_back(assistant(content=[{"type": "text", "text": "a"}], refusal="", service_tier="s",
                          system_fingerprint="f", provider="p"))),
    (["assistant", 0, 7, "m", "u", "r", None, "c", None, "stop", None, None, None, None, None, [1]],
     assistant(reasoning="r", content="c", finish_reason="stop", request_message_ids=[1])),
    (["assistant", 0, 7, "m", "u", "r", None, "c", None, "stop", None, None, None, None, None], NO_MESSAGE_CHUNK),
    ({k: v for k, v in assistant().items() if k != "model"}, NO_MESSAGE_CHUNK),
    (assistant(created=1.0), NO_MESSAGE_CHUNK),
    (assistant(created=True), NO_MESSAGE_CHUNK),
    (assistant(usage={**upstream_usage(), "is_byok": 1}), NO_MESSAGE_CHUNK),
    (assistant(usage=upstream_usage(cost=float("nan"))), NO_MESSAGE_CHUNK),
    (assistant(usage=upstream_usage(cost=2**64)),
     Err("invalid type: integer `18446744073709551616` as u128, expected any value")),
    (assistant(usage=upstream_usage(2**64 - 1, cost=-2**63, total_cost=0.30000000000000004)),
     piece_back(assistant(usage={**upstream_usage(float(2**64 - 1), cost=-float(2**63), total_cost=0.3),
                                 "upstream_duration_ms": {}}))),
    # The tool form: its tool message's keys stand between `index` and `request_message_ids`.
    (tool(), tool()),
    ({"request_message_ids": [7, -2], "metadata": {"notifications": 3}, "tool_call_id": "t", "content": "r",
      "index": 0, "role": "tool", "created": 1, "model": "m", "upstream_id": "u"},
     {"role": "tool", "index": 0, "content": "r", "tool_call_id": "t", "metadata": {"notifications": 3},
      "request_message_ids": [7, -2]}),
    (tool(metadata={}), tool(metadata={})),
    (tool(content=[{"type": "text", "text": "x"}]), tool(content=[{"type": "text", "text": "x"}])),
    (["tool", 0, "r", "t", None, None], NO_MESSAGE_CHUNK),
    ({k: v for k, v in tool().items() if k != "tool_call_id"}, NO_MESSAGE_CHUNK),
    ({k: v for k, v in tool().items() if k != "index"}, NO_MESSAGE_CHUNK),
    (tool(request_message_ids=[2**63]), NO_MESSAGE_CHUNK),
    ({"role": "user", "content": "x"}, NO_MESSAGE_CHUNK),
    ({**assistant(), "role": "tool"}, NO_MESSAGE_CHUNK),
    # Log-probabilities: every absent member is written as None.
    (assistant(logprobs={}), piece_back(assistant(logprobs={"content": None, "refusal": None}))),
    (assistant(logprobs={"content": None}), piece_back(assistant(logprobs={"content": None, "refusal": None}))),
    (assistant(logprobs=[None, []]), piece_back(assistant(logprobs={"content": None, "refusal": []}))),
    (assistant(logprobs={"refusal": [{"top_logprobs": [], "logprob": 1, "token": "t"}]}),
     piece_back(assistant(logprobs={"content": None, "refusal": [
         {"token": "t", "bytes": None, "logprob": 1.0, "top_logprobs": []}]}))),
    (assistant(logprobs={"content": [{**LOGPROB, "bytes": [], "top_logprobs": [{"token": "b", "logprob": None}]}]}),
     piece_back(assistant(logprobs={"content": [
         {**LOGPROB, "bytes": [], "top_logprobs": [{"token": "b", "bytes": None, "logprob": None}]}], "refusal": None}))),
    (assistant(logprobs={"content": [["a", [0, 255], 2, [["b", None, -1]]]]}),
     piece_back(assistant(logprobs={"content": [
         {"token": "a", "bytes": [0, 255], "logprob": 2.0,
          "top_logprobs": [{"token": "b", "bytes": None, "logprob": -1.0}]}], "refusal": None}))),
    (assistant(logprobs={"content": [{**LOGPROB, "top_logprobs": [{"token": "b"}]}]}), NO_MESSAGE_CHUNK),
    (assistant(logprobs={"content": [{**LOGPROB, "logprob": None}]}), NO_MESSAGE_CHUNK),
    (assistant(logprobs={"content": [{**LOGPROB, "bytes": [256]}]}), NO_MESSAGE_CHUNK),
    (assistant(logprobs={"content": [{**LOGPROB, "bytes": [-1]}]}), NO_MESSAGE_CHUNK),
    (assistant(logprobs={"content": [{k: v for k, v in LOGPROB.items() if k != "top_logprobs"}]}),
     NO_MESSAGE_CHUNK),
    (assistant(logprobs=[None]), NO_MESSAGE_CHUNK),
]


@pytest.mark.parametrize("value, expected", CHUNK_MESSAGES)
def test_chunk_messages(value, expected):
    check(chunk_message, value, expected)


def written_unary(**fields):
    return {**unary_assistant(), "tool_calls": None, "content": None, "refusal": None, "logprobs": None,
            "usage": WRITTEN_UPSTREAM_USAGE, **fields}


UNARY_MESSAGES = [
    (unary_assistant(), written_unary()),
    (unary_assistant(reasoning=None, refusal=None), written_unary()),
    (unary_assistant(reasoning="r", refusal="n", provider="p", request_message_ids=[1]),
     {**written_unary(reasoning="r", refusal="n"), "provider": "p"}),
    (unary_assistant(tool_calls=[{"type": "function", "id": "c", "function": {"name": "f", "arguments": ""}}]),
     written_unary(tool_calls=[{"type": "function", "id": "c", "function": {"name": "f", "arguments": ""}}])),
    (unary_assistant(finish_reason=None), NO_MESSAGE),
    ({k: v for k, v in unary_assistant().items() if k != "usage"}, NO_MESSAGE),
    (unary_assistant(usage=None), NO_MESSAGE),
    (unary_assistant(tool_calls=[{"index": 0}]), NO_MESSAGE),
    (tool(request_message_ids=[3]), tool(request_message_ids=[3])),
]


@pytest.mark.parametrize("value, expected", UNARY_MESSAGES)
def test_unary_messages(value, expected):
    check(unary_message, value, expected)


def test_unary_written_keys_follow_field_order():
    message = dict(reversed(list(unary_assistant(reasoning="r", service_tier="s", system_fingerprint="f",
                                                 provider="p").items())))
    assert list(unary_message(message)) == [
        "role", "index", "created", "model", "upstream_id", "reasoning", "tool_calls", "content", "refusal",
        "finish_reason", "logprobs", "service_tier", "system_fingerprint", "provider", "usage"]


USAGE_JSON = ('{"completion_tokens":1,"prompt_tokens":2,"total_tokens":3,"cost":0.5,"total_cost":1.5,'
              '"upstream_duration_ms":{},"cost_multiplier":1.0,"is_byok":false}')

COMPACT_JSON = [
    (tool(), '{"role":"tool","index":0,"content":"r","tool_call_id":"t"}'),
    (tool(request_message_ids=[7, -2]), '{"role":"tool","index":0,"content":"r","tool_call_id":"t","request_message_ids":[7,-2]}'),
    (tool(request_message_ids=[]), '{"role":"tool","index":0,"content":"r","tool_call_id":"t"}'),
    (unary_assistant(content="c", upstream_id=""),
     '{"role":"assistant","index":0,"created":7,"model":"m","upstream_id":"","tool_calls":null,"content":"c",'
     '"refusal":null,"finish_reason":"stop","logprobs":null,"usage":' + USAGE_JSON + '}'),
    (unary_assistant(logprobs={"content": [{**LOGPROB, "top_logprobs": [{"token": "b", "logprob": None}]}]}),
     '{"role":"assistant","index":0,"created":7,"model":"m","upstream_id":"u","tool_calls":null,"content":null,'
     '"refusal":null,"finish_reason":"stop","logprobs":{"content":[{"token":"a","bytes":[97],"logprob":-0.5,'
     '"top_logprobs":[{"token":"b","bytes":null,"logprob":null}]}],"refusal":null},"usage":' + USAGE_JSON + '}'),
]


@pytest.mark.parametrize("message, expected", COMPACT_JSON)
def test_message_compact_json(message, expected):
    text = t.json_agent_completion(unary(messages=[message]))
    assert text[text.index('"messages":[') + len('"messages":['):text.index('],"object"')] == expected
