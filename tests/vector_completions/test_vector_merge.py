"""Folding a later vector completion chunk into an accumulated one: one row per
rule of the fold, the first-match rule on lists long enough to be indexed, sums
that overflow, and arguments left untouched."""
import pytest

from helpers import Err, assistant, check, entry, usage, vchunk, vote
from kestrune_sdk import _native

merged = _native.vector_completion_chunk_merged
AGENT = _native.validate_agent({"upstream": "mock", "output_mode": "instruction"})
OTHER_AGENT = _native.validate_agent({"upstream": "mock", "output_mode": "json_schema"})


def text(index, content):
    return assistant(index, content=content)


def written(value):
    return _native.vector_completion_chunk_normalized(value)


MERGES = [
    # Entries: a new index is appended after every existing entry, never sorted.
    (vchunk(completions=[entry(5)]), vchunk(completions=[entry(1)]), vchunk(completions=[entry(5), entry(1)])),
    # A matched entry folds its agent completion chunk: messages by their own index.
    (vchunk(completions=[entry(0, messages=[text(0, "A")])]), vchunk(completions=[entry(0, messages=[text(0, "B")])]),
     vchunk(completions=[entry(0, messages=[text(0, "AB")])])),
    # Two later entries with one new index: the first is appended, the second folds into it.
    (vchunk(), vchunk(completions=[entry(3, messages=[text(0, "A")]), entry(3, messages=[text(0, "B")])]),
     vchunk(completions=[entry(3, messages=[text(0, "AB")])])),
    # Accumulated entries sharing an index: only the first is ever folded into.
    (vchunk(completions=[entry(2, continuation="a"), entry(2, continuation="b")]),
     vchunk(completions=[entry(2, continuation="c")]),
     vchunk(completions=[entry(2, continuation="c"), entry(2, continuation="b")])),
    # The later entry's identity fields are ignored, as the agent completion fold says.
    (vchunk(completions=[entry(0)]), vchunk(completions=[entry(0, id="x", created=1, agent_id="y")]),
     vchunk(completions=[entry(0)])),
    # agent_inline and request_choice_keys keep the first present value.
    (vchunk(completions=[entry(0, agent_inline=AGENT)]), vchunk(completions=[entry(0, agent_inline=OTHER_AGENT)]),
     vchunk(completions=[entry(0, agent_inline=AGENT)])),
    (vchunk(completions=[entry(0)]), vchunk(completions=[entry(0, agent_inline=OTHER_AGENT)]),
     vchunk(completions=[entry(0, agent_inline=OTHER_AGENT)])),
    (vchunk(completions=[entry(0)]), vchunk(completions=[entry(0, request_choice_keys=[])]),
     vchunk(completions=[entry(0, request_choice_keys=[])])),
    (vchunk(completions=[entry(0, request_choice_keys=[])]), vchunk(completions=[entry(0, request_choice_keys=["k"])]),
     vchunk(completions=[entry(0, request_choice_keys=[])])),
    (vchunk(completions=[entry(0, request_choice_keys=["a"])]), vchunk(completions=[entry(0)]),
     vchunk(completions=[entry(0, request_choice_keys=["a"])])),
    # Votes are appended as they come, duplicates kept.
    (vchunk(votes=[vote(agent_id="1")]), vchunk(votes=[vote(agent_id="2"), vote(agent_id="1")]),
     vchunk(votes=[vote(agent_id="1"), vote(agent_id="2"), vote(agent_id="1")])),
    # Scores and weights are replaced whole, even by empty lists.
    (vchunk(scores=[1, 2], weights=[3]), vchunk(), vchunk()),
    (vchunk(scores=[1], weights=[3]), vchunk(scores=[0.5, 0.25, 4], weights=[0.1, 0.2]),
     vchunk(scores=[0.5, 0.25, 4], weights=[0.1, 0.2])),
    # Usage: taken over, summed, kept, or left absent.
    (vchunk(), vchunk(usage=usage()), vchunk(usage=usage())),
    (vchunk(usage=usage()), vchunk(usage=usage(2, 3, 4, 0.25, 1.0, upstream_duration_ms={"script": 6})),
     vchunk(usage=usage(3, 5, 7, 0.75, 2.5, upstream_duration_ms={"script": 6}))),
    (vchunk(usage=usage()), vchunk(), vchunk(usage=usage())),
    (vchunk(), vchunk(), vchunk()),
    # The later chunk's id, created, swarm and object are ignored.
    (vchunk(), vchunk(id="other", created=1, swarm="t", object={"vector.completion.chunk": None}), vchunk()),
    # Sums that leave their range fail the whole call.
    (vchunk(usage=usage(total=2**64 - 1)), vchunk(usage=usage(total=1)), Err("Addition overflowed")),
    (vchunk(usage=usage(cost=7e28)), vchunk(usage=usage(cost=7e28)), Err("Addition overflowed")),
    (vchunk(completions=[entry(1, usage=usage(prompt=2**64 - 1))]),
     vchunk(completions=[entry(1, usage=usage(prompt=1))]), Err("Addition overflowed")),
]


