"""Input schemas read from Python objects and written back, and validation with
Python inputs, through the test module's functions. The JSON-form reading and
the validation table live in the C++ tests beside the code."""
import math

import pytest

import _conversion_testing as t
from helpers import Err, check

NO_SCHEMA = Err("data did not match any variant of untagged enum InputSchema")


@pytest.mark.parametrize("schema, expected", [
    ({"type": "number", "minimum": 1}, {"type": "number", "minimum": 1.0}),
    ({"type": "array", "items": {"type": "boolean"}, "minItems": None}, {"type": "array", "items": {"type": "boolean"}}),
    ({"type": "array", "items": {"type": "boolean"}, "minItems": -1}, NO_SCHEMA),
    ({"type": "array", "items": {"type": "boolean"}, "minItems": 2**64},
     Err("invalid type: integer `18446744073709551616` as u128, expected any value")),
    ({"type": "array", "items": {"type": "boolean"}, "minItems": True}, NO_SCHEMA),
    ({"type": "string", "enum": [], "extra": 5}, {"type": "string", "enum": []}),
    ({"type": "object", "properties": {"b": {"type": "file"}, "a": {"type": "image"}}},
     {"type": "object", "properties": {"b": {"type": "file"}, "a": {"type": "image"}}}),
    ({"anyOf": [{"type": "string"}], "description": "d"}, {"anyOf": [{"type": "string"}]}),
    # Tags and keys as UTF-8 bytes, a tag as a one-entry map (by name or position).
    ({b"type": b"video", b"description": b"v"}, {"type": "video", "description": "v"}),
    ({"type": {"boolean": None}}, {"type": "boolean"}),
    # Every tag has one value, at position 0: the first kind whose other fields read wins.
    ({"type": {0: None}}, {"type": "string"}),
    ({"type": {"boolean": 1}}, NO_SCHEMA),
    ({"type": "Object", "properties": {}}, NO_SCHEMA),
    # Records as sequences of their field values.
    (("image", None), {"type": "image"}),
    (["image"], NO_SCHEMA),
    (("string", None, ("a", "b")), {"type": "string", "enum": ["a", "b"]}),
    ({"type": "integer", "maximum": 2**63}, NO_SCHEMA),
    ({"type": "object", "properties": {1: {"type": "string"}}}, NO_SCHEMA),
    ({"type": "string", "enum": bytearray(b"a")}, Err("unexpected type: 'bytearray' object is not an instance of 'bytes'")),
])
def test_reads_and_writes_back(schema, expected):
    check(t.input_schema, schema, expected)


def test_written_kinds_and_compact_json():
    schema = {"type": "object", "properties": {"n": {"type": "number", "minimum": 0, "maximum": float("inf")},
                                                "i": {"type": "integer", "minimum": 0}}, "required": ["n"]}
    written = t.input_schema(schema)
    n = written["properties"]["n"]
    assert type(n["minimum"]) is float and math.isinf(n["maximum"])
    assert type(written["properties"]["i"]["minimum"]) is int
    assert t.json_input_schema(schema) == (
        '{"type":"object","properties":{"n":{"type":"number","minimum":0.0,"maximum":null},'
        '"i":{"type":"integer","minimum":0}},"required":["n"]}')


@pytest.mark.parametrize("schema, expected", [
    ({"type": "object", "properties": {}}, {"type": "object", "properties": {}}),
    ({"type": "string"}, Err("unknown variant `string`, expected `object`")),
    ({"anyOf": []}, Err("missing field `type`")),
    ({"type": "object"}, Err("missing field `properties`")),
    (("object", None, {}), Err("invalid length 3, expected struct ObjectInputSchema with 4 elements")),
    ("object", Err('invalid type: string "object", expected struct ObjectInputSchema')),
    ({"type": "object", "properties": {"a": {}}}, NO_SCHEMA),
])
def test_object_schema_alone(schema, expected):
    check(t.object_input_schema, schema, expected)


@pytest.mark.parametrize("schema, value, expected", [
    ({"type": "integer"}, 2**63, True),
    ({"type": "integer", "maximum": 0}, 2**63, False),
    ({"type": "integer", "minimum": 0, "maximum": 10}, True, False),
    ({"type": "number", "maximum": 1}, float("nan"), True),
    ({"type": "number", "minimum": 0}, float("-inf"), False),
    ({"type": "string", "enum": ["é"]}, "é".encode(), True),
    ({"type": "array", "items": {"type": "integer"}}, (1, 2), True),
    ({"type": "image"}, ("image_url", {"url": "u"}), True),
    ({"type": "object", "properties": {"type": {"type": "string"}, "text": {"type": "string"}}},
     {"type": "text", "text": "hi"}, False),
    ({"type": "boolean"}, None, Err("data did not match any variant of untagged enum InputValue")),
])
def test_validate(schema, value, expected):
    check(lambda v: t.validate_input(schema, v), value, expected)
