"""Folding a later function execution chunk into an accumulated one: one row
per rule of the fold (tasks by index and kind, nested executions recursively,
the sticky error flag, replaced and kept fields), the first-match rule on long
task lists, sums that overflow, and arguments left untouched."""
import pytest

from helpers import GITHUB, Err, assistant, check, chunk, fchunk, ftask, usage, vtask
from kestrune_sdk import _native

merged = _native.function_execution_chunk_merged


def written(value):
    return _native.function_execution_chunk_normalized(value)


def said(text):
    """A reasoning summary whose one message holds `text`."""
    return chunk(messages=[assistant(0, content=text)])


ERROR_A, ERROR_B = {"code": 1, "message": "a"}, {"code": 2, "message": "b"}

MERGES = [
    # Tasks: a later chunk without tasks changes none; a new index is appended, never sorted.
    (fchunk(tasks=[ftask(3)]), fchunk(), fchunk(tasks=[ftask(3)])),
    (fchunk(tasks=[vtask(5)]), fchunk(tasks=[ftask(1)]), fchunk(tasks=[vtask(5), ftask(1)])),
    # Two later tasks with one new index: the first is appended, the second merges into it or is dropped.
    (fchunk(), fchunk(tasks=[vtask(2, scores=[1]), vtask(2, scores=[2])]), fchunk(tasks=[vtask(2, scores=[2])])),
    (fchunk(), fchunk(tasks=[vtask(2, scores=[1]), ftask(2)]), fchunk(tasks=[vtask(2, scores=[1])])),
    # Accumulated tasks sharing an index: only the first ever receives merges, whatever the kinds.
    (fchunk(tasks=[vtask(4, scores=[1]), vtask(4, scores=[2])]), fchunk(tasks=[vtask(4, scores=[3])]),
     fchunk(tasks=[vtask(4, scores=[3]), vtask(4, scores=[2])])),
    (fchunk(tasks=[ftask(4), vtask(4, scores=[2])]), fchunk(tasks=[vtask(4, scores=[3])]),
     fchunk(tasks=[ftask(4), vtask(4, scores=[2])])),
    (fchunk(tasks=[vtask(4)]), fchunk(tasks=[ftask(4, output={"output": 1})]), fchunk(tasks=[vtask(4)])),
    # Nested executions merge recursively and keep their own positions.
    (fchunk(tasks=[ftask(0, task_path=[0, 1], tasks=[vtask(7, scores=[1])])]),
     fchunk(tasks=[ftask(0, task_path=[9], swiss_round=3, tasks=[vtask(7, scores=[5]), vtask(8)], tasks_errors=True)]),
     fchunk(tasks=[ftask(0, task_path=[0, 1], tasks=[vtask(7, scores=[5]), vtask(8)], tasks_errors=True)])),
    # Vector completion tasks: the vector completions fold, a later error replaces, the first request lists stay.
    (fchunk(tasks=[vtask(1, votes=[], error=ERROR_A, request_choices=[])]),
     fchunk(tasks=[vtask(1, task_path=[5], error=ERROR_B, request_choices=["x"], request_messages=[])]),
     fchunk(tasks=[vtask(1, error=ERROR_B, request_choices=[], request_messages=[])])),
    (fchunk(tasks=[vtask(1, error=ERROR_A, request_messages=[{"role": "user", "content": "m1"}])]),
     fchunk(tasks=[vtask(1, request_messages=[{"role": "user", "content": "m2"}])]),
     fchunk(tasks=[vtask(1, error=ERROR_A, request_messages=[{"role": "user", "content": "m1"}])])),
    # tasks_errors sticks at true and is never set to false.
    (fchunk(), fchunk(tasks_errors=False), fchunk()),
    (fchunk(tasks_errors=False), fchunk(tasks_errors=True), fchunk(tasks_errors=True)),
    (fchunk(tasks_errors=True), fchunk(tasks_errors=False), fchunk(tasks_errors=True)),
    (fchunk(), fchunk(tasks_errors=True), fchunk(tasks_errors=True)),
    # Reasoning folds, or is taken over; a later summary error replaces.
    (fchunk(reasoning=said("A")), fchunk(reasoning={**said("B"), "error": ERROR_B}),
     fchunk(reasoning={**said("AB"), "error": ERROR_B})),
    (fchunk(reasoning={**said("A"), "error": ERROR_A}), fchunk(reasoning=said("B")),
     fchunk(reasoning={**said("AB"), "error": ERROR_A})),
    (fchunk(), fchunk(reasoning=said("B")), fchunk(reasoning=said("B"))),
    (fchunk(reasoning=said("A")), fchunk(), fchunk(reasoning=said("A"))),
    # Output and error: the later one wins, an earlier one stays.
    (fchunk(output={"output": 1}, error=ERROR_A), fchunk(output={"output": [2]}, error=ERROR_B),
     fchunk(output={"output": [2]}, error=ERROR_B)),
    (fchunk(output={"output": 1}, error=ERROR_A), fchunk(), fchunk(output={"output": 1}, error=ERROR_A)),
    # Usage: taken over, summed, kept.
    (fchunk(), fchunk(usage=usage()), fchunk(usage=usage())),
    (fchunk(usage=usage()), fchunk(usage=usage()), fchunk(usage=usage(2, 4, 6, 1.0, 3.0))),
    # Identity fields never change, even where the first chunk had none.
    (fchunk(), fchunk(id="x", created=1, function=GITHUB, profile=GITHUB, object="vector.function.execution.chunk"),
     fchunk()),
    # Sums that leave their range fail the whole call, at any depth.
    (fchunk(usage=usage(cost=7e28)), fchunk(usage=usage(cost=7e28)), Err("Addition overflowed")),
    (fchunk(tasks=[ftask(0, tasks=[vtask(1, usage=usage(total=2**64 - 1))])]),
     fchunk(tasks=[ftask(0, tasks=[vtask(1, usage=usage(total=1))])]), Err("Addition overflowed")),
    (fchunk(reasoning=chunk(usage=usage(prompt=2**64 - 1))), fchunk(reasoning=chunk(usage=usage(prompt=1))),
     Err("Addition overflowed")),
]


