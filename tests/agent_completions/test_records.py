"""Agent completion chunks and unary agent completions read from Python and
written back: required and optional keys, the written key order, nulls, the
flattened form inside an enclosing record, and the compact JSON text."""
import dataclasses
import types

import pytest

import _conversion_testing as t
from helpers import Err, RepeatingMapping, chunk, check, tool, unary, usage
from kestrune_sdk import _native

REQUIRED = ["id", "agent_instance_hierarchy", "agent_id", "agent_full_id", "created", "messages", "object",
            "upstream"]
TOKEN = "eyJ1cHN0cmVhbSI6Im1vY2siLCJhZ2VudF9pbnN0YW5jZV9oaWVyYXJjaHkiOiJ4In0="


CHUNK_CASES = [
    (chunk(), chunk()),
    (dict(reversed(list(chunk(messages_queued=True).items()))), chunk(messages_queued=True)),
    (chunk(agent_remote=None, usage=None, error=None, continuation=None, messages_queued=None), chunk()),
    (chunk(messages_queued=False), chunk(messages_queued=False)),
    (chunk(messages_queued=0), chunk(messages_queued=False)),
    (chunk(created=0, id=""), chunk(created=0, id="")),
    (chunk(created=2**64 - 1), chunk(created=2**64 - 1)),
    (chunk(continuation="not a token"), chunk(continuation="not a token")),
    (chunk(continuation=""), chunk(continuation="")),
    (chunk(extra=object(), Id="x"), chunk()),
    (chunk(object={"agent.completion.chunk": None}), chunk()),
    (chunk(upstream="unknown"), chunk(upstream="unknown")),
    (chunk(agent_remote={"name": "n", "remote": "mock"}), chunk(agent_remote={"remote": "mock", "name": "n"})),
    (chunk(error={"message": {"b": [1, None]}, "code": 7}), chunk(error={"code": 7, "message": {"b": [1, None]}})),
    (chunk(messages=[tool(3, request_message_ids=[])]), chunk(messages=[tool(3)])),
    (chunk(messages=[{"index": 1, "tool_call_id": "t", "content": "r", "role": "tool", "metadata": None}]),
     chunk(messages=[tool(1)])),
    (chunk(usage=usage(cost=3)), chunk(usage={**usage(cost=3.0), "upstream_duration_ms": {}})),
    ({k: v for k, v in chunk().items() if k not in ("id", "created")}, Err("missing field `id`")),
    ({k: v for k, v in chunk().items() if k != "upstream"}, Err("missing field `upstream`")),
    (chunk(object="agent.completion"), Err("unknown variant `agent.completion`, expected `agent.completion.chunk`")),
    (chunk(object=0), Err("expected either a str or dict for enum")),
    (chunk(upstream="OpenRouter"),
     Err("unknown variant `OpenRouter`, expected one of `unknown`, `openrouter`, `claude_agent_sdk`, `codex_sdk`, "
         "`mock`, `script`")),
    (chunk(messages=[{"role": "user", "content": "x"}]),
     Err("data did not match any variant of untagged enum MessageChunk")),
    (chunk(messages=[bytearray(b"x")]), Err("unexpected type: 'bytearray' object is not an instance of 'bytes'")),
    (chunk(created=-1), Err("OverflowError: can't convert negative int to unsigned")),
    (chunk(created=2**64), Err("OverflowError: int too big to convert")),
    (chunk(created=1.5), Err("TypeError: 'float' object cannot be interpreted as an integer")),
    (chunk(created=None), Err("TypeError: 'NoneType' object cannot be interpreted as an integer")),
    (chunk(id=None), Err("unexpected type: 'None' is not an instance of 'str'")),
    (chunk(messages=None), Err("unexpected type: 'None' is not an instance of 'Sequence'")),
    (chunk(usage=usage(upstream_duration_ms=None)), Err("unexpected type: 'None' is not an instance of 'Mapping'")),
    ({**chunk(), 1: "x"}, Err("dict keys must have type str")),
    ([chunk()], Err("unexpected type: 'list' object is not an instance of 'Mapping'")),
    (RepeatingMapping(chunk(), "agent_id"), Err("duplicate field `agent_id`")),
]


@pytest.mark.parametrize("value, expected", CHUNK_CASES)
def test_chunk_read_and_written_back(value, expected):
    check(_native.agent_completion_chunk_normalized, value, expected)


def test_written_keys_follow_field_order():
    assert list(_native.agent_completion_chunk_normalized(chunk())) == REQUIRED
    full = chunk(agent_remote={"remote": "mock", "name": "n"}, usage=usage(), error={"code": 1, "message": None},
                 continuation=TOKEN, messages_queued=True)
    assert list(_native.agent_completion_chunk_normalized(dict(reversed(list(full.items()))))) == [
        "id", "agent_instance_hierarchy", "agent_id", "agent_full_id", "agent_remote", "created", "messages",
        "object", "usage", "upstream", "error", "continuation", "messages_queued"]


def test_dict_mapping_proxy_and_dataclass_read_alike():
    Chunk = dataclasses.make_dataclass("Chunk", list(chunk()))
    for value in (types.MappingProxyType(chunk()), Chunk(**chunk())):
        assert _native.agent_completion_chunk_normalized(value) == chunk()


