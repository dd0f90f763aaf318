"""The alpha leaf checks: the rules that fire before any draw, and whole runs
whose verdict does not depend on the draws. Booleans in a shuffled cycle flip
between two consecutive draws, so texts built from whole boolean inputs always
vary; a property fixed at 5 makes every example input {"n":5}, so messages
quoting it are exact."""
import signal

import pytest

from kestrune_sdk._native import (alpha_check_leaf_scalar_function, alpha_check_leaf_vector_function,
                                  check_vector_fields)
from helpers import Err, check

DASH = "\u2014"
OBJECT = {"type": "object", "properties": {"a": {"type": "boolean"}}, "required": ["a"]}
FIXED = {"type": "object", "properties": {"n": {"type": "integer", "minimum": 5, "maximum": 5}},
         "required": ["n"]}
YES_NO = [[{"type": "text", "text": "yes"}], [{"type": "text", "text": "no"}]]


def S(source):
    return {"$starlark": source}


def prompt(text_source):
    """Messages of one user turn whose only text part is `text_source`."""
    return S(f"[{{'role': 'user', 'content': [{{'type': 'text', 'text': {text_source}}}]}}]")


def completion(messages=prompt("str(input)"), responses=YES_NO, **extra):
    return {"type": "vector.completion", "messages": messages, "responses": responses, **extra}


def scalar(tasks, schema=OBJECT, description="d", kind="alpha.scalar.leaf.function"):
    return {"type": kind, "description": description, "input_schema": schema, "tasks": tasks}


def modality_message(code, missing):
    return (f"{code}: input_schema declares multimodal type(s) [{missing}] but no compiled task contains "
            f"content parts of that type {DASH} tasks must use multimodal input, not convert it to text "
            "with str()")


FIXED_TASK = (f"task has fixed parameters {DASH} messages, tools, and/or responses must be derived from "
              "the parent input, otherwise the score is useless")

SCALAR_CASES = [
    # Reading: messages are an expression, responses plain content.
    (scalar([completion(messages=[])]), Err("invalid type: sequence, expected string or map")),
    (scalar([completion(responses={"$jmespath": "r"})]),
     Err("invalid type: map, expected a sequence")),
    # Rules before any draw, in their order.
    (scalar([], kind="alpha.scalar.branch.function"),
     Err("AS01: Expected alpha.scalar.leaf.function, got alpha.scalar.branch.function")),
    (scalar([], description="\t"), Err("QD01: Description must not be empty")),
    (scalar([], description="x" * 351), Err("QD02: Description is 351 bytes, exceeds maximum of 350 bytes")),
    (scalar([], schema={"type": "object", "properties": {}}),
     Err("QI01: input_schema must produce at least 2 distinct example inputs, got 1")),
    (scalar([]), Err("AS03: Functions must have at least one task")),
    (scalar([completion(), completion(responses=YES_NO[:1], messages=S("broken("))]),
     Err("AS10: Task [1]: responses must have at least 2 responses, found 1")),
    # Whole runs.
    (scalar([completion()]), None),
    (scalar([completion(), completion(messages=prompt("'same'"))]), Err("AS19: Task [1]: " + FIXED_TASK)),
    # Skipped whenever a is true and fixed otherwise: the skip counts as a second text.
    (scalar([completion(), completion(messages=prompt("'same'"), skip={"$jmespath": "input.a"})]), None),
    (scalar([completion(), completion(skip={"$jmespath": "`true`"})]), Err("AS19: Task [1]: " + FIXED_TASK)),
    (scalar([completion(messages=S("[{'role': 'user', 'content': 'plain'}]"))], schema=FIXED),
     Err('CV39: Input {"n":5}, task [0], message [0] (user): compiled content must be an array of content '
         "parts, not a plain string")),
    (scalar([completion(responses=["yes", "no"])], schema=FIXED),
     Err('CV29: Input {"n":5}, task [0], response [0]: compiled response must be an array of content '
         "parts, not a plain string")),
    # Media must reach the tasks as parts, not as text made from them.
    (scalar([completion()], schema={"type": "object", "properties": {"i": {"type": "image"}}, "required": ["i"]}),
     Err(modality_message("AS20", "image"))),
    (scalar([completion(messages=S("[{'role': 'user', 'content': [input['i']]}]"))],
            schema={"type": "object", "properties": {"i": {"type": "image"}}, "required": ["i"]}), None),
    (scalar([completion()], schema={"type": "object", "required": ["f", "s"],
                                    "properties": {"f": {"type": "file"},
                                                   "s": {"type": "array", "items": {"type": "audio"}}}}),
     Err(modality_message("AS20", "audio, file"))),
]


