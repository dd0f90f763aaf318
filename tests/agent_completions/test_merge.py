"""Merging a later agent completion chunk into an accumulated one: one row per
rule of the chunk's fold, the assistant piece's fold and the usage sums, with
overflowing sums refused."""
import copy

import pytest

from helpers import Err, assistant, check, chunk, delta, tool, upstream_usage, usage
from kestrune_sdk import _native

OVERFLOW = Err("Addition overflowed")
BIG = 7.922816251426433e+28  # the largest float a decimal holds


def merged(pair):
    return _native.agent_completion_chunk_merged(*pair)


def written(**fields):
    """A chunk as written back, for rows whose messages are tool responses only."""
    return _native.agent_completion_chunk_normalized(chunk(**fields))


def pieces(accumulated, later):
    """The merged messages of two message lists."""
    return merged((chunk(messages=accumulated), chunk(messages=later)))["messages"]


def piece(index=0, **fields):
    """An assistant piece as written back: `finish_reason` always."""
    return {"finish_reason": None, **assistant(index, **fields)}


def out_usage(*counts, **fields):
    return {"upstream_duration_ms": {}, **usage(*counts, **fields)}


CHUNK_RULES = [
    # Identity fields stay whatever the later chunk holds.
    ((chunk(), chunk(id="x", created=9, agent_id="y", agent_full_id="z", agent_instance_hierarchy="w",
                     upstream="mock", agent_remote={"remote": "mock", "name": "n"})), written()),
    ((chunk(agent_remote={"remote": "mock", "name": "a"}), chunk(agent_remote={"remote": "mock", "name": "b"})),
     written(agent_remote={"remote": "mock", "name": "a"})),
    # usage: copied, summed, or left alone.
    ((chunk(), chunk(usage=usage())), written(usage=out_usage())),
    ((chunk(), chunk()), written()),
    ((chunk(usage=usage()), chunk()), written(usage=out_usage())),
    ((chunk(usage=usage(1, 2, 4, 0.1, 1)), chunk(usage=usage(10, 20, 25, 0.2, 2))),
     written(usage=out_usage(11, 22, 29, 0.3, 3.0))),
    # error, continuation, messages_queued: a later value replaces, an absent one leaves.
    ((chunk(error={"code": 1, "message": "a"}), chunk()), written(error={"code": 1, "message": "a"})),
    ((chunk(error={"code": 1, "message": "a"}), chunk(error={"code": 2, "message": None})),
     written(error={"code": 2, "message": None})),
    ((chunk(), chunk(error={"code": 2, "message": [1]})), written(error={"code": 2, "message": [1]})),
    ((chunk(continuation="a"), chunk()), written(continuation="a")),
    ((chunk(continuation="a"), chunk(continuation="")), written(continuation="")),
    ((chunk(messages_queued=True), chunk(messages_queued=False)), written(messages_queued=False)),
    ((chunk(messages_queued=False), chunk()), written(messages_queued=False)),
    ((chunk(), chunk(messages_queued=True)), written(messages_queued=True)),
    # Messages: a new index is appended as a copy; tool responses are never merged.
    ((chunk(messages=[tool(2)]), chunk(messages=[tool(2, content="other"), tool(1)])),
     written(messages=[tool(2), tool(1)])),
    ((chunk(messages=[tool(2)]), chunk(messages=[assistant(2)])), written(messages=[tool(2)])),
    # Sums that leave their type are refused.
    ((chunk(usage=usage(total=2**64 - 1)), chunk(usage=usage(total=1))), OVERFLOW),
    ((chunk(usage=usage(cost=BIG)), chunk(usage=usage(cost=BIG))), OVERFLOW),
    ((chunk(usage=usage(total_cost=-BIG)), chunk(usage=usage(total_cost=-BIG))), OVERFLOW),
    ((chunk(usage=usage(cost_details={"upstream_inference_cost": 0, "upstream_upstream_inference_cost": BIG})),
      chunk(usage=usage(cost_details={"upstream_inference_cost": 0, "upstream_upstream_inference_cost": BIG}))),
     OVERFLOW),
    ((chunk(usage=usage(completion_tokens_details={"audio_tokens": 2**64 - 1})),
      chunk(usage=usage(completion_tokens_details={"audio_tokens": 1}))), OVERFLOW),
    ((chunk(usage=usage(upstream_duration_ms={"script": 2**63})),
      chunk(usage=usage(upstream_duration_ms={"script": 2**63}))), OVERFLOW),
    ((chunk(messages=[assistant(0, usage=upstream_usage(prompt=2**64 - 1))]),
      chunk(messages=[assistant(0, usage=upstream_usage(prompt=1))])), OVERFLOW),
    ((chunk(usage=usage(cost=BIG)), chunk(usage=usage(cost=-BIG))), written(usage=out_usage(2, 4, 6, 0.0, 3.0))),
]


