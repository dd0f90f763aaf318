"""Input values read from Python objects and written back (the Python form and
the compact JSON text), through the test module's round-trip functions."""
import collections
import collections.abc
import dataclasses
import math
import types

import pytest

import _conversion_testing as t
from helpers import Err, check, chunk, exact, starlark
from kestrune_sdk import _native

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


# ---- The one pass against the general reading ----
#
# Function inputs are read in one pass where they are plainly valid, and by the
# general reading otherwise; both must give the same value or the same error.


class Keys(collections.abc.Mapping):
    def __init__(self, d):
        self.d = d

    def __getitem__(self, k):
        return self.d[k]

    def __iter__(self):
        return iter(self.d)

    def __len__(self):
        return len(self.d)


class Items(collections.abc.Sequence):
    def __init__(self, xs):
        self.xs = xs

    def __getitem__(self, i):
        return self.xs[i]

    def __len__(self):
        return len(self.xs)


class Broken(collections.abc.Mapping):
    def __getitem__(self, k):
        raise KeyError(k)

    def __iter__(self):
        return iter(())

    def __len__(self):
        return 0

    def keys(self):
        raise RuntimeError("boom")


class Str(str):
    pass


class Int(int):
    pass


def nested(depth):
    value = []
    for _ in range(depth):
        value = [value]
    return value


def looped_list():
    loop = []
    loop.append(loop)
    return loop


TEXT_PART = {"type": "text", "text": "hi"}
U128 = Err("invalid type: integer `18446744073709551616` as u128, expected any value")
BYTEARRAY = Err("unexpected type: 'bytearray' object is not an instance of 'bytes'")

BOTH_ROADS = [
    # Plain data of every kind, at the top and nested.
    ({"ids": list(range(5)), "f": [0.5, -0.0], "s": ["", "é", "日本"], "b": [True, False], "o": [{"k": 1}, {}]},
     {"ids": [0, 1, 2, 3, 4], "f": [0.5, -0.0], "s": ["", "é", "日本"], "b": [True, False], "o": [{"k": 1}, {}]}),
    ([2**63 - 1, 2**63, 2**64 - 1, -(2**63)], [2**63 - 1, 9223372036854775808.0, 18446744073709551616.0, -(2**63)]),
    ({"t": (1, (2, "x")), "u": ()}, {"t": [1, [2, "x"]], "u": []}),
    ([2**64], U128),
    ({"a": [1, {"b": -(2**63) - 1}]}, Err("invalid type: integer `-9223372036854775809` as i128, expected any value")),
    ([1, 2**200], Err("OverflowError: int too big to convert")),
    # Leaves straight inside an object, read where its entries are.
    ({"i": 2**63, "j": -(2**63), "f": -0.0, "b": True, "s": "é", "e": ""},
     {"i": 9223372036854775808.0, "j": -(2**63), "f": -0.0, "b": True, "s": "é", "e": ""}),
    ({"a": 1, "b": 2**200}, Err("OverflowError: int too big to convert")),
    ({"a": "\ud800"}, Err("UnicodeEncodeError: 'utf-8' codec can't encode character '\\ud800' in position 0: "
                           "surrogates not allowed")),
    # Content parts, where they stand in plain data and whatever else they hold.
    ({"a": [TEXT_PART, {"type": "image_url", "image_url": {"url": "u"}}]},
     {"a": [TEXT_PART, {"type": "image_url", "image_url": {"url": "u"}}]}),
    ({"a": {"type": "text", "text": "hi", "x": [None, object]}}, Err("unsupported type type")),
    ({"a": {"type": "text", "text": "hi", "x": [None, Keys({})]}}, {"a": TEXT_PART}),
    ({"a": {"type": "text", "text": "hi", "x": bytearray()}}, BYTEARRAY),
    ({"a": {"type": "text", "text": "hi", "n": 2**64}}, U128),
    ([{"type": "text"}, {"type": "object", "a": 1}, {"type": "file", "file": 5}, {"type": 9, "text": "x"}],
     [{"type": "text"}, {"type": "object", "a": 1}, {"type": "file", "file": 5}, {"type": 9, "text": "x"}]),
    ([{"type": 0, "text": "x"}, {"type": b"text", "text": b"x"}, {"type": "file", "file": {}}],
     [TEXT_PART | {"text": "x"}, TEXT_PART | {"text": "x"}, {"type": "file", "file": {}}]),
    ({"type": None}, NO_VARIANT),
    ({"a": ["text", "hi"], "b": [0, "hi"], "c": [5, {}], "d": (b"text", "hi")},
     {"a": TEXT_PART, "b": TEXT_PART, "c": {"type": "file", "file": {}}, "d": TEXT_PART}),
    ([[0], [0, 1], ["text"], ["text", "a", "b"], [1, 2, 3, 4], [True, 1], ["a", "b"]],
     [[0], [0, 1], ["text"], ["text", "a", "b"], [1, 2, 3, 4], [True, 1], ["a", "b"]]),
    ([["text", None]], NO_VARIANT),
    ([["text", object()], bytearray()], Err("unsupported type object")),
    ({"a": {"type": "text", "x": object()}, "b": bytearray()}, Err("unsupported type object")),
    # Nulls, bytes, keys that are not text.
    ({"a": [1, None]}, NO_VARIANT),
    ({"type": "text", "text": None}, NO_VARIANT),
    ({b"k": [b"v"]}, {"k": ["v"]}),
    ({"a": b"\xff"}, NO_VARIANT),
    ({"a": [bytearray(b"x")]}, BYTEARRAY),
    ({"a": {(1, 2): 3}}, NO_VARIANT),
    ({"a": 1, 2: "b"}, NO_VARIANT),
    ({"a": {None: 1}}, NO_VARIANT),
    (["\ud800"], Err("UnicodeEncodeError: 'utf-8' codec can't encode character '\\ud800' in position 0: "
                     "surrogates not allowed")),
    # Other mappings and sequences, subclasses, dataclasses and sets.
    ({"m": Keys({"a": [1]}), "p": types.MappingProxyType({"b": 1}), "o": collections.OrderedDict(z=1)},
     {"m": {"a": [1]}, "p": {"b": 1}, "o": {"z": 1}}),
    ({"q": Items([1, "x"]), "s": Str("s"), "i": [Int(7)], "d": Point(2, "q"), "f": frozenset([3]), "e": {4}},
     {"q": [1, "x"], "s": "s", "i": [7], "d": {"x": 2, "y": "q"}, "f": [3], "e": [4]}),
    ({"a": Broken()}, Err("RuntimeError: boom")),
    ([object()], Err("unsupported type object")),
    # Floats that are not finite.
    ([float("inf"), float("-inf")], [float("inf"), float("-inf")]),
    # Nesting: at the bound, past it, and a value that holds itself.
    (nested(2000), Err("recursion limit exceeded")),
    ({"a": looped_list()}, Err("recursion limit exceeded")),
]


