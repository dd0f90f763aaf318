"""validate_swarm: weights, member resolution (inline and through remote_agents),
fallback rules, merging by full ID, ordering, the swarm ID checked against an
independent hash of its input, and the exact texts of swarms that fail."""
import pytest

from helpers import SANITIZED, Err, id_of, in_capped_process
from kestrune_sdk import _native

TOTAL = "`swarm.agents` must contain between 1 and 128 total LLMs"
POSITIVE = "weights must have at least one positive value"
UNION = "data did not match any variant of untagged enum SwarmBase"


def swarm_id(members):
    """Each (full ID, count) in full-ID order: the ID's bytes, then the count in 8 little-endian bytes."""
    return id_of(b"".join(f.encode() + c.to_bytes(8, "little") for f, c in sorted(members)))


def agent_id(definition):
    return _native.validate_agent(definition)["id"]


A = {"upstream": "openrouter", "model": "openai/gpt-4o"}
B = {"upstream": "mock", "output_mode": "instruction"}
C = {"upstream": "codex_sdk", "model": "gpt-5", "output_mode": "instruction"}
MOCK_PATH = {"remote": "mock", "name": "helper"}
GITHUB_PATH = {"remote": "github", "owner": "acme", "repository": "agents", "commit": "abc123"}
REMOTE_AGENTS = {
    "mock/helper": ({"description": "A helper.", **C}, MOCK_PATH),
    "github/acme/agents/abc123": ({"description": "", **B, "fallbacks": [A]}, GITHUB_PATH),
}


def validate(swarm, remote_agents=None):
    return _native.validate_swarm(swarm, remote_agents)


def test_members_merge_sort_and_hash_by_full_id():
    swarm = {"agents": [{**A, "count": 2}, {**B, "fallbacks": [A]}, {**A}, {"count": 0, **C}]}
    out = validate(swarm)
    a, b = agent_id(A), agent_id(B)
    expected = sorted([(a, 3), (b + a, 1)])
    assert [(m["id"] + "".join(f["id"] for f in m.get("fallbacks", [])), m["count"]) for m in out["agents"]] == expected
    assert out["id"] == swarm_id(expected)
    assert list(out) == ["id", "agents", "weights"]
    assert out["weights"] == [{"weight": 1.0}, {"weight": 1.0}]


def test_pinned_swarm_ids():
    # Each also follows from swarm_id() over the agents' IDs, as the test above checks.
    assert validate({"agents": [A, {**B, "count": 2}]})["id"] == "47L4hu68DRI6Y7OduD8AuH"
    assert validate({"agents": [{**A, "fallbacks": [B, C]}]})["id"] == "1CyG2l1Lu26YmXDZN05YPE"
    assert validate({"description": "x", "agents": [MOCK_PATH, C]}, REMOTE_AGENTS)["id"] == "6vu2vZNAVAYsflSmKiO0Jg"
    assert swarm_id([(agent_id(A), 1), (agent_id(B), 2)]) == "47L4hu68DRI6Y7OduD8AuH"


def test_the_swarm_id_ignores_order_splitting_weights_and_descriptions():
    once = validate({"agents": [{**A, "count": 3}, B]})
    split = validate({"agents": [B, A, {**A, "count": 2}], "weights": [0.1, 0.2, 0.3]})
    described = validate({"description": "voters", "agents": [{**A, "count": 3}, {**B, "description": "x"}]})
    assert once["id"] == split["id"] == described["id"]
    assert list(described) == ["description", "id", "agents", "weights"]


def test_merged_weights_are_the_count_weighted_mean():
    one_each = validate({"agents": [A, A], "weights": [0.5, 1]})
    assert [m["count"] for m in one_each["agents"]] == [2] and one_each["weights"] == [{"weight": 0.75}]
    one_three = validate({"agents": [A, {**A, "count": 3}], "weights": [0.5, 1]})
    assert one_three["weights"] == [{"weight": 0.875}]
    inverted = validate({"agents": [A, B], "weights": [{"weight": 0.5, "invert": True}, {"weight": 0.25, "invert": False}]})
    by_id = {m["id"]: w for m, w in zip(inverted["agents"], inverted["weights"])}
    assert by_id[agent_id(A)] == {"weight": 0.5, "invert": True}
    assert by_id[agent_id(B)] == {"weight": 0.25}