@pytest.mark.parametrize("pair, expected", CHUNK_RULES)
def test_chunk_fold(pair, expected):
    check(merged, pair, expected)


USAGE_RULES = [
    (usage(), usage(completion_tokens_details={"reasoning_tokens": 4}),
     out_usage(2, 4, 6, 1.0, 3.0, completion_tokens_details={"reasoning_tokens": 4})),
    (usage(prompt_tokens_details={"cached_tokens": 3}),
     usage(prompt_tokens_details={"cached_tokens": 2, "audio_tokens": 1}),
     out_usage(2, 4, 6, 1.0, 3.0, prompt_tokens_details={"audio_tokens": 1, "cached_tokens": 5})),
    (usage(completion_tokens_details={"audio_tokens": 1}), usage(completion_tokens_details={}),
     out_usage(2, 4, 6, 1.0, 3.0, completion_tokens_details={"audio_tokens": 1})),
    (usage(completion_tokens_details={}), usage(),
     out_usage(2, 4, 6, 1.0, 3.0, completion_tokens_details={})),
    (usage(cost_details={"upstream_inference_cost": 1, "upstream_upstream_inference_cost": 2}), usage(),
     out_usage(2, 4, 6, 1.0, 3.0, cost_details={"upstream_inference_cost": 1.0, "upstream_upstream_inference_cost": 2.0})),
    (usage(cost_details={"upstream_inference_cost": 1, "upstream_upstream_inference_cost": 2}),
     usage(cost_details={"upstream_inference_cost": 0.5, "upstream_upstream_inference_cost": -2}),
     out_usage(2, 4, 6, 1.0, 3.0, cost_details={"upstream_inference_cost": 1.5, "upstream_upstream_inference_cost": 0.0})),
    (usage(), usage(cost_details={"upstream_inference_cost": 0.25, "upstream_upstream_inference_cost": 0}),
     out_usage(2, 4, 6, 1.0, 3.0, cost_details={"upstream_inference_cost": 0.25, "upstream_upstream_inference_cost": 0.0})),
    (usage(upstream_duration_ms={"script": 40}), usage(upstream_duration_ms={"openrouter": 100}),
     {**out_usage(2, 4, 6, 1.0, 3.0), "upstream_duration_ms": {"openrouter": 100, "script": 40}}),
    (usage(upstream_duration_ms={"codex_sdk": 1, "claude_agent_sdk": 2}), usage(upstream_duration_ms={"codex_sdk": 5}),
     {**out_usage(2, 4, 6, 1.0, 3.0), "upstream_duration_ms": {"claude_agent_sdk": 2, "codex_sdk": 6}}),
]


@pytest.mark.parametrize("accumulated, later, expected", USAGE_RULES)
def test_usage_sums(accumulated, later, expected):
    assert merged((chunk(usage=accumulated), chunk(usage=later)))["usage"] == expected


def text(s, index=0, **fields):
    return assistant(index, content=s, **fields)


def deltas(*items):
    return assistant(0, tool_calls=list(items))


FUNCTION = {"type": "function", "id": "c", "function": {"name": "f", "arguments": "{"}}

