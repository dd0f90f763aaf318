"""The alpha branch checks: reading the definitions, the rules that fire before
any draw, and whole runs whose verdict does not depend on the draws. A
property fixed at 5 makes every example input {"n":5}, so messages quoting it
are exact."""
import pytest

from kestrune_sdk._native import alpha_check_branch_scalar_function, alpha_check_branch_vector_function
from helpers import Err, check

OBJECT = {"type": "object", "properties": {"a": {"type": "boolean"}}, "required": ["a"]}
FIXED = {"type": "object", "properties": {"n": {"type": "integer", "minimum": 5, "maximum": 5}},
         "required": ["n"]}
DASH = "\u2014"


def scalar(tasks, schema=OBJECT, description="d", kind="alpha.scalar.branch.function"):
    return {"type": kind, "description": description, "input_schema": schema, "tasks": tasks}


def placeholder(input_expression, schema=OBJECT, **extra):
    return {"type": "placeholder.alpha.scalar.function", "input_schema": schema,
            "input": input_expression, **extra}


CALL = {"type": "alpha.scalar.function", "remote": "mock", "name": "c", "input": {"$jmespath": "input.n"}}
VARYING = placeholder({"$jmespath": "{a: input.a}"})

SCALAR_CASES = [
    # Reading.
    ({"description": "d"}, None, Err("missing field `type`")),
    ({"type": 0}, None, Err("dict keys must have type str")),
    (scalar([], kind="alpha.vector.leaf.function"), None,
     Err("unknown variant `alpha.vector.leaf.function`, expected `alpha.scalar.branch.function` or "
         "`alpha.scalar.leaf.function`")),
    (scalar([{"type": "vector.completion", "messages": {"$jmespath": "m"}, "responses": []}]), None,
     Err("unknown variant `vector.completion`, expected `alpha.scalar.function` or "
         "`placeholder.alpha.scalar.function`")),
    (scalar([{"type": "alpha.scalar.function", "remote": "mock", "name": "c"}]), None,
     Err("missing field `input`")),
    (scalar([{"type": "alpha.scalar.function", "input": {"$jmespath": "input.a"}}]), None,
     Err("missing field `remote`")),
    (["alpha.scalar.leaf.function", "d", OBJECT], None,
     Err("invalid length 2, expected struct variant RemoteFunction::Leaf with 3 elements")),
    # Rules before any draw, in their order.
    (["alpha.scalar.leaf.function", "d", OBJECT, []], None,
     Err("AB01: Expected alpha.scalar.branch.function, got alpha.scalar.leaf.function")),
    (scalar([], description=" \u3000\n"), None, Err("QD01: Description must not be empty")),
    (scalar([], description="\u00e9" * 175), None, Err("AB03: Functions must have at least one task")),
    (scalar([], description="\u00e9" * 175 + "x"), None,
     Err("QD02: Description is 351 bytes, exceeds maximum of 350 bytes")),
    (scalar([], schema={"type": "object", "properties": {}}), None,
     Err("QI01: input_schema must produce at least 2 distinct example inputs, got 1")),
    (scalar([]), None, Err("AB03: Functions must have at least one task")),
    # Whole runs.
    (scalar([VARYING]), None, None),
    (scalar([VARYING, {**CALL, "input": {"$jmespath": "input.a"}}]), None, None),
    (scalar([placeholder({"$jmespath": "{a: `true`}"})]), None,
     Err(f"AB10: Task [0]: task input is a fixed value {DASH} task inputs must be derived from the "
         "parent input, otherwise the score is useless")),
    # Skipped whenever a is true and fixed otherwise: the skip counts as a second value.
    (scalar([VARYING, placeholder({"$jmespath": "{a: `false`}"}, skip={"$jmespath": "input.a"})]), None, None),
    (scalar([VARYING, placeholder({"$jmespath": "{x: 'a'}"}, skip={"$jmespath": "input.a"},
                                  schema={"type": "object", "required": ["x"],
                                          "properties": {"x": {"type": "string", "enum": ["a"]}}})]),
     None,
     Err("AB11: Task [1]: placeholder scalar field validation failed: "
         "QI01: input_schema must produce at least 2 distinct example inputs, got 1")),
    (scalar([placeholder({"$jmespath": "{a: 'no'}"})], schema=FIXED), None,
     Err('CV04: Input {"n":5}, task [0]: compiled input does not match placeholder\'s input_schema\n\n'
         'Input: {"a":"no"}\n\nSchema: {"type":"object","properties":{"a":{"type":"boolean"}},'
         '"required":["a"]}')),
    (scalar([placeholder({"$jmespath": "{a: `true`}"}, skip={"$jmespath": "`true`"})], schema=FIXED),
     None,
     Err(f'CV42: Input {{"n":5}}: all tasks were skipped {DASH} at least one task must run for every '
         "valid input")),
    (scalar([CALL], schema=FIXED), {},
     Err('CV06: Input {"n":5}, task [0]: referenced scalar.function \'mock/c\' not found in children')),
    (scalar([CALL], schema=FIXED),
     {"mock/c": {"type": "scalar.function", "description": "c", "input_schema": {"type": "string"},
                 "tasks": []}},
     Err('CV07: Input {"n":5}, task [0]: compiled input does not match child function\'s input_schema '
         '(mock/c)\n\nInput: 5\n\nSchema: {"type":"string"}')),
    # Children are read as any published definition; a fault in one is the union's.
    (scalar([CALL], schema=FIXED), {"mock/c": {"type": "alpha.scalar.leaf.function"}},
     Err("data did not match any variant of untagged enum FullRemoteFunction")),
]


