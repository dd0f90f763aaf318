"""Reading Python values into records and writing them back, through records that
exist only for these tests (the _conversion_testing module of the test build)."""
import collections.abc
import dataclasses
import types

import pytest

import _conversion_testing as t
from helpers import Err, check


class Raising(collections.abc.Mapping):
    def __getitem__(self, key):
        raise KeyError(key)

    def __iter__(self):
        raise RuntimeError("no iteration")

    def __len__(self):
        return 1

    def keys(self):
        raise RuntimeError("keys failed")


class BadSequence(collections.abc.Sequence):
    def __getitem__(self, index):
        raise IndexError("boom at %d" % index)

    def __len__(self):
        return 2


class BadStr(Exception):
    def __str__(self):
        raise ValueError


class BadIndex:
    def __index__(self):
        raise BadStr()


@dataclasses.dataclass
class InnerData:
    text: str
    count: int


DIRECT = [
    ({"text": "a"}, {"text": "a", "flag": False, "count": 0, "code": 0, "signed_ints": [], "ratio": 0.0}),
    ({"text": "a", "flag": "x", "count": True, "ratio": 3, "unknown": object()},
     {"text": "a", "flag": True, "count": 1, "code": 0, "signed_ints": [], "ratio": 3.0}),
    ({"text": "a", "flag": 0, "signed_ints": (1, -2)},
     {"text": "a", "flag": False, "count": 0, "code": 0, "signed_ints": [1, -2], "ratio": 0.0}),
    ({"text": "a", "signed_ints": {7}},
     {"text": "a", "flag": False, "count": 0, "code": 0, "signed_ints": [7], "ratio": 0.0}),
    ([], Err("unexpected type: 'list' object is not an instance of 'Mapping'")),
    ({1: "a"}, Err("dict keys must have type str")),
    ({}, Err("missing field `text`")),
    ({"text": None}, Err("unexpected type: 'None' is not an instance of 'str'")),
    ({"text": b"x"}, Err("unexpected type: 'bytes' object is not an instance of 'str'")),
    ({"text": "a", "count": -1}, Err("OverflowError: can't convert negative int to unsigned")),
    ({"text": "a", "count": 2**64}, Err("OverflowError: int too big to convert")),
    ({"text": "a", "count": 1.5}, Err("TypeError: 'float' object cannot be interpreted as an integer")),
    ({"text": "a", "code": 65536}, Err("OverflowError: out of range integral type conversion attempted")),
    ({"text": "a", "signed_ints": "1"}, Err("TypeError: 'str' object cannot be interpreted as an integer")),
    ({"text": "a", "signed_ints": {"x": 1}}, Err("unexpected type: 'dict' object is not an instance of 'Sequence'")),
    ({"text": "a", "signed_ints": BadSequence()}, Err("IndexError: boom at 0")),
    ({"text": "a", "count": BadIndex()}, Err("BadStr: <exception str() failed>")),
    ({"text": "a", "names": {1: 2}}, Err("unexpected type: 'int' object is not an instance of 'str'")),
    (Raising(), Err("RuntimeError: keys failed")),
    ({"text": "a", "mode": 5}, Err("expected either a str or dict for enum")),
    ({"text": "a", "mode": {}}, Err("expected tagged enum dict to have exactly 1 key")),
    ({"text": "a", "mode": "manual"}, Err("unknown variant `manual`, expected `auto` or `named`")),
    ({"text": "a", "content": 5}, Err("data did not match any variant of untagged enum Content")),
]


@pytest.mark.parametrize("value, expected", DIRECT)
def test_direct_reading(value, expected):
    check(t.top, value, expected)


BUFFERED = [
    ({"type": "text", "text": b"abc"}, {"type": "text", "text": "abc"}),
    ({"type": "image", "url": "u"}, {"type": "image", "url": "u", "detail": None}),
    (["image", "u", None], {"type": "image", "url": "u", "detail": None}),
    ({"type": 0, 0: "t"}, {"type": "text", "text": "t"}),
    ({"type": "text", 2**32: "skipped", "text": "t"}, {"type": "text", "text": "t"}),
    ({"type": "text", 300: "t"}, Err("invalid type: integer `300`, expected field identifier")),
    ({"type": "text", -1: "t"}, Err("invalid type: integer `-1`, expected field identifier")),
    ({"type": "text", None: "t"}, Err("invalid type: unit value, expected field identifier")),
    ({"type": 2}, Err("invalid value: integer `2`, expected variant index 0 <= i < 2")),
    ({"type": "video"}, Err("unknown variant `video`, expected `text` or `image`")),
    ({"text": "t"}, Err("missing field `type`")),
    ({"type": "text", "text": True}, Err("invalid type: boolean `true`, expected a string")),
    ({"type": "text", "text": "t", "x": bytearray(b"x")},
     Err("unexpected type: 'bytearray' object is not an instance of 'bytes'")),
    # A value no field reads is taken whole, however large.
    ({"type": "text", "text": "t", "x": [0] * (2**20 + 5) + [bytearray()]},
     Err("unexpected type: 'bytearray' object is not an instance of 'bytes'")),
    ({"type": "text", "text": "t", "x": [[0] * 2**11] * 2**10 + [{"a": object()}]}, Err("unsupported type object")),
    # A range is settled by its ends: all its items lie between them.
    ({"type": "text", "text": "t", "x": range(2**62)}, {"type": "text", "text": "t"}),
    ({"type": "text", "text": "t", "x": range(2**64 - 2, 2**64 + 2)},
     Err("invalid type: integer `18446744073709551616` as u128, expected any value")),
    ({"type": "text", "text": "t", "x": 2**64},
     Err("invalid type: integer `18446744073709551616` as u128, expected any value")),
    ({"type": "text", "text": "t", "x": -(2**63) - 1},
     Err("invalid type: integer `-9223372036854775809` as i128, expected any value")),
    ({"type": "text", "text": "t", "x": object()}, Err("unsupported type object")),
    ("ab", Err('invalid type: string "ab", expected internally tagged enum Part')),
    (["image", "u"], Err("invalid length 1, expected struct Image with 2 elements")),
]