MESSAGE_RULES = [
    ([text("A")], [text("B")], [piece(content="AB")]),
    ([], [text("x", 1), text("y", 1)], [piece(index=1, content="xy")]),
    ([tool(2)], [text("x", 2)], [tool(2)]),
    ([tool(3), text("a", 3)], [text("x", 3)], [tool(3), piece(index=3, content="a")]),
    ([text("a", 3), tool(3)], [text("x", 3)], [piece(index=3, content="ax"), tool(3)]),
    ([text("a", 4)], [tool(4)], [piece(index=4, content="a")]),
    ([text("a", 1)], [text("b", 2), text("c", 1)], [piece(index=1, content="ac"), piece(index=2, content="b")]),
    # Identity fields of a piece stay.
    ([assistant(0)], [{**assistant(0), "created": 99, "model": "other", "role": {0: None}}], [piece()]),
    # upstream_id: an empty one takes the later value, even an empty one.
    ([assistant(0, upstream_id="")], [assistant(0, upstream_id="U")], [piece(upstream_id="U")]),
    ([assistant(0, upstream_id="V")], [assistant(0, upstream_id="U")], [piece(upstream_id="V")]),
    ([assistant(0, upstream_id="")], [assistant(0, upstream_id="")], [piece(upstream_id="")]),
    # Texts concatenate; absent stays absent.
    ([assistant(0, reasoning="A")], [assistant(0, reasoning="B")], [piece(reasoning="AB")]),
    ([assistant(0)], [assistant(0, reasoning="B", refusal="R")], [piece(reasoning="B", refusal="R")]),
    ([assistant(0, reasoning="A", refusal="R")], [assistant(0)], [piece(reasoning="A", refusal="R")]),
    ([assistant(0, refusal="A")], [assistant(0, refusal="")], [piece(refusal="A")]),
    # Content: copied when absent, appended otherwise.
    ([assistant(0)], [text([{"type": "text", "text": "p"}])], [piece(content=[{"type": "text", "text": "p"}])]),
    ([text("A")], [assistant(0)], [piece(content="A")]),
    ([text("A")], [text([{"type": "image_url", "image_url": {"url": "u"}}])],
     [piece(content=[{"type": "text", "text": "A"}, {"type": "image_url", "image_url": {"url": "u"}}])]),
    # The first finish reason and upstream names win.
    ([assistant(0)], [assistant(0, finish_reason="stop")], [piece(finish_reason="stop")]),
    ([assistant(0, finish_reason="length")], [assistant(0, finish_reason="stop")], [piece(finish_reason="length")]),
    ([assistant(0)], [assistant(0, service_tier="S", system_fingerprint="F", provider="P")],
     [piece(service_tier="S", system_fingerprint="F", provider="P")]),
    ([assistant(0, service_tier="T", system_fingerprint="G", provider="Q")],
     [assistant(0, service_tier="S", system_fingerprint="F", provider="P")],
     [piece(service_tier="T", system_fingerprint="G", provider="Q")]),
    # Tool-call deltas: a message without a list takes the later list whole.
    ([assistant(0)], [deltas(delta(0), delta(0))], [piece(tool_calls=[delta(0), delta(0)])]),
    ([deltas()], [deltas(delta(0), delta(0))], [piece(tool_calls=[delta(0)])]),
    ([deltas(delta(0, id="a", function={"name": "f", "arguments": "{"}))],
     [deltas(delta(0, id="b", type="function", function={"name": "g", "arguments": "}"}), delta(1, id="c"))],
     [piece(tool_calls=[delta(0, type="function", id="a", function={"name": "f", "arguments": "{}"}),
                        delta(1, id="c")])]),
    ([deltas(delta(2), delta(1))], [deltas(delta(1, function={"arguments": "x"}), delta(3))],
     [piece(tool_calls=[delta(2), delta(1, function={"arguments": "x"}), delta(3)])]),
    ([deltas(delta(0))], [assistant(0)], [piece(tool_calls=[delta(0)])]),
    # Request message IDs append, duplicates kept.
    ([assistant(0, request_message_ids=[1, 2])], [assistant(0, request_message_ids=[2, 3])],
     [piece(request_message_ids=[1, 2, 2, 3])]),
    ([assistant(0)], [assistant(0, request_message_ids=[-5])], [piece(request_message_ids=[-5])]),
    ([assistant(0, request_message_ids=[])], [assistant(0, request_message_ids=[4])], [piece(request_message_ids=[4])]),
    # Usage of a piece: copied whole, or summed keeping the accumulated multiplier and flag.
    ([assistant(0)], [assistant(0, usage=upstream_usage(2, True))],
     [piece(usage={**upstream_usage(2.0, True), "upstream_duration_ms": {}})]),
    ([assistant(0, usage=upstream_usage(1.5, False))], [assistant(0, usage=upstream_usage(2, True))],
     [piece(usage={**upstream_usage(1.5, False, completion=2, prompt=4, total=6, cost=1.0, total_cost=3.0),
                   "upstream_duration_ms": {}})]),
    ([assistant(0, usage=upstream_usage())], [assistant(0)], [piece(usage={**upstream_usage(), "upstream_duration_ms": {}})]),
]


