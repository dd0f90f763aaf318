"""Vector completion chunks, their per-agent entries and votes read from Python
and written back (vector_completion_chunk_normalized): required and optional
keys, the written key order, dropped Nones and unknown keys, decimals as
floats, the per-agent entry's flattened agent completion chunk, the positional
form of a vote in buffered content, and input too deep to follow."""
import dataclasses
import types

import pytest

import _conversion_testing as t
from helpers import Err, RepeatingMapping, chunk, check, entry, nested, usage, vchunk, vote
from kestrune_sdk import _native

normalized = _native.vector_completion_chunk_normalized
AGENT = _native.validate_agent({"upstream": "mock", "output_mode": "instruction"})
WRITTEN_USAGE = {**usage(), "upstream_duration_ms": {}}
VOTE_VALUES = ["af", "a", 1, 2, "p", ["r1", "r2"], [0.25, 0.75], 1.0]


def without(record, *keys):
    return {k: v for k, v in record.items() if k not in keys}


def self_containing():
    value = []
    value.append(value)
    return value


VOTE_CASES = [
    (vote(), vote()),
    (vote(completion_index=None), vote()),
    (vote(completion_index=0), vote(completion_index=0)),
    (vote(completion_index=2**64 - 1, swarm_index=2**64 - 1), vote(completion_index=2**64 - 1, swarm_index=2**64 - 1)),
    (vote(extra=object(), Weight="x"), vote()),
    (vote(vote=[], responses_ids=[]), vote(vote=[], responses_ids=[])),
    (vote(vote=[1, 0.30000000000000004, -2], responses_ids=["x"]), vote(vote=[1.0, 0.3, -2.0], responses_ids=["x"])),
    (vote(weight=1), vote(weight=1.0)),
    (vote(responses_ids=("x", "y")), vote(responses_ids=["x", "y"])),
    (vote(responses_ids={"x"}, vote=(0.5,)), vote(responses_ids=["x"], vote=[0.5])),
    (dict(reversed(list(vote(completion_index=3).items()))), vote(completion_index=3)),
    (without(vote(), "agent_id", "swarm_index", "weight"), Err("missing field `agent_id`")),
    (without(vote(), "completion_index", "weight"), Err("missing field `weight`")),
    ({"agent_full_id": 5}, Err("unexpected type: 'int' object is not an instance of 'str'")),
    (vote(weight="12"), Err('invalid type: string "12", expected a number')),
    (vote(weight=True), Err("invalid type: boolean `true`, expected a number")),
    (vote(weight=float("inf")), Err("Error while converting to Decimal")),
    (vote(vote=5), Err("unexpected type: 'int' object is not an instance of 'Sequence'")),
    (vote(vote=[None]), Err("invalid type: unit value, expected a number")),
    (vote(swarm_index=-1), Err("OverflowError: can't convert negative int to unsigned")),
    (vote(flat_swarm_index=2**64), Err("OverflowError: int too big to convert")),
    (vote(completion_index=-1), Err("OverflowError: can't convert negative int to unsigned")),
    (vote(responses_ids=[1]), Err("unexpected type: 'int' object is not an instance of 'str'")),
    (RepeatingMapping(vote(), "weight"), Err("duplicate field `weight`")),
    ({**vote(), 7: None}, Err("dict keys must have type str")),
    ("vote", Err("unexpected type: 'str' object is not an instance of 'Mapping'")),
]


@pytest.mark.parametrize("value, expected", VOTE_CASES)
def test_vote(value, expected):
    check(lambda v: normalized(vchunk(votes=[v]))["votes"][0], value, expected)