@pytest.mark.parametrize("run", range(3))
@pytest.mark.parametrize("function, expected", SCALAR_CASES)
def test_scalar_leaf(function, expected, run):
    check(alpha_check_leaf_scalar_function, function, expected)


ITEMS = {"items": {"type": "boolean"}}


def each_item(content_source):
    """Responses: one content per item, `content_source` over the item `x`."""
    return S(f"[{content_source} for x in input['items']]")


def text(source):
    return f"[{{'type': 'text', 'text': {source}}}]"


def vector(tasks, schema=ITEMS, description="d", kind="alpha.vector.leaf.function"):
    return {"type": kind, "description": description, "input_schema": schema, "tasks": tasks}


def ranking(responses=each_item(text("str(x)")), messages=prompt("'pick one'"), **extra):
    return {"type": "vector.completion", "messages": messages, "responses": responses, **extra}


VECTOR_CASES = [
    (vector([ranking(responses=[])]), Err("invalid type: sequence, expected string or map")),
    (vector([], kind="alpha.vector.branch.function"),
     Err("AV01: Expected alpha.vector.leaf.function, got alpha.vector.branch.function")),
    (vector([], description=""), Err("QD01: Description must not be empty")),
    (vector([], schema={"items": {"type": "string", "enum": []}}),
     Err("QI01: input_schema must produce at least 2 distinct example inputs, got 0")),
    (vector([]), Err("AV03: Functions must have at least one task")),
    # Whole runs.
    (vector([ranking()]), None),
    (vector([ranking(), ranking(responses=each_item(text("'same'")))]),
     Err(f"AV16: Task [1]: response at index 0 is a fixed value {DASH} responses must be derived from an "
         "array in the input")),
    # Every response of an input is the whole input: equal to each other, varying between inputs.
    (vector([ranking(responses=each_item(text("str(input)")))]),
     Err(f"AV17: Task [0]: all responses are equal to each other for every example input {DASH} rankings are "
         "useless if every item is the same")),
    # Skipped for some inputs and the same otherwise: the skip counts as a second text, and a
    # skipped task is never held to differing responses.
    (vector([ranking(), ranking(responses=each_item(text("'same'")), skip={"$jmespath": "input.items[0]"})]),
     None),
    (vector([ranking(responses=each_item(text("str(x)")))], schema={"items": {"type": "image"}}),
     Err(modality_message("AV18", "image"))),
    (vector([ranking(responses=each_item("[x]"))], schema={"items": {"type": "image"}}), None),
]


@pytest.mark.parametrize("run", range(3))
@pytest.mark.parametrize("function, expected", VECTOR_CASES)
def test_vector_leaf(function, expected, run):
    check(alpha_check_leaf_vector_function, function, expected)


FOREVER = S("n = 0\nfor i in range(1 << 60):\n    n += i\nn")
LONG_CHECKS = [
    (alpha_check_leaf_scalar_function, (scalar([completion(messages=FOREVER)]),)),
    (alpha_check_leaf_vector_function, (vector([ranking(responses=FOREVER)]),)),
    (check_vector_fields, ({"input_schema": {"type": "object", "properties": {"items": {"type": "array",
                                                                                "items": {"type": "boolean"}}}},
                            "output_length": FOREVER, "input_split": FOREVER, "input_merge": FOREVER},)),
]


@pytest.mark.parametrize("check, args", LONG_CHECKS)
def test_ctrl_c_stops_a_check(check, args):
    # The interrupted evaluation fails inside the check; the caller still sees the interrupt.
    previous = signal.signal(signal.SIGALRM, signal.default_int_handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.2)
        with pytest.raises(KeyboardInterrupt):
            check(*args)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