@pytest.mark.parametrize("accumulated, later, expected", MESSAGE_RULES)
def test_message_fold(accumulated, later, expected):
    assert pieces(accumulated, later) == expected


LOGPROB = {"token": "t", "bytes": None, "logprob": -1.0, "top_logprobs": []}


def entries(n, token="t"):
    return [{**LOGPROB, "token": f"{token}{i}"} for i in range(n)]


LOGPROB_RULES = [
    ({"content": entries(3, "a")}, {"content": entries(2, "b")}, {"content": entries(3, "a") + entries(2, "b"), "refusal": None}),
    (None, {"content": entries(2)}, {"content": entries(2), "refusal": None}),
    ({"content": None}, {"content": entries(2)}, {"content": entries(2), "refusal": None}),
    ({"content": entries(2)}, {"content": None}, {"content": entries(2), "refusal": None}),
    ({"content": entries(2)}, None, {"content": entries(2), "refusal": None}),
    ({}, {"content": []}, {"content": [], "refusal": None}),
    ({"refusal": entries(1, "r")}, {"content": entries(1), "refusal": entries(1, "s")},
     {"content": entries(1), "refusal": entries(1, "r") + entries(1, "s")}),
]


@pytest.mark.parametrize("accumulated, later, expected", LOGPROB_RULES)
def test_logprobs_fold(accumulated, later, expected):
    [message] = pieces([assistant(0, logprobs=accumulated)], [assistant(0, logprobs=later)])
    assert message["logprobs"] == expected


def test_long_lists_keep_the_first_match():
    # Enough messages and deltas that positions are looked up in a table.
    fillers = [tool(100 + i) for i in range(20)]
    accumulated = [tool(5), text("a", 5), *fillers, deltas(*[delta(i % 7) for i in range(20)])]
    later = [text("x", 5), text("p", 30), *[tool(100 + i, content="late") for i in range(20)], text("q", 30),
             deltas(delta(3, function={"arguments": "!"}), delta(50), delta(50, id="z"))]
    result = pieces(accumulated, later)
    assert result[:2] == [tool(5), piece(index=5, content="a")]
    assert result[2:22] == fillers
    calls = result[22]["tool_calls"]
    assert calls[3] == delta(3, function={"arguments": "!"}) and calls[10] == delta(3)
    assert calls[20:] == [delta(50, id="z")]
    assert result[23:] == [piece(index=30, content="pq")]


def test_arguments_are_left_unchanged():
    a = chunk(messages=[text("A")], usage=usage())
    b = chunk(messages=[text("B"), tool(1)], usage=usage())
    before = copy.deepcopy((a, b))
    result = _native.agent_completion_chunk_merged(a, b)
    assert (a, b) == before and result is not a
    assert _native.agent_completion_chunk_merged(a, a)["messages"] == [piece(content="AA")]
