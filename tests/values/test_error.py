"""Response errors read from Python values and written back, through the test
module's round-trip functions."""
import pytest

import _conversion_testing as t
from helpers import Err, check

class Index:
    def __index__(self):
        return 503


CASES = [
    ({"code": 500, "message": "boom"}, {"code": 500, "message": "boom"}),
    ({"message": "not found", "code": 404}, {"code": 404, "message": "not found"}),
    ({"code": 1, "message": {"z": [1, {"b": None, "a": 2.5}], "a": True}, "other": object()},
     {"code": 1, "message": {"z": [1, {"b": None, "a": 2.5}], "a": True}}),
    ({"code": 65535, "message": None}, {"code": 65535, "message": None}),
    ({"code": True, "message": "m"}, {"code": 1, "message": "m"}),
    ({"code": Index(), "message": "m"}, {"code": 503, "message": "m"}),
    ({"code": 1, "message": ("a", 2)}, {"code": 1, "message": ["a", 2]}),
    ({"code": 1}, Err("missing field `message`")),
    ({}, Err("missing field `code`")),
    ({"code": 65536, "message": "m"}, Err("OverflowError: out of range integral type conversion attempted")),
    ({"code": -1, "message": "m"}, Err("OverflowError: out of range integral type conversion attempted")),
    ({"code": 1.5, "message": "m"}, Err("TypeError: 'float' object cannot be interpreted as an integer")),
    ({"code": "1", "message": "m"}, Err("TypeError: 'str' object cannot be interpreted as an integer")),
    ([7, "x"], Err("unexpected type: 'list' object is not an instance of 'Mapping'")),
    ({"code": 1, "message": {1: "x"}}, Err("invalid type: integer `1`, expected a string")),
]


@pytest.mark.parametrize("value, expected", CASES)
def test_response_error(value, expected):
    check(t.response_error, value, expected)


def test_compact_json():
    assert t.json_response_error({"message": "not found", "code": 404}) == '{"code":404,"message":"not found"}'
