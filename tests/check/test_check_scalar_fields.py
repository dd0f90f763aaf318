"""check_scalar_fields: verdicts that do not depend on the draws, each run
several times since every call draws from fresh entropy."""
import dataclasses

import pytest

from kestrune_sdk._native import check_scalar_fields
from helpers import Err, check, in_capped_process

QI01 = "QI01: input_schema must produce at least 2 distinct example inputs, got {}"
SF01 = Err("SF01: Failed to generate any example inputs from input_schema")


@dataclasses.dataclass
class Fields:
    input_schema: dict


CASES = [
    ({"input_schema": {"type": "boolean"}}, None),
    ({"input_schema": {"type": "object", "properties": {"a": {"type": "image"}}, "required": ["a"]}}, None),
    (Fields({"type": "integer", "minimum": 5, "maximum": 5}), None),
    ({"input_schema": {"type": "string", "enum": ["x"]}, "extra": 1}, Err(QI01.format(1))),
    ({"input_schema": {"anyOf": []}}, Err(QI01.format(0))),
    ({"input_schema": {"type": "object", "properties": {"s": {"type": "string", "enum": []}, "b": {"type": "boolean"}},
                       "required": ["s", "b"]}}, SF01),
    ({"input_schema": {"type": "array", "items": {"type": "boolean"}, "minItems": 10**12}}, SF01),
    ({}, Err("missing field `input_schema`")),
    ({"input_schema": {"type": "object"}}, Err("data did not match any variant of untagged enum InputSchema")),
    ([{"type": "boolean"}], Err("unexpected type: 'list' object is not an instance of 'Mapping'")),
]


@pytest.mark.parametrize("run", range(3))
@pytest.mark.parametrize("fields, expected", CASES)
def test_verdicts(fields, expected, run):
    check(check_scalar_fields, fields, expected)


def test_a_wide_schema_is_drawn():
    # 60,000 required properties: the generators are built and drawn in time
    # linear in the schema's size.
    properties = {f"property_{i:05}": {"type": "boolean"} for i in range(60000)}
    assert check_scalar_fields({"input_schema": {"type": "object", "properties": properties,
                                                 "required": list(properties)}}) is None


# A schema read in moments that draws for minutes (30,000 inputs, each with
# 20,000 random strings): Ctrl-C stops the drawing at once. Without polling the
# drawing outlasts the timeout, which is otherwise only a guard.
LONG_DRAWING = """
import signal
from kestrune_sdk._native import check_scalar_fields
schema = {"type": "object", "required": ["texts", "word"], "properties": {
    "texts": {"type": "array", "items": {"type": "string"}, "minItems": 20000, "maxItems": 20000},
    "word": {"type": "string", "enum": [str(i) for i in range(30000)]}}}
signal.signal(signal.SIGALRM, signal.default_int_handler)  # a Ctrl-C one second in
signal.setitimer(signal.ITIMER_REAL, 1.0)
try:
    check_scalar_fields({"input_schema": schema})
except KeyboardInterrupt:
    print("interrupted")
"""


def test_ctrl_c_stops_the_drawing():
    assert in_capped_process(LONG_DRAWING, timeout=60) == "interrupted\n"