UNARY_CASES = [
    (unary(), {**unary(usage={**usage(), "upstream_duration_ms": {}}), "error": None, "continuation": None}),
    (unary(messages_queued=False, error={"code": 1, "message": "m"}, continuation=""),
     {**unary(usage={**usage(), "upstream_duration_ms": {}}), "error": {"code": 1, "message": "m"},
      "continuation": "", "messages_queued": False}),
    ({k: v for k, v in unary().items() if k != "usage"}, Err("missing field `usage`")),
    (unary(usage=None), Err("unexpected type: 'None' is not an instance of 'Mapping'")),
    (unary(object="agent.completion.chunk"),
     Err("unknown variant `agent.completion.chunk`, expected `agent.completion`")),
    (unary(messages=[{"role": "assistant"}]), Err("data did not match any variant of untagged enum Message")),
]


@pytest.mark.parametrize("value, expected", UNARY_CASES)
def test_unary_read_and_written_back(value, expected):
    check(t.agent_completion, value, expected)


def test_unary_writes_eleven_keys_when_optionals_are_absent():
    assert list(t.agent_completion(unary())) == [
        "id", "agent_instance_hierarchy", "agent_id", "agent_full_id", "created", "messages", "object", "usage",
        "upstream", "error", "continuation"]


COMPACT_JSON = [
    (unary(),
     '{"id":"c1","agent_instance_hierarchy":"h","agent_id":"a","agent_full_id":"af","created":5,"messages":[],'
     '"object":"agent.completion","usage":{"completion_tokens":1,"prompt_tokens":2,"total_tokens":3,"cost":0.5,'
     '"total_cost":1.5,"upstream_duration_ms":{}},"upstream":"openrouter","error":null,"continuation":null}'),
    (unary(created=2**64 - 1, agent_remote={"remote": "mock", "name": "n"}, error={"code": 2, "message": [1]},
           continuation="t\n\u00e9", messages_queued=False, id='q"\\\x7f'),
     '{"id":"q\\"\\\\\x7f","agent_instance_hierarchy":"h","agent_id":"a","agent_full_id":"af",'
     '"agent_remote":{"remote":"mock","name":"n"},"created":18446744073709551615,"messages":[],'
     '"object":"agent.completion","usage":{"completion_tokens":1,"prompt_tokens":2,"total_tokens":3,"cost":0.5,'
     '"total_cost":1.5,"upstream_duration_ms":{}},"upstream":"openrouter","error":{"code":2,"message":[1]},'
     '"continuation":"t\\n\u00e9","messages_queued":false}'),
]


@pytest.mark.parametrize("value, expected", COMPACT_JSON)
def test_unary_compact_json(value, expected):
    assert t.json_agent_completion(value) == expected


FLATTENED = [
    # The holder's own key stays its own; the chunk's thirteen keys follow in order.
    ({**chunk(usage=[1, 2, 3, None, None, 0.5, None, 1.5]), "index": 9, "other": 1},
     {"index": 9, **chunk(usage={**usage(), "upstream_duration_ms": {}})}),
    ({**chunk(messages_queued=None), "index": 0}, {"index": 0, **chunk()}),
    ({**chunk(usage=[1, 2]), "index": 0}, Err("invalid length 2, expected struct Usage with 9 elements")),
    ({**chunk(usage=[1, 2, 3, None, None, 0.5, None, 1.5, {}, 0]), "index": 0},
     Err("invalid length 10, expected 9 elements in sequence")),
    ({**chunk(usage=5), "index": 0}, Err("invalid type: integer `5`, expected struct Usage")),
    ({**chunk(usage=usage(completion=1.0)), "index": 0}, Err("invalid type: floating point `1.0`, expected u64")),
    ({**chunk(usage=usage(upstream_duration_ms=None)), "index": 0},
     Err("invalid type: unit value, expected struct UpstreamDurationMs")),
    ({**chunk(messages_queued=1), "index": 0}, Err("invalid type: integer `1`, expected a boolean")),
    ({**chunk(created=True), "index": 0}, Err("invalid type: boolean `true`, expected u64")),
    ({k: v for k, v in chunk(index=0).items() if k != "agent_id"}, Err("missing field `agent_id`")),
]


@pytest.mark.parametrize("value, expected", FLATTENED)
def test_flattened_chunk(value, expected):
    check(t.with_chunk, value, expected)


def test_flattened_unary_leaves_the_holders_error_to_the_holder():
    value = unary(error={"code": 3, "message": "holder's"})
    written = t.with_completion(value)
    assert written["error"] == {"code": 3, "message": "holder's"}
    assert list(written) == list(t.agent_completion(unary()))


def nested(depth):
    value = []
    for _ in range(depth):
        value = [value]
    return value


def self_containing():
    value = {"a": []}
    value["a"].append(value)
    return value


@pytest.mark.parametrize("make", [lambda: nested(1100), self_containing])
@pytest.mark.parametrize("place", [
    lambda v: chunk(error={"code": 1, "message": v}),
    lambda v: chunk(messages=[tool(0, content=v)]),
    lambda v: chunk(messages=[tool(0, content=[{"type": "text", "text": "x", "extra": v}])]),
])
def test_deep_or_self_containing_values(make, place):
    check(_native.agent_completion_chunk_normalized, place(make()), Err("recursion limit exceeded"))


def test_nesting_within_the_bound_reads():
    message = nested(500)
    assert _native.agent_completion_chunk_normalized(chunk(error={"code": 1, "message": message}))["error"] == {
        "code": 1, "message": message}