@pytest.mark.parametrize("value, expected", BUFFERED)
def test_buffered_reading(value, expected):
    if isinstance(expected, Err):
        check(t.buffered, {"part": value}, expected)
    else:
        assert t.buffered({"part": value}) == {"part": expected}


def test_integer_beyond_128_bits_fails_with_the_overflow_text():
    with pytest.raises(ValueError) as info:
        t.part({"type": "text", "text": "t", "x": 2**128})
    assert str(info.value).startswith("OverflowError: ")


@pytest.mark.parametrize(
    "value",
    [
        {"text": "a", "count": 3},
        types.MappingProxyType({"text": "a", "count": 3}),
        InnerData("a", 3),
    ],
)
def test_dict_mapping_and_dataclass_read_alike(value):
    assert t.inner(value) == {"text": "a", "count": 3}


def test_flattened_record_takes_the_leftover_entries():
    assert t.outer({"text": "a", "flag": True, "count": 2}) == {"flag": True, "text": "a", "count": 2}
    check(t.outer, {"flag": True}, Err("missing field `text`"))


def test_written_keys_follow_declaration_order_and_absent_optionals_are_left_out():
    assert list(t.top({"ratio": 1, "text": "a"})) == ["text", "flag", "count", "code", "signed_ints", "ratio"]


def test_compact_json_text():
    assert t.json_top({"text": "é\n", "content": "hi", "mode": "auto", "extra": {"a": [1, 2.5, None]}}) == (
        '{"text":"é\\n","flag":false,"count":0,"code":0,"signed_ints":[],"ratio":0.0,'
        '"content":"hi","mode":"auto","extra":{"a":[1,2.5,null]}}'
    )


def nested(depth):
    value = []
    for _ in range(depth):
        value = [value]
    return value


@pytest.mark.parametrize("depth", [10**5, 10**6])
def test_deep_input_fails_cleanly(depth):
    check(t.value, nested(depth), Err("recursion limit exceeded"))


def test_512_levels_work():
    assert t.value(nested(512)) == nested(512)


def test_self_containing_input_fails_cleanly():
    value = []
    value.append(value)
    check(t.value, value, Err("recursion limit exceeded"))
    mapping = {}
    mapping["self"] = mapping
    check(t.value, mapping, Err("recursion limit exceeded"))


def test_error_indicator_is_clear_after_a_python_exception():
    check(t.top, Raising(), Err("RuntimeError: keys failed"))
    assert t.top({"text": "ok"})["text"] == "ok"


INF = float("inf")

DECIMALS = [
    (0.1, 0.1),
    (0.30000000000000004, 0.3),
    (0.6666666666666666, 0.666666666666667),
    (4503599627370495.5, 4503599627370496.0),
    (7.922816251426433e28, 7.922816251426433e28),
    (1e-28, 1.0000000000000001e-28),
    (9.4e-29, 0.0),
    (18446744073709551615, 1.8446744073709552e19),
    (-(2**63), -9.223372036854776e18),
    (2.0**96, Err("Error while converting to Decimal")),
    (1e29, Err("Error while converting to Decimal")),
    (float("nan"), Err("Error while converting to Decimal")),
    (INF, Err("Error while converting to Decimal")),
    (2**64, Err("invalid type: integer `18446744073709551616` as u128, expected a number")),
    (-(2**63) - 1, Err("invalid type: integer `-9223372036854775809` as i128, expected a number")),
    (True, Err("invalid type: boolean `true`, expected a number")),
    ("1.5", Err('invalid type: string "1.5", expected a number')),
    (b"1", Err("invalid type: byte array, expected a number")),
    (None, Err("invalid type: unit value, expected a number")),
    ([1], Err("invalid type: sequence, expected a number")),
    ({}, Err("invalid type: map, expected a number")),
]


@pytest.mark.parametrize("value, expected", DECIMALS)
def test_decimal_reader(value, expected):
    if isinstance(expected, Err):
        check(t.numbers, {"one": value}, expected)
    else:
        assert t.numbers({"one": value}) == {"one": expected}


@pytest.mark.parametrize(
    "value, expected",
    [
        ((1, 2.5), [1.0, 2.5]),
        ({0.5}, [0.5]),
        (b"\x01\x02", [1.0, 2.0]),
        ("12", Err('invalid type: string "1", expected a number')),
        ({"a": 1}, Err("unexpected type: 'dict' object is not an instance of 'Sequence'")),
    ],
)
def test_decimal_list_read_directly(value, expected):
    if isinstance(expected, Err):
        check(t.numbers, {"one": 0, "list": value}, expected)
    else:
        assert t.numbers({"one": 0, "list": value})["list"] == expected


@pytest.mark.parametrize(
    "value, expected",
    [
        ([[1, 0.5], []], [[1.0, 0.5], []]),
        (5, Err("invalid type: integer `5`, expected an array of arrays of numbers")),
        ([{}], Err("invalid type: map, expected an array of numbers")),
        ([["1"]], Err('invalid type: string "1", expected a number')),
    ],
)
def test_decimal_lists_inside_a_buffered_value(value, expected):
    if isinstance(expected, Err):
        check(t.buffered, {"lists": value}, expected)
    else:
        assert t.buffered({"lists": value}) == {"lists": expected}
    assert t.json_numbers({"one": 0.1, "lists": [[0.5]]}) == '{"one":0.1,"lists":[[0.5]]}'
