"""Expressions, specials, fields that may hold an expression and task outputs, read
and written through the records of the test module: directly from Python, and
from a buffered value as every expression inside a union is read."""
import pytest

from helpers import Err, check

t = pytest.importorskip("_conversion_testing")

JMESPATH_KEYS = "expected one of `$jmespath`, `$starlark`, `$special`"
SPECIAL_NAMES = ("expected one of `input`, `output`, `task_output_l1_normalized`, `task_output_weighted_sum`, "
                 "`input_items_output_length`, `input_items_optional_context_split`, "
                 "`input_items_optional_context_merge`")

DIRECT = [
    ({"$jmespath": "input.items"}, {"$jmespath": "input.items"}),
    ({"$starlark": "1 + 1"}, {"$starlark": "1 + 1"}),
    ({"$jmespath": ""}, {"$jmespath": ""}),
    ({"$special": "output"}, {"$special": "output"}),
    ({"$special": {"input": 5}}, {"$special": "input"}),
    ({"$special": "Output"}, Err("unknown variant `Output`, " + SPECIAL_NAMES)),
    ({"$special": 3}, Err("expected either a str or dict for enum")),
    ({"$special": {}}, Err("expected tagged enum dict to have exactly 1 key")),
    ({"$JMESPath": "x"}, Err("unknown variant `$JMESPath`, " + JMESPATH_KEYS)),
    ({"$jmespath": "a", "$starlark": "b"}, Err("expected tagged enum dict to have exactly 1 key")),
    ({"$jmespath": "a", "b": 1}, Err("expected tagged enum dict to have exactly 1 key")),
    ({}, Err("expected tagged enum dict to have exactly 1 key")),
    ("$starlark", Err("invalid type: unit variant, expected newtype variant")),
    ("other", Err("unknown variant `other`, " + JMESPATH_KEYS)),
    (5, Err("expected either a str or dict for enum")),
    (None, Err("expected either a str or dict for enum")),
    (["$jmespath", "x"], Err("expected either a str or dict for enum")),
    ({1: "x"}, Err("dict keys must have type str")),
    ({b"$jmespath": "x"}, Err("dict keys must have type str")),
    ({"$jmespath": 5}, Err("unexpected type: 'int' object is not an instance of 'str'")),
    ({"$jmespath": b"x"}, Err("unexpected type: 'bytes' object is not an instance of 'str'")),
]


@pytest.mark.parametrize("value, expected", DIRECT)
def test_expressions_read_directly(value, expected):
    check(t.expression, value, expected)


BUFFERED = [
    ({"$jmespath": "input.items"}, {"$jmespath": "input.items"}),
    ({"$special": "input_items_optional_context_split"}, {"$special": "input_items_optional_context_split"}),
    ({"$special": {"output": None}}, {"$special": "output"}),
    ({"$special": {6: None}}, {"$special": "input_items_optional_context_merge"}),
    ({"$special": {7: None}}, Err("invalid value: integer `7`, expected variant index 0 <= i < 7")),
    ({"$special": "Output"}, Err("unknown variant `Output`, " + SPECIAL_NAMES)),
    ({"$special": 5}, Err("invalid type: integer `5`, expected string or map")),
    ({"$special": {}}, Err("invalid value: map, expected map with a single key")),
    ({"$special": b"input"}, Err("invalid type: byte array, expected string or map")),
    ({"$special": {b"input": None}}, {"$special": "input"}),
    (5, Err("invalid type: integer `5`, expected string or map")),
    (b"$starlark", Err("invalid type: byte array, expected string or map")),
    (None, Err("invalid type: unit value, expected string or map")),
    (1.5, Err("invalid type: floating point `1.5`, expected string or map")),
    (True, Err("invalid type: boolean `true`, expected string or map")),
    ([1], Err("invalid type: sequence, expected string or map")),
    ({"$jmespath": "a", "$starlark": "b"}, Err("invalid value: map, expected map with a single key")),
    ({}, Err("invalid value: map, expected map with a single key")),
    ("$starlark", Err("invalid type: unit variant, expected newtype variant")),
    ("$JMESPath", Err("unknown variant `$JMESPath`, " + JMESPATH_KEYS)),
    ({"$JMESPath": "x"}, Err("unknown variant `$JMESPath`, " + JMESPATH_KEYS)),
    ({0: "x"}, {"$jmespath": "x"}),
    ({2: "input"}, {"$special": "input"}),
    ({2**32: "x"}, Err("invalid value: integer `4294967296`, expected variant index 0 <= i < 3")),
    ({3: "x"}, Err("invalid value: integer `3`, expected variant index 0 <= i < 3")),
    ({256: "x"}, Err("invalid type: integer `256`, expected variant identifier")),
    ({-1: "x"}, Err("invalid type: integer `-1`, expected variant identifier")),
    ({True: "x"}, Err("invalid type: boolean `true`, expected variant identifier")),
    ({b"$starlark": "x"}, {"$starlark": "x"}),
    ({b"\xff": "x"}, Err("unknown variant `\ufffd`, " + JMESPATH_KEYS)),
    ({"$jmespath": b"x"}, {"$jmespath": "x"}),
    ({"$jmespath": 5}, Err("invalid type: integer `5`, expected a string")),
    ({"$jmespath": None}, Err("invalid type: unit value, expected a string")),
]