@pytest.mark.parametrize("run", range(3))
@pytest.mark.parametrize("function, children, expected", SCALAR_CASES)
def test_scalar_branch(function, children, expected, run):
    check(lambda f: alpha_check_branch_scalar_function(f, children), function, expected)


ITEMS = {"items": {"type": "boolean"}}
VECTOR_CALL = {"type": "alpha.vector.function", "remote": "mock", "name": "v",
               "input": {"items": {"$jmespath": "input.items"}}}
SCALAR_CALL = {"type": "alpha.scalar.function", "remote": "mock", "name": "s", "input": {"$jmespath": "input.items"}}


def vector(tasks, schema=ITEMS, description="d", kind="alpha.vector.branch.function"):
    return {"type": kind, "description": description, "input_schema": schema, "tasks": tasks}


VECTOR_CASES = [
    (vector([{**VECTOR_CALL, "type": 4}]), None, Err("invalid value: integer `4`, expected variant index 0 <= i < 4")),
    (vector([], kind="alpha.vector.leaf.function"), None,
     Err("AW01: Expected alpha.vector.branch.function, got alpha.vector.leaf.function")),
    (vector([], schema={"items": {"anyOf": []}}), None,
     Err("QI01: input_schema must produce at least 2 distinct example inputs, got 0")),
    (vector([]), None, Err("AW02: Functions must have at least one task")),
    (vector([SCALAR_CALL]), None,
     Err("AW08: A branch vector function with a single task must use a vector-like task "
         "(vector.function or placeholder.vector.function)")),
    (vector([SCALAR_CALL, SCALAR_CALL, VECTOR_CALL]), None,
     Err("AW09: At most 50% of tasks in a branch vector function may be scalar-like, found 2/3 (67%)")),
    # Without children a vector call is neither looked up nor tried; its inputs vary.
    (vector([VECTOR_CALL]), None, None),
    (vector([{**VECTOR_CALL, "type": 1}]), None, None),
    (vector([{**VECTOR_CALL, "input": {"items": {"$jmespath": "[`true`, `false`]"}}}]), None,
     Err(f"AW18: Task [0]: task input is a fixed value {DASH} task inputs must be derived from the "
         "parent input, otherwise the score is useless")),
]


@pytest.mark.parametrize("run", range(3))
@pytest.mark.parametrize("function, children, expected", VECTOR_CASES)
def test_vector_branch(function, children, expected, run):
    check(lambda f: alpha_check_branch_vector_function(f, children), function, expected)


# Every input holds 2, 7 or 12 fives (drawn in a random order), so the parent's
# output length is one of those; a child's or a placeholder's length that
# differs is CV14 however large it is, and nothing of that size is drawn.
FIVES = {"items": {"type": "integer", "minimum": 5, "maximum": 5}}


def child_of_length(length):
    return {"mock/v": {"type": "vector.function", "description": "v",
                       "input_schema": {"type": "object", "required": ["items"],
                                        "properties": {"items": {"type": "array", "items": {"type": "integer"}}}},
                       "tasks": [], "output_length": {"$jmespath": f"`{length}`"},
                       "input_split": {"$jmespath": "[input]"}, "input_merge": {"$jmespath": "input[0]"}}}


PLACEHOLDER_OF_100000 = {"type": "placeholder.alpha.vector.function", "input_schema": {"items": {"type": "integer"}},
                         "input": {"items": {"$starlark": "[5] * 100000"}}}

LENGTH_MISMATCH_CASES = [
    (vector([VECTOR_CALL], schema=FIVES), child_of_length(3), 3),
    (vector([VECTOR_CALL], schema=FIVES), child_of_length(65536), 65536),
    (vector([VECTOR_CALL], schema=FIVES), child_of_length(100000), 100000),
    (vector([VECTOR_CALL], schema=FIVES), child_of_length(2**64 - 1), 2**64 - 1),
    (vector([PLACEHOLDER_OF_100000], schema=FIVES), None, 100000),
]


@pytest.mark.parametrize("function, children, length", LENGTH_MISMATCH_CASES)
def test_vector_branch_length_mismatch(function, children, length):
    with pytest.raises(ValueError) as info:
        alpha_check_branch_vector_function(function, children)
    assert info.value.args[0] in {
        f'CV14: Input {{"items":[{",".join(["5"] * n)}]}}, task [0]: output expression produced a vector of '
        f"length {length} but parent function's output_length is {n}"
        for n in (2, 7, 12)}
