"""A folded vector completion chunk turned into the unary vector completion: the
defaults for absent values, every vote and index carried over unchanged; and
the unary record read back, with its own required keys and tag."""
import pytest

from helpers import (ZERO_UPSTREAM_USAGE, ZERO_USAGE, Err, assistant, check, delta, entry, unary,
                      unary_entry, usage, vchunk, vote, vunary)
from kestrune_sdk import _native

to_unary = _native.vector_completion_chunk_to_unary
AGENT = _native.validate_agent({"upstream": "mock", "output_mode": "instruction"})
WRITTEN_USAGE = {**usage(), "upstream_duration_ms": {}}


def written_unary_entry(index=0, **fields):
    """A per-agent unary entry as written: error and continuation None unless given."""
    return {**unary_entry(index, usage=WRITTEN_USAGE), "error": None, "continuation": None, **fields}


CONVERSIONS = [
    (vchunk(),
     {"id": "v1", "completions": [], "votes": [], "scores": [], "weights": [], "created": 9, "swarm": "s",
      "object": "vector.completion", "usage": ZERO_USAGE}),
    (vchunk(usage=usage(cost_details={"upstream_inference_cost": 1, "upstream_upstream_inference_cost": 2})),
     {**vunary(), "usage": {**WRITTEN_USAGE, "cost_details": {"upstream_inference_cost": 1.0,
                                                              "upstream_upstream_inference_cost": 2.0}}}),
    (vchunk(completions=[entry(3, usage=usage())]), vunary(usage=ZERO_USAGE, completions=[written_unary_entry(3)])),
    (vchunk(completions=[entry(3, request_choice_keys=["b", "a"], agent_inline=AGENT, usage=usage())]),
     vunary(usage=ZERO_USAGE,
            completions=[written_unary_entry(3, request_choice_keys=["b", "a"], agent_inline=AGENT)])),
    (vchunk(completions=[entry(1, agent_inline=None, error={"code": 4, "message": "m"}, continuation="t",
                               messages_queued=True)]),
     vunary(usage=ZERO_USAGE, completions=[{**written_unary_entry(1, usage=ZERO_USAGE),
                                            "error": {"code": 4, "message": "m"}, "continuation": "t",
                                            "messages_queued": True}])),
    # The embedded assistant chunks become unary messages by the agent completion conversion.
    (vchunk(completions=[entry(0, messages=[assistant(0, tool_calls=[delta(0)])])]),
     vunary(usage=ZERO_USAGE, completions=[written_unary_entry(
         0, usage=ZERO_USAGE, messages=[{**assistant(0), "tool_calls": [
             {"id": "", "type": "function", "function": {"name": "", "arguments": ""}}],
             "content": None, "refusal": None, "finish_reason": "error", "logprobs": None,
             "usage": ZERO_UPSTREAM_USAGE}])])),
    # Votes, indexes, scores and weights come over unchanged, whether they agree or not.
    (vchunk(completions=[entry(7), entry(7)], votes=[vote(completion_index=7), vote(completion_index=99), vote()],
            scores=[0.5], weights=[1, 2, 3]),
     vunary(usage=ZERO_USAGE, completions=[written_unary_entry(7, usage=ZERO_USAGE)] * 2,
            votes=[vote(completion_index=7), vote(completion_index=99), vote()], scores=[0.5],
            weights=[1.0, 2.0, 3.0])),
    (vchunk(object="vector.completion"),
     Err("unknown variant `vector.completion`, expected `vector.completion.chunk`")),
]


@pytest.mark.parametrize("value, expected", CONVERSIONS)
def test_chunk_to_unary(value, expected):
    check(to_unary, value, expected)


def test_unary_keys_in_order_with_absent_agent_left_out():
    out = to_unary(vchunk(completions=[entry(0), entry(1, agent_inline=AGENT)]))
    assert list(out) == ["id", "completions", "votes", "scores", "weights", "created", "swarm", "object", "usage"]
    assert list(out["usage"]) == list(ZERO_USAGE)
    assert list(out["completions"][0]) == [
        "index", "request_choice_keys", "id", "agent_instance_hierarchy", "agent_id", "agent_full_id", "created",
        "messages", "object", "usage", "upstream", "error", "continuation"]
    assert list(out["completions"][1])[:3] == ["index", "agent_inline", "request_choice_keys"]


# Reading the unary record (through the test normalisation, which reads it first).
UNARY_READS = [
    ({k: v for k, v in vunary().items() if k != "usage"}, Err("missing field `usage`")),
    (vunary(usage=None), Err("unexpected type: 'None' is not an instance of 'Mapping'")),
    (vunary(completions=[{k: v for k, v in unary_entry().items() if k != "request_choice_keys"}]),
     Err("missing field `request_choice_keys`")),
    # Read, like the rest of the entry, from its buffered copy.
    (vunary(completions=[{**unary_entry(), "request_choice_keys": None}]),
     Err("invalid type: unit value, expected a sequence")),
    (vunary(completions=[{k: v for k, v in unary_entry().items() if k != "usage"}]), Err("missing field `usage`")),
    (vunary(completions=[unary_entry(object="agent.completion.chunk")]),
     Err("unknown variant `agent.completion.chunk`, expected `agent.completion`")),
    (vunary(completions=["x"]), Err('invalid type: string "x", expected struct AgentCompletion')),
    (vunary(object="vector.completion.chunk"),
     Err("unknown variant `vector.completion.chunk`, expected `vector.completion`")),
    (vunary(completions=[{**unary_entry(), "agent_inline": None, "extra": 1}], extra=object()),
     vunary(id="", created=0, usage={**WRITTEN_USAGE, "cost": 0.0, "total_cost": 0.0},
            completions=[{**written_unary_entry(usage={**WRITTEN_USAGE, "cost": 0.0, "total_cost": 0.0}),
                          "id": "", "agent_instance_hierarchy": "", "created": 0}])),
]


@pytest.mark.parametrize("value, expected", UNARY_READS)
def test_unary_read(value, expected):
    check(_native.normalize_vector_completion_for_tests, value, expected)


def test_a_converted_record_reads_back_as_unary():
    folded = vchunk(completions=[entry(2, messages=[assistant(0, content="x")], agent_inline=AGENT)],
                    votes=[vote(completion_index=2)], scores=[0.25], usage=usage())
    normalized = _native.normalize_vector_completion_for_tests(to_unary(folded))
    assert normalized["completions"][0]["index"] == 0 and normalized["votes"][0]["completion_index"] == 0
    assert normalized["completions"][0]["agent_inline"] == AGENT