def test_remote_members_resolve_through_the_map_and_keep_their_description():
    out = validate({"agents": [MOCK_PATH, {**GITHUB_PATH, "count": 2}]}, REMOTE_AGENTS)
    by_id = {m["id"]: m for m in out["agents"]}
    helper = by_id[agent_id(C)]
    assert list(helper)[:3] == ["count", "description", "id"] and helper["description"] == "A helper."
    assert "remote" not in helper
    github = by_id[agent_id(B)]
    assert github["description"] == "" and [f["id"] for f in github["fallbacks"]] == [agent_id(A)]
    assert list(github)[-1] == "fallbacks"


def test_the_first_member_of_a_full_id_decides_whether_it_is_written_remote():
    inline_first = validate({"agents": [C, MOCK_PATH]}, REMOTE_AGENTS)
    assert inline_first["agents"] == [{"count": 2, **_native.validate_agent(C)}]
    remote_first = validate({"agents": [MOCK_PATH, C]}, REMOTE_AGENTS)
    assert remote_first["agents"] == [{"count": 2, **_native.validate_agent({"description": "A helper.", **C})}]


def test_a_member_with_count_zero_is_never_resolved():
    missing = {"remote": "mock", "name": "missing"}
    out = validate({"agents": [A, {**missing, "count": 0}, {**A, "model": "", "count": 0}]})
    assert [m["count"] for m in out["agents"]] == [1]


CASES = [
    ({"agents": []}, Err(POSITIVE)),
    ({"agents": [{**A, "count": 0}, {**B, "count": 0}]}, Err(TOTAL)),
    ({"agents": [A, B], "weights": [0, 0]}, Err(POSITIVE)),
    ({"agents": [A, B], "weights": [0, 1.5]}, Err("weight at index 1 must be between 0 and 1, got 1.5")),
    ({"agents": [A, B], "weights": [-0.25, 1]}, Err("weight at index 0 must be between 0 and 1, got -0.25")),
    ({"agents": [{**A, "count": 0}], "weights": [2]}, Err("weight at index 0 must be between 0 and 1, got 2")),
    ({"agents": [A, B, C], "weights": [1, 1]}, Err("weights length (2) does not match agents length (3)")),
    ({"agents": [A, B], "weights": [1, 1, 1]}, Err("weights length (3) does not match agents length (2)")),
    ({"agents": [MOCK_PATH]}, Err("remote agent reference 'mock/helper' but no agents hashmap provided")),
    ({"agents": [GITHUB_PATH]},
     Err("remote agent reference 'github/acme/agents/abc123' but no agents hashmap provided")),
    ({"agents": [{**A, "count": 128}]}, None),
    ({"agents": [{**A, "count": 100}, {**B, "count": 29}]}, Err(TOTAL)),
    ({"agents": [{**A, "count": 2**64 - 1}, {**A, "count": 2}]}, Err(TOTAL)),
    ({"agents": [{**A, "count": 2**64 - 1}, {**B, "count": 2}]}, Err(TOTAL)),
    # A long list of one member still meets every rule in its order.
    ({"agents": [A] * 128}, None),
    ({"agents": [A] * 129}, Err(TOTAL)),
    ({"agents": [A] * 200 + [{**A, "model": ""}]}, Err("`model` string cannot be empty")),
    ({"agents": [A, B] * 100 + [{**B, "fallbacks": [B]}]},
     Err("Agent cannot have identical primary and fallback IDs: " + agent_id(B))),
    ({"agents": [A] * 200, "weights": [1] * 199 + [2]}, Err("weight at index 199 must be between 0 and 1, got 2")),
    ({"agents": [A] * 200, "weights": [{"weight": 1}] * 199 + [{"weight": 1, "invert": True}]},
     Err("conflicting invert flags for merged agent with full_id: " + agent_id(A))),
    ({"agents": [{**A, "model": ""}]}, Err("`model` string cannot be empty")),
    ({"agents": [{**A, "fallbacks": [B, {**C, "model": ""}]}]}, Err("`model` string cannot be empty")),
    ({"agents": [{**A, "fallbacks": [B, A]}]},
     Err("Agent cannot have identical primary and fallback IDs: " + agent_id(A))),
    ({"agents": [{**A, "fallbacks": [B, C, B]}]}, Err("Agent cannot have duplicate fallback IDs: " + agent_id(B))),
    ({"agents": [A, {**A, "count": 2}], "weights": [{"weight": 1, "invert": True}, {"weight": 1}]},
     Err("conflicting invert flags for merged agent with full_id: " + agent_id(A))),
    # Reading errors inside the swarm all surface as the union's text.
    ({"agents": [{"upstream": "nobody"}]}, Err(UNION)),
    ({"agents": [{**A, "count": -1}]}, Err(UNION)),
    ({"agents": [{**A, "count": 1.0}]}, Err(UNION)),
    # Beyond 64 bits the value cannot even be buffered for the union.
    ({"agents": [{**A, "count": 2**64}]},
     Err("invalid type: integer `18446744073709551616` as u128, expected any value")),
    ({"agents": [A], "weights": ["0.5"]}, Err(UNION)),
    ({"agents": [A], "weights": [1, {"weight": 1}]}, Err(UNION)),
    ({"agents": [{"remote": "mock"}]}, Err(UNION)),
    ({"agents": A}, Err(UNION)),
    ({"weights": [1]}, Err(UNION)),
    ([A], Err(UNION)),
    (None, Err(UNION)),
]