@pytest.mark.parametrize("value, expected", BUFFERED)
def test_expressions_read_from_a_buffered_value(value, expected):
    check(t.buffered_expression, value, expected)


@pytest.mark.parametrize("value, text", [
    ({"$jmespath": "input.items"}, '{"$jmespath":"input.items"}'),
    ({"$special": "output"}, '{"$special":"output"}'),
    ({"$starlark": 'x = "a\\n"\nx'}, '{"$starlark":"x = \\"a\\\\n\\"\\nx"}'),
])
def test_expressions_written_as_compact_json(value, text):
    assert t.json_expression(value) == text


WITH_TEXT = [
    ("$jmespath", "$jmespath"),
    ({"$jmespath": "a"}, {"$jmespath": "a"}),
    ({"$jmespath": 5}, Err("data did not match any variant of untagged enum WithExpression")),
    ({"$jmespath": "a", "b": "c"}, Err("data did not match any variant of untagged enum WithExpression")),
    (3, Err("data did not match any variant of untagged enum WithExpression")),
    (b"x", "x"),
]


@pytest.mark.parametrize("value, expected", WITH_TEXT)
def test_text_fields(value, expected):
    check(t.text_field, value, expected)


@pytest.mark.parametrize("value, expected", [
    (None, None),
    ("x", "x"),
    ({"$starlark": "None"}, {"$starlark": "None"}),
    (3, Err("data did not match any variant of untagged enum WithExpression")),
])
def test_optional_text_fields(value, expected):
    check(t.optional_text_field, value, expected)


@pytest.mark.parametrize("value, expected", [
    ("output", "output"),
    ({"input": None}, "input"),
    ("Output", Err("unknown variant `Output`, " + SPECIAL_NAMES)),
    (["input"], Err("expected either a str or dict for enum")),
    ({"input": 1, "output": 2}, Err("expected tagged enum dict to have exactly 1 key")),
])
def test_specials_read_directly(value, expected):
    check(t.special, value, expected)


NO_OUTPUT = Err("data did not match any variant of untagged enum TaskOutputOwned")

TASK_OUTPUTS = [
    (0.5, 0.5, "0.5"),
    (1, 1.0, "1.0"),
    (0.1, 0.1, "0.1"),
    (0.30000000000000004, 0.3, "0.3"),
    ([0.2, 0.8], [0.2, 0.8], "[0.2,0.8]"),
    ([1, 2], [1.0, 2.0], "[1.0,2.0]"),
    ([], [], "[]"),
    ([[]], [[]], "[[]]"),
    ([[0.1, 0.9], []], [[0.1, 0.9], []], "[[0.1,0.9],[]]"),
    ({"error": "boom", "code": 3}, {"error": "boom"}, '{"error":"boom"}'),
    ({"error": None}, {"error": None}, '{"error":null}'),
    ({"error": {"b": 1, "a": [2.5]}}, {"error": {"b": 1, "a": [2.5]}}, '{"error":{"b":1,"a":[2.5]}}'),
    ("0.5", NO_OUTPUT, None),
    (True, NO_OUTPUT, None),
    (None, NO_OUTPUT, None),
    ([[0.1], 0.2], NO_OUTPUT, None),
    ({}, NO_OUTPUT, None),
    ({"err": 1}, NO_OUTPUT, None),
    (["boom"], NO_OUTPUT, None),
    (1e30, NO_OUTPUT, None),
    (2**64, Err("invalid type: integer `18446744073709551616` as u128, expected any value"), None),
]


@pytest.mark.parametrize("value, expected, text", TASK_OUTPUTS)
def test_task_outputs(value, expected, text):
    check(t.task_output, value, expected)
    if text is not None:
        assert t.json_task_output(value) == text