BUFFERED_VOTES = [
    (VOTE_VALUES + [4], vote(completion_index=4)),
    (VOTE_VALUES + [None], vote()),
    (VOTE_VALUES, vote()),
    (vote(completion_index=4), vote(completion_index=4)),
    (VOTE_VALUES[:7], Err("invalid length 7, expected struct Vote with 9 elements")),
    ([], Err("invalid length 0, expected struct Vote with 9 elements")),
    (VOTE_VALUES + [4, 5], Err("invalid length 10, expected 9 elements in sequence")),
    ("x", Err('invalid type: string "x", expected struct Vote')),
    (vote(swarm_index=True), Err("invalid type: boolean `true`, expected u64")),
    (without(vote(), "prompt_id"), Err("missing field `prompt_id`")),
]


@pytest.mark.parametrize("value, expected", BUFFERED_VOTES)
def test_vote_in_buffered_content(value, expected):
    check(t.buffered_vote, value, expected)


CHUNK_CASES = [
    (vchunk(), vchunk()),
    (vchunk(usage=None), vchunk()),
    (vchunk(usage=usage()), vchunk(usage=WRITTEN_USAGE)),
    (vchunk(extra=object(), Id=1), vchunk()),
    (vchunk(scores=[0.30000000000000004, 2], weights=(1, -0.5)), vchunk(scores=[0.3, 2.0], weights=[1.0, -0.5])),
    (vchunk(votes=(vote(), vote(completion_index=1))), vchunk(votes=[vote(), vote(completion_index=1)])),
    (vchunk(object={"vector.completion.chunk": 5}), vchunk()),
    (vchunk(created=0, id="", swarm=""), vchunk(created=0, id="", swarm="")),
    (vchunk(created=2**64 - 1), vchunk(created=2**64 - 1)),
    (without(vchunk(), "votes"), Err("missing field `votes`")),
    (without(vchunk(), "id", "swarm"), Err("missing field `id`")),
    (without(vchunk(), "object", "created"), Err("missing field `created`")),
    (without(vchunk(), "scores"), Err("missing field `scores`")),
    (vchunk(object="vector.completion"), Err("unknown variant `vector.completion`, expected `vector.completion.chunk`")),
    (vchunk(object=5), Err("expected either a str or dict for enum")),
    (vchunk(object={}), Err("expected tagged enum dict to have exactly 1 key")),
    (vchunk(scores=["1"]), Err('invalid type: string "1", expected a number')),
    (vchunk(weights=[2.0**96]), Err("Error while converting to Decimal")),
    (vchunk(scores=None), Err("unexpected type: 'None' is not an instance of 'Sequence'")),
    (vchunk(created=-1), Err("OverflowError: can't convert negative int to unsigned")),
    (vchunk(swarm=None), Err("unexpected type: 'None' is not an instance of 'str'")),
    (vchunk(usage={}), Err("missing field `completion_tokens`")),
    # A wrong value is reported before a missing key.
    ({"created": "x"}, Err("TypeError: 'str' object cannot be interpreted as an integer")),
    (RepeatingMapping(vchunk(), "swarm"), Err("duplicate field `swarm`")),
    ({**vchunk(), 1: 1}, Err("dict keys must have type str")),
    ([vchunk()], Err("unexpected type: 'list' object is not an instance of 'Mapping'")),
]


@pytest.mark.parametrize("value, expected", CHUNK_CASES)
def test_chunk(value, expected):
    check(normalized, value, expected)