@pytest.mark.parametrize("swarm,expected", CASES)
def test_swarms_that_fail_or_pass_by_rule(swarm, expected):
    if expected is None:
        assert validate(swarm)["agents"][0]["count"] == 128
        return
    with pytest.raises(ValueError) as info:
        validate(swarm)
    assert info.value.args == (str(expected),)


def test_errors_come_in_order_of_precedence():
    # Weights before members; members in list order; fallback rules before merging.
    assert_error({"agents": [{**A, "model": ""}], "weights": [0]}, POSITIVE)
    assert_error({"agents": [MOCK_PATH, {**A, "model": ""}]}, "remote agent 'mock/helper' not found in agents hashmap",
                 {})
    assert_error({"agents": [{**A, "count": 200}, {**A, "fallbacks": [A]}]},
                 "Agent cannot have identical primary and fallback IDs: " + agent_id(A))


def assert_error(swarm, text, remote_agents=None):
    with pytest.raises(ValueError) as info:
        validate(swarm, remote_agents)
    assert info.value.args == (text,)


REMOTE_AGENT_CASES = [
    ({"mock/helper": ({**C}, MOCK_PATH)}, "missing field `description`"),
    ({"mock/helper": ({"upstream": "nobody"}, MOCK_PATH)}, "missing field `description`"),
    ({"mock/helper": ({"description": "d", "upstream": "nobody"}, MOCK_PATH)},
     "data did not match any variant of untagged enum InlineAgentBase"),
    ({"mock/helper": ({"description": "d", **C}, {"remote": "mock"})}, "missing field `name`"),
]


@pytest.mark.parametrize("remote_agents,text", REMOTE_AGENT_CASES)
def test_remote_agents_that_do_not_read(remote_agents, text):
    assert_error({"agents": [A]}, text, remote_agents)


def test_remote_agents_must_be_pairs():
    for value in [({"description": "d", **C},), ({"description": "d", **C}, MOCK_PATH, MOCK_PATH), "xy"]:
        with pytest.raises(ValueError):
            validate({"agents": [A]}, {"mock/helper": value})


def test_remote_agents_keyword_and_none():
    assert _native.validate_swarm(swarm={"agents": [A]}, remote_agents=None) == validate({"agents": [A]})
    assert _native.validate_swarm({"agents": [MOCK_PATH]}, remote_agents=REMOTE_AGENTS)["agents"][0]["count"] == 1


@pytest.mark.parametrize("members", [
    [{**A, "temperature": 0.0}, {**A, "temperature": -0.0}],
    [{**A, "temperature": -0.0}, B, {**A, "temperature": 0.0}, {**A, "temperature": -0.0}],
])
def test_members_that_compare_equal_but_differ_resolve_each_as_itself(members):
    counts = {}
    for member in members:
        counts[agent_id(member)] = counts.get(agent_id(member), 0) + 1
    assert {m["id"]: m["count"] for m in validate({"agents": members})["agents"]} == counts


def test_millions_of_members_are_refused_by_the_count_rule_without_memory_per_member():
    # The sanitized build runs uncapped, where the size proves nothing and costs
    # minutes: a thousand repeats take the same paths there.
    repeats = 1_000 if SANITIZED else 1_000_000
    code = (
        "from kestrune_sdk import _native\n"
        "try:\n"
        "    _native.validate_swarm({'agents': [%r, %r] * %d})\n"
        "except ValueError as e:\n"
        "    print(e)\n" % (B, C, repeats)
    )
    assert in_capped_process(code, memory=512 << 20).strip() == TOTAL


def test_deeply_nested_swarm_fails_without_crashing():
    deep = {}
    for _ in range(100000):
        deep = {"agents": [deep]}
    with pytest.raises(ValueError):
        validate(deep)
