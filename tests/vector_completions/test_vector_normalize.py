"""Test normalisation of unary vector completions: blanking, the stable order of
votes and of per-agent completions by the bytes of their normalised agent
completion's compact JSON, renumbering with the votes' references remapped,
and idempotence."""
import base64
import json

import pytest

from helpers import unary_entry, usage, vote, vunary
from kestrune_sdk import _native

normalize = _native.normalize_vector_completion_for_tests
AGENT = _native.validate_agent({"upstream": "mock", "output_mode": "instruction"})


def token(hierarchy):
    record = {"upstream": "claude_agent_sdk", "agent_instance_hierarchy": hierarchy, "session_id": "s"}
    return base64.b64encode(json.dumps(record, separators=(",", ":")).encode()).decode()


TOKEN, BLANK_TOKEN = token("h/1"), token("")


def by(agent_id, index, **fields):
    """A per-agent completion told apart by agent_id."""
    return unary_entry(index, agent_id=agent_id, **fields)


def agents_and_indexes(out):
    return [(c["agent_id"], c["index"]) for c in out["completions"]]


def completion_indexes(out):
    return [v.get("completion_index") for v in out["votes"]]


def test_blanks_ids_times_costs_and_durations():
    value = vunary(id="v", created=5, usage=usage(
        cost_details={"upstream_inference_cost": 1, "upstream_upstream_inference_cost": 2},
        upstream_duration_ms={"openrouter": 3, "script": 4},
        completion_tokens_details={"reasoning_tokens": 7}, prompt_tokens_details={"cached_tokens": 8}),
        completions=[unary_entry(4, agent_inline=AGENT, request_choice_keys=["k"], id="i", created=6,
                                 agent_instance_hierarchy="h", continuation=TOKEN, usage=usage(cost=9))],
        scores=[2, 1], weights=[0.5])
    out = normalize(value)
    assert (out["id"], out["created"], out["scores"], out["weights"], out["swarm"]) == ("", 0, [2.0, 1.0], [0.5], "s")
    assert out["usage"] == {"completion_tokens": 1, "prompt_tokens": 2, "total_tokens": 3,
                            "completion_tokens_details": {"reasoning_tokens": 7},
                            "prompt_tokens_details": {"cached_tokens": 8}, "cost": 0.0, "total_cost": 0.0,
                            "upstream_duration_ms": {}}
    entry = out["completions"][0]
    assert (entry["index"], entry["agent_inline"], entry["request_choice_keys"]) == (0, AGENT, ["k"])
    assert (entry["id"], entry["agent_instance_hierarchy"], entry["created"], entry["continuation"]) == (
        "", "", 0, BLANK_TOKEN)
    assert (entry["usage"]["cost"], entry["usage"]["prompt_tokens"]) == (0.0, 2)


ORDERS = [
    # Completions by agent_id (the first place their keys can differ), renumbered; votes follow.
    ([by("b", 0), by("a", 1)], [vote(completion_index=0), vote(completion_index=1)],
     [("a", 0), ("b", 1)], [1, 0]),
    # Bytes of the JSON text, not of the raw field: "\x1f" is written \u001f, which sorts after "A";
    # uppercase sorts before lowercase, and a non-ASCII byte after both.
    ([by("\x1f", 0), by("é", 1), by("a", 2), by("A", 3)], [], [("A", 0), ("\x1f", 1), ("a", 2), ("é", 3)], []),
    # What normalisation blanks does not order: equal keys keep their order whatever
    # index, agent or choice keys they carry.
    ([by("a", 9, id="z", created=1), by("a", 3, agent_inline=AGENT, request_choice_keys=["k"], id="y")],
     [vote(completion_index=3), vote(completion_index=9)], [("a", 0), ("a", 1)], [1, 0]),
    # One old index held twice: both renumbered, votes take the later one's position.
    ([by("c", 5), by("a", 5), by("b", 6)], [vote(completion_index=5), vote(completion_index=6)],
     [("a", 0), ("b", 1), ("c", 2)], [2, 1]),
    # A reference to no completion keeps its value, even one that is now some completion's index.
    ([by("b", 7), by("a", 8)], [vote(completion_index=1), vote(completion_index=8), vote()],
     [("a", 0), ("b", 1)], [1, 0, None]),
    # One completion: renumbered to 0, only votes naming its old index follow.
    ([by("a", 4)], [vote(completion_index=4), vote(completion_index=0), vote(completion_index=5)],
     [("a", 0)], [0, 0, 5]),
    # No completions: votes keep their references.
    ([], [vote(completion_index=4), vote()], [], [4, None]),
]


@pytest.mark.parametrize("completions, votes, expected_completions, expected_votes", ORDERS)
def test_orders_and_renumbers(completions, votes, expected_completions, expected_votes):
    out = normalize(vunary(completions=completions, votes=votes))
    assert agents_and_indexes(out) == expected_completions
    assert completion_indexes(out) == expected_votes


def test_votes_sort_stably_by_flat_swarm_index_before_renumbering():
    votes = [vote(flat_swarm_index=f, agent_id=name, completion_index=c)
             for f, name, c in [(3, "p", 1), (1, "q", 0), (3, "r", 0), (0, "s", None), (1, "t", 1)]]
    out = normalize(vunary(completions=[by("b", 0), by("a", 1)], votes=votes))
    assert [(v["flat_swarm_index"], v["agent_id"], v.get("completion_index")) for v in out["votes"]] == [
        (0, "s", None), (1, "q", 1), (1, "t", 0), (3, "p", 0), (3, "r", 1)]


def test_messages_take_part_in_the_order():
    first = by("a", 0, messages=[{"role": "tool", "index": 1, "content": "x", "tool_call_id": "t"}])
    second = by("a", 1, messages=[])
    out = normalize(vunary(completions=[first, second]))
    assert [c["messages"] for c in out["completions"]] == [[], first["messages"]]


def test_normalising_twice_equals_once():
    value = vunary(completions=[by("b", 5, continuation=TOKEN), by("a", 5), by("c", 2, continuation="not a token")],
                   votes=[vote(flat_swarm_index=2, completion_index=5), vote(flat_swarm_index=1, completion_index=2),
                          vote(completion_index=40)])
    once = normalize(value)
    assert normalize(once) == once
    assert [c["index"] for c in once["completions"]] == [0, 1, 2]
