"""Task profiles read as the profile of a profile computation chunk and written
back: each task profile is the first form that reads (a remote path, an inline
tasks profile, a swarm, or else a placeholder that drops its content), the
two-element list form, nesting, and the errors that reach the caller only from
the top-level profile."""
import pytest

from helpers import GITHUB, Err, check, pchunk
from kestrune_sdk import _native

normalized = _native.function_profile_computation_chunk_normalized
SWARM = {"agents": [{"count": 2, "upstream": "mock", "output_mode": "instruction"}], "weights": [1.0]}
TASK_PROFILE_UNION = Err("data did not match any variant of untagged enum TaskProfile")


def profile_of(value):
    return normalized(pchunk(profile=value))["profile"]


def task_profile(value):
    return profile_of({"tasks": [value]})["tasks"][0]


TASK_PROFILES = [
    ({}, {}),
    ({"anything": [1, {"x": None}]}, {}),
    (GITHUB, GITHUB),
    ({**GITHUB, "tasks": []}, GITHUB),
    ({"remote": "github", "tasks": 5}, {}),
    ({"tasks": []}, {"tasks": []}),
    ({"tasks": [], "weights": None}, {"tasks": []}),
    ({"tasks": [], "agents": SWARM["agents"]}, {"tasks": []}),
    ({"tasks": [{}, GITHUB], "weights": [{"weight": 2, "invert": True}, {"weight": 1}]},
     {"tasks": [{}, GITHUB], "weights": [{"weight": 2.0, "invert": True}, {"weight": 1.0}]}),
    (SWARM, SWARM),
    ({"agents": SWARM["agents"]}, {"agents": SWARM["agents"]}),
    # Repeated members are written back one by one, in their order.
    ({"agents": SWARM["agents"] * 3 + [{"count": 1, "remote": "mock", "name": "a"}] + SWARM["agents"]},
     {"agents": SWARM["agents"] * 3 + [{"count": 1, "remote": "mock", "name": "a"}] + SWARM["agents"]}),
    ({"agents": [{"count": 1, "upstream": "nobody"}]}, {}),
    ({"tasks": 5}, {}),
    ({"tasks": [5]}, {}),
    ({"tasks": [], "weights": "x"}, {}),
    ([[], None], {"tasks": []}),
    ([[{}], [0.5]], {"tasks": [{}], "weights": [0.5]}),
    (["github", "o", "r", "c"], GITHUB),
    ([[]], TASK_PROFILE_UNION),
    ([], TASK_PROFILE_UNION),
    ("x", TASK_PROFILE_UNION),
    (None, TASK_PROFILE_UNION),
    (1, TASK_PROFILE_UNION),
]


@pytest.mark.parametrize("value, expected", TASK_PROFILES)
def test_task_profile(value, expected):
    check(task_profile, value, expected)


def test_profiles_nest():
    value = {"tasks": [{"tasks": [{"tasks": [GITHUB, {}], "weights": [1.0]}, SWARM]}, {}]}
    assert profile_of(value) == value


TOP_LEVEL = [
    ({"tasks": []}, {"tasks": []}),
    ({"weights": [1]}, Err("missing field `tasks`")),
    ({"tasks": 5}, Err("unexpected type: 'int' object is not an instance of 'Sequence'")),
    ({"tasks": [None]}, TASK_PROFILE_UNION),
    ({"tasks": [], "weights": "x"}, Err("data did not match any variant of untagged enum Weights")),
    ([[], None], Err("unexpected type: 'list' object is not an instance of 'Mapping'")),
]


@pytest.mark.parametrize("value, expected", TOP_LEVEL)
def test_top_level_profile(value, expected):
    check(profile_of, value, expected)
