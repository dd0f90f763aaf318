"""Remote paths read from Python values and written back, through the test
module's round-trip functions."""
import types

import pytest

import _conversion_testing as t
from helpers import Err, check

GITHUB = {"remote": "github", "owner": "team", "repository": "agents", "commit": "5f3e2a1"}

CASES = [
    (GITHUB, GITHUB),
    ({"commit": "c", "repository": "r", "owner": "o", "remote": "client"},
     {"remote": "client", "owner": "o", "repository": "r", "commit": "c"}),
    ({"remote": "mock", "name": "echo", "owner": "team"}, {"remote": "mock", "name": "echo"}),
    (types.MappingProxyType({"remote": "mock", "name": "echo"}), {"remote": "mock", "name": "echo"}),
    ({"remote": "mock", "name": b"echo"}, {"remote": "mock", "name": "echo"}),
    (("mock", "echo"), {"remote": "mock", "name": "echo"}),
    ({"remote": "github", "owner": "", "repository": "", "commit": ""},
     {"remote": "github", "owner": "", "repository": "", "commit": ""}),
    ({"remote": "GitHub"}, Err("unknown variant `GitHub`, expected one of `github`, `client`, `mock`")),
    ({"owner": "team", "repository": "agents", "commit": "5f3e2a1"}, Err("missing field `remote`")),
    ({"remote": "github", "commit": "c"}, Err("missing field `owner`")),
    ({"remote": 2, "name": "echo"}, Err("dict keys must have type str")),
    ({"remote": "mock", "name": 5}, Err("invalid type: integer `5`, expected a string")),
    (5, Err("invalid type: integer `5`, expected internally tagged enum RemotePath")),
    (["mock"], Err("invalid length 0, expected struct variant RemotePath::Mock with 1 element")),
    (["mock", "a", "b"], Err("invalid length 2, expected 1 element in sequence")),
]


@pytest.mark.parametrize("value, expected", CASES)
def test_remote_path(value, expected):
    check(t.remote_path, value, expected)


def test_compact_json_keeps_tag_first():
    assert t.json_remote_path(dict(reversed(list(GITHUB.items())))) == (
        '{"remote":"github","owner":"team","repository":"agents","commit":"5f3e2a1"}')
    assert t.json_remote_path({"name": "echo", "remote": "mock"}) == '{"remote":"mock","name":"echo"}'


@pytest.mark.parametrize("value, expected", [
    (None, None),
    ({"remote": "mock", "name": "x"}, {"remote": "mock", "name": "x"}),
    ({"remote": "mock"}, Err("missing field `name`")),
])
def test_optional_remote_path(value, expected):
    check(t.optional_remote_path, value, expected)