@pytest.mark.parametrize("value, expected", BOTH_ROADS)
def test_one_pass_reads_as_the_general_reading(value, expected):
    for read in (t.input_value, t.general_input_value):
        check(read, value, expected, lambda a, b: exact(a) == exact(b))


def test_one_pass_keeps_nan():
    for read in (t.input_value, t.general_input_value):
        [got] = read([float("nan")])
        assert math.isnan(got)


def depth_of(value):
    depth = 0
    while value:
        [value] = value
        depth += 1
    return depth


def test_one_pass_reads_to_the_nesting_bound():
    # The argument is at nesting 1, so 1023 lists inside it still read.
    for read in (t.input_value, t.general_input_value):
        assert depth_of(read(nested(1023))) == 1023
        check(read, nested(1024), Err("recursion limit exceeded"))


# Every reader counts a leaf as the level it stands at, whichever road the
# mapping around it takes: a plain dict the one pass, a dict subclass and a
# mapping proxy the general reading.
INPUT_TASKS = {"type": "scalar.function", "tasks": [{"type": "scalar.function", "remote": "mock", "name": "f",
                                                     "input": {"$special": "input"}, "output": {"$special": "output"}}]}

# Each road reads `value` from inside a mapping that `make` builds, at the given
# level; the last column is what a None leaf gives within the bound.
DEPTH_ROADS = [
    ("function input", lambda make, value: _native.compile_function_tasks(INPUT_TASKS, make({"x": value})), 2,
     NO_VARIANT),
    ("union tagged in one pass", lambda make, value: _native.prompt_id([make({"role": "user", "content": "c",
                                                                              "x": value})]), 3, "read"),
    ("record field", lambda make, value: _native.agent_completion_chunk_normalized(
        chunk(error=make({"code": 1, "message": value}))), 3, "read"),
]


class SubDict(dict):
    pass


def height(value):
    """Levels a value spans: 1 for a leaf or an empty container."""
    inner = value.values() if isinstance(value, dict) else value if isinstance(value, list) else ()
    return 1 + max(map(height, inner), default=0)


def outcome(call, make, value):
    try:
        call(make, value)
    except ValueError as e:
        return e.args[0]
    return "read"


@pytest.mark.parametrize("past", [0, 1], ids=["at the bound", "past it"])
@pytest.mark.parametrize("leaf", ["s", 7, 0.5, True, None, {}, {"a": 1}, [], [1]])
@pytest.mark.parametrize("call, level, none_gives", [r[1:] for r in DEPTH_ROADS], ids=[r[0] for r in DEPTH_ROADS])
def test_a_leaf_counts_as_the_level_it_stands_at(call, level, none_gives, leaf, past):
    # The deepest node stands at level 1024, or one past it.
    value = leaf
    for _ in range(1025 - level - height(leaf) + past):
        value = [value]
    got = [outcome(call, make, value) for make in (dict, SubDict, types.MappingProxyType)]
    expected = "recursion limit exceeded" if past else none_gives if leaf is None else "read"
    assert got == [expected] * 3


# ---- Texts in Starlark ----
#
# A text read from a str takes the str's length in code points into Starlark,
# on either road; one read from bytes is counted there. Its positions are
# Python's all the same.
TEXTS = ["", "x", "é", "😿𐐷x", "a" * 300 + "x" + "b" * 300, "é" * 3000 + "x" + "😿" * 1000 + "é", "x" + "日本" * 500]


@pytest.mark.parametrize("make", [
    lambda texts: {"t": texts},
    lambda texts: {"t": [Str(x) for x in texts]},
    lambda texts: {"type": "text", "t": texts},
    lambda texts: {"t": [x.encode() for x in texts]},
], ids=["one pass", "str subclass", "dict that may be a part", "bytes"])
def test_positions_in_a_text_read_from_python_are_pythons(make):
    got = starlark("[[len(s), s.find('x'), s.rfind('x'), s[len(s) // 2:len(s) // 2 + 1], s[-1:]]"
                   " for s in input['t']]", make(TEXTS))
    assert got == [[len(s), s.find("x"), s.rfind("x"), s[len(s) // 2:len(s) // 2 + 1], s[-1:]] for s in TEXTS]