@pytest.mark.parametrize("a, b, expected", MERGES)
def test_merge(a, b, expected):
    check(lambda pair: merged(*pair), (a, b), expected if isinstance(expected, Err) else written(expected))


def first_match_model(accumulated, later):
    """Which later tasks end up in which place, by a plain scan; kinds are "v" or "f"."""
    places = [[index, kind, [tag]] for index, kind, tag in accumulated]
    for index, kind, tag in later:
        for place in places:
            if place[0] == index:
                if place[1] == kind:
                    place[2].append(tag)
                break
        else:
            places.append([index, kind, [tag]])
    return [(index, tags[-1]) for index, _, tags in places]


def task(index, kind, tag):
    """A task whose last merged piece is told by its error message."""
    make = vtask if kind == "v" else ftask
    return make(index, error={"code": 0, "message": tag})


@pytest.mark.parametrize("accumulated, later", [
    ([(0, "v"), (1, "f"), (2, "v")], [(2, "v"), (9, "f"), (9, "f"), (1, "v")]),
    ([(i % 7, "fv"[i % 2]) for i in range(30)], [(i % 11, "vf"[i % 3 == 0]) for i in range(40)]),
])
def test_first_match_holds_for_long_lists(accumulated, later):
    acc = [(i, k, f"a{n}") for n, (i, k) in enumerate(accumulated)]
    lat = [(i, k, f"b{n}") for n, (i, k) in enumerate(later)]
    out = merged(fchunk(tasks=[task(*t) for t in acc]), fchunk(tasks=[task(*t) for t in lat]))
    assert [(t["index"], t["error"]["message"]) for t in out["tasks"]] == first_match_model(acc, lat)


def test_arguments_are_left_unchanged_and_result_is_new():
    a = fchunk(tasks=[ftask(0, tasks=[vtask(1)])], usage=usage())
    b = fchunk(tasks=[ftask(0, tasks=[vtask(2)]), vtask(3)], reasoning=chunk(), usage=usage())
    before = (repr(a), repr(b))
    out = merged(a, b)
    assert (repr(a), repr(b)) == before
    assert out["reasoning"] is not b["reasoning"]
