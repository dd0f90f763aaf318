"""Input values read from Python objects and written back (the Python form and
the compact JSON text), through the test module's round-trip functions."""
import collections
import dataclasses
import math
import types

import pytest

import _conversion_testing as t
from helpers import Err, check

NO_VARIANT = Err("data did not match any variant of untagged enum InputValue")


@dataclasses.dataclass
class Point:
    x: int
    y: str


CASES = [
    # Python kinds: bool is never an integer, an integral float stays a float.
    (True, True),
    (1, 1),
    (1.0, 1.0),
    (2**63, 9223372036854775808.0),
    (2**64 - 1, 18446744073709551616.0),
    (-(2**63), -(2**63)),
    (2**64, Err("invalid type: integer `18446744073709551616` as u128, expected any value")),
    (-(2**63) - 1, Err("invalid type: integer `-9223372036854775809` as i128, expected any value")),
    (2**200, Err("OverflowError: int too big to convert")),
    # Bytes that are UTF-8 are text, also as keys; a bytearray never reads.
    (b"abc", "abc"),
    ({b"k": b"v"}, {"k": "v"}),
    (b"\xff", NO_VARIANT),
    (bytearray(b"a"), Err("unexpected type: 'bytearray' object is not an instance of 'bytes'")),
    # Any sequence is an array, any mapping or dataclass an object.
    ((1, "a"), [1, "a"]),
    ({"x": frozenset([3])}, {"x": [3]}),
    (types.MappingProxyType({"b": 1, "a": 2}), {"b": 1, "a": 2}),
    (collections.OrderedDict([("z", 1), ("y", [])]), {"z": 1, "y": []}),
    (Point(1, "p"), {"x": 1, "y": "p"}),
    # Content parts: a map with the kind and its payload, or a two-element list.
    ({"type": "text", "text": "hi", "extra": 1}, {"type": "text", "text": "hi"}),
    ({"text": "hi", "type": "text"}, {"type": "text", "text": "hi"}),
    (("text", "hello"), {"type": "text", "text": "hello"}),
    (["image_url", {"url": "u", "detail": "low"}], {"type": "image_url", "image_url": {"url": "u", "detail": "low"}}),
    ({"type": "image_url", "image_url": {"url": "u", "detail": {"high": {}}}},
     {"type": "image_url", "image_url": {"url": "u", "detail": "high"}}),
    ({"type": "input_audio", "input_audio": {"data": "d", "format": "wav"}},
     {"type": "input_audio", "input_audio": {"data": "d", "format": "wav"}}),
    ({"type": "file", "file": {}}, {"type": "file", "file": {}}),
    ({"type": "text"}, {"type": "text"}),
    ({"type": "object", "a": 1}, {"type": "object", "a": 1}),
    (["a", "b"], ["a", "b"]),
    # No null, no foreign keys, no foreign objects.
    (None, NO_VARIANT),
    ({"a": [1, None]}, NO_VARIANT),
    ({1: "a"}, NO_VARIANT),
    (object(), Err("unsupported type object")),
]


@pytest.mark.parametrize("value, expected", CASES)
def test_reads_and_writes_back(value, expected):
    check(t.input_value, value, expected)


def test_written_kinds_are_exact():
    written = t.input_value({"b": True, "a": [1, 1.0, "s"]})
    assert list(written) == ["b", "a"]
    assert [type(x) for x in written["a"]] == [int, float, str]
    assert type(written["b"]) is bool


@pytest.mark.parametrize("value, expected", [
    ({"n": float("nan"), "i": float("-inf"), "t": "é\"", "e": {}, "l": []},
     '{"n":null,"i":null,"t":"é\\"","e":{},"l":[]}'),
    ([0.1, 1e16, 1e-6, 3.0, -0.0], "[0.1,1e+16,1e-6,3.0,-0.0]"),
    (("file", {"filename": "a.pdf"}), '{"type":"file","file":{"filename":"a.pdf"}}'),
])
def test_compact_json(value, expected):
    assert t.json_input_value(value) == expected


def test_nan_is_written_to_python_as_nan():
    assert math.isnan(t.input_value(float("nan")))


def test_nested_deeper_than_the_bound_fails():
    value = []
    for _ in range(2000):
        value = [value]
    check(t.input_value, value, Err("recursion limit exceeded"))
    loop = {}
    loop["self"] = loop
    check(t.input_value, loop, Err("recursion limit exceeded"))