ENTRY_CASES = [
    (entry(), entry()),
    (entry(agent_inline=None, request_choice_keys=None, usage=None), entry()),
    (entry(request_choice_keys=[]), entry(request_choice_keys=[])),
    (entry(7, request_choice_keys=["k", "j"], agent_inline=AGENT), entry(7, request_choice_keys=["k", "j"],
                                                                          agent_inline=AGENT)),
    (entry(agent_inline={**AGENT, "fallbacks": [AGENT]}), entry(agent_inline={**AGENT, "fallbacks": [AGENT]})),
    (entry(usage=usage(), messages_queued=False), entry(usage=WRITTEN_USAGE, messages_queued=False)),
    (entry(other=[1, {"a": None}]), entry()),
    ({**chunk(), "index": 2**64 - 1}, entry(2**64 - 1)),
    (without(entry(), "index", "id"), Err("missing field `index`")),
    (without(entry(), "id"), Err("missing field `id`")),
    # The layer buffers the whole entry, so its own keys take the buffered texts too.
    (entry(index=None), Err("invalid type: unit value, expected u64")),
    (entry(index=True), Err("invalid type: boolean `true`, expected u64")),
    (entry(index=-1), Err("invalid value: integer `-1`, expected u64")),
    (entry(request_choice_keys="k"), Err('invalid type: string "k", expected a sequence')),
    (entry(agent_inline={"upstream": "nobody"}), Err("data did not match any variant of untagged enum InlineAgent")),
    (entry(object="vector.completion.chunk"),
     Err("unknown variant `vector.completion.chunk`, expected `agent.completion.chunk`")),
    (entry(object=b"x"), Err("invalid type: byte array, expected string or map")),
    (entry(upstream=b"mock"), Err("invalid type: byte array, expected string or map")),
    (entry(messages_queued=1), Err("invalid type: integer `1`, expected a boolean")),
    # Values under keys nobody declares are still taken up.
    (entry(other=object()), Err("unsupported type object")),
    (entry(other=bytearray(b"x")), Err("unexpected type: 'bytearray' object is not an instance of 'bytes'")),
    (entry(other=nested(2000)), Err("recursion limit exceeded")),
    (entry(other=self_containing()), Err("recursion limit exceeded")),
    (entry(error={"code": 1, "message": nested(2000)}), Err("recursion limit exceeded")),
    ("x", Err('invalid type: string "x", expected struct AgentCompletionChunk')),
    ([0, None, None], Err("invalid type: sequence, expected struct AgentCompletionChunk")),
]


@pytest.mark.parametrize("value, expected", ENTRY_CASES)
def test_per_agent_entry(value, expected):
    check(lambda e: normalized(vchunk(completions=[e]))["completions"][0], value, expected)


def test_written_keys_follow_field_order():
    full = vchunk(usage=usage(), completions=[entry(agent_inline=AGENT, request_choice_keys=[], usage=usage(),
                                                    continuation="c")])
    written = normalized(dict(reversed(list(full.items()))))
    assert list(written) == ["id", "completions", "votes", "scores", "weights", "created", "swarm", "object",
                             "usage"]
    assert list(written["completions"][0]) == [
        "index", "agent_inline", "request_choice_keys", "id", "agent_instance_hierarchy", "agent_id",
        "agent_full_id", "created", "messages", "object", "usage", "upstream", "continuation"]
    assert list(normalized(vchunk(completions=[entry(agent_inline=AGENT)]))["completions"][0]) == [
        "index", "agent_inline", "id", "agent_instance_hierarchy", "agent_id", "agent_full_id", "created",
        "messages", "object", "upstream"]
    assert list(normalized(vchunk(votes=[dict(reversed(list(vote(completion_index=0).items())))]))["votes"][0]) == [
        "agent_full_id", "agent_id", "swarm_index", "flat_swarm_index", "prompt_id", "responses_ids", "vote",
        "weight", "completion_index"]


def test_mapping_proxy_and_dataclass_read_alike():
    value = vchunk(completions=[entry()], votes=[vote()])
    Chunk = dataclasses.make_dataclass("Chunk", list(value))
    Vote = dataclasses.make_dataclass("Vote", list(vote()))
    for given in (types.MappingProxyType(value), Chunk(**value), vchunk(completions=[entry()], votes=[Vote(**vote())])):
        assert normalized(given) == value


def test_arguments_are_left_unchanged():
    value = vchunk(completions=[entry(request_choice_keys=None)], scores=[0.30000000000000004], extra=1)
    before = repr(value)
    normalized(value)
    assert repr(value) == before