@pytest.mark.parametrize("a, b, expected", MERGES)
def test_merge(a, b, expected):
    check(lambda pair: merged(*pair), (a, b), expected if isinstance(expected, Err) else written(expected))


def test_merging_into_itself_doubles_votes_and_usage():
    value = vchunk(completions=[entry(4, messages=[text(0, "A")], usage=usage())], votes=[vote()],
                   scores=[1], usage=usage())
    assert merged(value, value) == written(vchunk(
        completions=[entry(4, messages=[text(0, "AA")], usage=usage(2, 4, 6, 1.0, 3.0))], votes=[vote(), vote()],
        scores=[1], usage=usage(2, 4, 6, 1.0, 3.0)))


def first_match_model(accumulated, later):
    """Which later entries end up in which place, by a plain scan."""
    places = [[index, [tag]] for index, tag in accumulated]
    for index, tag in later:
        for place in places:
            if place[0] == index:
                place[1].append(tag)
                break
        else:
            places.append([index, [tag]])
    return [(index, tags[-1]) for index, tags in places]


@pytest.mark.parametrize("accumulated_indexes, later_indexes", [
    ([0, 1, 2], [2, 9, 9, 0]),
    ([5, 3, 5] + list(range(10, 30)), [5, 40, 3, 40, 41, 5, 0] + list(range(29, 5, -1)) + [40]),
    (list(range(100)) * 2, [99, 100, 100, 0] * 3),
])
def test_first_match_holds_for_long_lists(accumulated_indexes, later_indexes):
    # Each entry's continuation names it; a folded entry takes the later one's.
    accumulated = [(index, f"a{i}") for i, index in enumerate(accumulated_indexes)]
    later = [(index, f"b{i}") for i, index in enumerate(later_indexes)]
    out = merged(vchunk(completions=[entry(i, continuation=tag) for i, tag in accumulated]),
                 vchunk(completions=[entry(i, continuation=tag) for i, tag in later]))
    assert [(e["index"], e["continuation"]) for e in out["completions"]] == first_match_model(accumulated, later)


def test_arguments_are_left_unchanged_and_result_is_new():
    a = vchunk(completions=[entry(0, request_choice_keys=None)], votes=[vote()], usage=usage())
    b = vchunk(completions=[entry(0, agent_inline=AGENT), entry(1)], votes=[vote()], usage=usage())
    before = (repr(a), repr(b))
    out = merged(a, b)
    assert (repr(a), repr(b)) == before
    assert out is not a and out["completions"][0]["agent_inline"] is not b["completions"][0]["agent_inline"]


def test_a_bad_later_chunk_is_reported_after_the_accumulated_one():
    check(lambda pair: merged(*pair), (vchunk(id=None), vchunk(swarm=None)),
          Err("unexpected type: 'None' is not an instance of 'str'"))
    check(lambda pair: merged(*pair), (vchunk(), vchunk(object="x")),
          Err("unknown variant `x`, expected `vector.completion.chunk`"))
