"""The five compile functions end to end: expressions evaluated for each target
type, specials, input templates, function definitions and task templates, and
the bounds that keep one compile from running away."""
import signal
import time

import pytest

from helpers import Err, Prefix, check, check_in_capped_process
from kestrune_sdk import _native as n

SCHEMA = {"type": "object", "properties": {}}
OUTPUT = {"$special": "output"}
ONE = Err("expected one value, found many")
MISMATCH = Err("data did not match any variant of untagged enum OneOrMany")
UNSUPPORTED = Err("unsupported special expression")
NOT_A_FUNCTION = Err("data did not match any variant of untagged enum Function")


def J(text):
    return {"$jmespath": text}


def S(source):
    return {"$starlark": source}


def SP(name):
    return {"$special": name}


def call(input_template, **extra):
    """A task that calls a mock remote function with the given input template."""
    return {"type": "scalar.function", "remote": "mock", "name": "f", "input": input_template, "output": OUTPUT, **extra}


def inline(*tasks, kind="scalar.function", **extra):
    return {"type": kind, "tasks": list(tasks), **extra}


def remote_vector(**extra):
    base = {"type": "vector.function", "description": "d", "input_schema": SCHEMA, "tasks": [],
            "output_length": J("`1`"), "input_split": J("[input]"), "input_merge": J("input[0]")}
    return {**base, **extra}


def run(fn, args, expected):
    check(lambda a: fn(*a), args, expected)


# Each target type reached through the function that evaluates it.
def as_count(expression, value):
    return n.compile_function_output_length(remote_vector(output_length=expression), value)


def as_boolean(expression, value):
    """True when the task is skipped."""
    return n.compile_function_tasks(inline(call(1, skip=expression)), value)[0] is None


def as_input(template, value):
    return n.compile_function_tasks(inline(call(template)), value)[0]["input"]


def as_inputs(expression, value):
    return n.compile_function_input_split(remote_vector(input_split=expression), value)


def as_merge(expression, values):
    return n.compile_function_input_merge(remote_vector(input_merge=expression), values)


ITEMS = {"items": [{"a": 1}, {"a": 2}], "ok": True, "oks": [True], "empty": [], "half": 2.0}
JMESPATH_PARSE = Err("Parse error: Unexpected token identifier (at position 2)")

RESULT_SHAPES = [
    (as_count, J("length(input.items)"), ITEMS, 2),
    (as_count, J("input.items[0].a"), ITEMS, 1),
    (as_count, J("map"), ITEMS, ONE),
    (as_count, J("input.items[].a"), ITEMS, ONE),
    (as_count, J("input.items"), ITEMS, MISMATCH),
    (as_count, J("input.half"), ITEMS, MISMATCH),
    (as_count, J("add(`1`, `1`)"), ITEMS, MISMATCH),
    (as_count, J("[input.items[0].a, input.nothing, input.items[1].a]"), ITEMS, ONE),
    (as_count, J("[input.nothing, input.items[1].a]"), ITEMS, 2),
    (as_count, J("`-1`"), ITEMS, MISMATCH),
    (as_count, J("`4294967296`"), ITEMS, 4294967296),
    (as_count, J("`18446744073709551615`"), ITEMS, 18446744073709551615),
    (as_count, J("a b"), ITEMS, JMESPATH_PARSE),
    (as_count, J(""), ITEMS, Err("Parse error: Unexpected end of expression (at position 0)")),
    (as_count, J("length(`1`)"), ITEMS, Prefix("Runtime error: ")),
    (as_count, S("len(input['items'])"), ITEMS, 2),
    (as_count, S("[1, None, 2]"), ITEMS, ONE),
    (as_count, S("[None, 7]"), ITEMS, 7),
    (as_count, S("x = 5"), ITEMS, ONE),
    (as_count, S("2.0"), ITEMS, Err("starlark conversion error: expected int")),
    (as_boolean, J("input.ok"), ITEMS, True),
    (as_boolean, J("input.oks"), ITEMS, True),
    (as_boolean, J("input.empty"), ITEMS, ONE),
    (as_boolean, J("input.items[0]"), ITEMS, MISMATCH),
    (as_boolean, J("input.nothing"), ITEMS, ONE),
    (as_boolean, J("`false`"), ITEMS, False),
    (as_boolean, S("None == None"), ITEMS, True),
    (as_boolean, S("1"), ITEMS, Err("starlark conversion error: expected bool")),
    (as_boolean, SP("input"), ITEMS, UNSUPPORTED),
    (as_input, J("[input.items[0].a, input.nothing, input.items[1].a]"), ITEMS, ONE),
    (as_input, J("input.items"), ITEMS, [{"a": 1}, {"a": 2}]),
    (as_input, SP("input"), ITEMS, ITEMS),
    (as_input, J("a b"), ITEMS, JMESPATH_PARSE),
    (as_inputs, J("input.items"), ITEMS, [{"a": 1}, {"a": 2}]),
    (as_inputs, J("[input.items, `null`]"), ITEMS, [{"a": 1}, {"a": 2}]),
    (as_inputs, J("[input.items, input.items]"), ITEMS, [[{"a": 1}, {"a": 2}]] * 2),
    (as_inputs, J("[input.items, `null`, input.items]"), ITEMS, ONE),
    (as_inputs, J("`5`"), ITEMS, MISMATCH),
    (as_inputs, S("[[1, 2], [3]]"), ITEMS, [[1, 2], [3]]),
    (as_inputs, S("({'a': 1},)"), ITEMS, Err("starlark conversion error: expected list")),
    (as_inputs, S("[[None]]"), ITEMS, Err("starlark conversion error: Input: expected value")),
    (as_merge, J("input[0].items"), [ITEMS], [{"a": 1}, {"a": 2}]),
    (as_merge, J("[`null`, input[0].ok]"), [ITEMS], True),
    (as_merge, J("input[0]"), [{"z": 1, "a": 2}], {"a": 2, "z": 1}),
    (as_merge, S("input[0]"), [{"z": 1, "a": 2}], {"z": 1, "a": 2}),
    (as_merge, S("[1, None]"), [], 1),
]


@pytest.mark.parametrize("fn, expression, value, expected", RESULT_SHAPES)
def test_results_become_one_value_or_many(fn, expression, value, expected):
    run(fn, (expression, value), expected)


def test_the_same_expression_twice_gives_the_same_result():
    f = inline(call(J("input")), call(J("input")))
    first, second = n.compile_function_tasks(f, {"b": [1.5, "x"], "a": True})
    assert first == second


SPECIALS = [
    (as_count, SP("input_items_output_length"), {"items": [1, 2, 3], "context": {"q": "x"}, "other": True}, 3),
    (as_inputs, SP("input_items_optional_context_split"), {"items": [1, 2, 3], "context": {"q": "x"}, "other": True},
     [{"items": [1], "context": {"q": "x"}}, {"items": [2], "context": {"q": "x"}},
      {"items": [3], "context": {"q": "x"}}]),
    (as_count, SP("input_items_output_length"), {"items": []}, 0),
    (as_inputs, SP("input_items_optional_context_split"), {"items": []}, []),
    (as_inputs, SP("input_items_optional_context_split"), {"items": ["a"]}, [{"items": ["a"]}]),
    (as_count, SP("input_items_output_length"), {"items": "abc"}, UNSUPPORTED),
    (as_count, SP("input_items_output_length"), {"context": 1}, UNSUPPORTED),
    (as_count, SP("input_items_output_length"), [1], UNSUPPORTED),
    (as_inputs, SP("input_items_optional_context_split"), {"items": "abc"}, UNSUPPORTED),
    (as_inputs, SP("input_items_optional_context_split"), {"context": 1}, UNSUPPORTED),
    (as_inputs, SP("input_items_optional_context_split"), [1], UNSUPPORTED),
    (as_inputs, SP("input_items_output_length"), {"items": []}, UNSUPPORTED),
    (as_count, SP("input_items_optional_context_split"), {"items": []}, UNSUPPORTED),
    (as_count, SP("output"), {"items": []}, UNSUPPORTED),
    (as_merge, SP("input_items_optional_context_merge"),
     [{"items": [1], "context": "c"}, {"items": [2, 3], "context": "d"}], {"items": [1, 2, 3], "context": "c"}),
    (as_merge, SP("input_items_optional_context_merge"), [], {"items": []}),
    (as_merge, SP("input_items_optional_context_merge"), [{"context": 1}], {"items": [], "context": 1}),
    (as_merge, SP("input_items_optional_context_merge"), [{"items": "x"}, {"items": [2]}], {"items": [2]}),
    (as_merge, SP("input_items_optional_context_merge"), [{"items": [1]}, 5], UNSUPPORTED),
    (as_merge, SP("input"), [{"b": 1, "a": 2}], [{"b": 1, "a": 2}]),
    (as_merge, SP("task_output_weighted_sum"), [], UNSUPPORTED),
    (as_input, SP("input_items_optional_context_merge"), [{"items": [1]}, {"items": [2]}], {"items": [1, 2]}),
    (as_input, SP("input_items_optional_context_merge"), {"items": [1]}, UNSUPPORTED),
    (as_input, J("l1_normalize(`[1, 3]`)"), {}, [0.25, 0.75]),
    (as_input, J("l1_normalize(`[0, 0, 0, 0]`)"), {}, [0.25, 0.25, 0.25, 0.25]),
    (as_input, J("l1_normalize(`[-1, 1]`)"), {}, [-0.5, 0.5]),
    (as_input, J("l1_normalize(`[]`)"), {}, []),
]


@pytest.mark.parametrize("fn, expression, value, expected", SPECIALS)
def test_specials(fn, expression, value, expected):
    run(fn, (expression, value), expected)


TEMPLATES = [
    ({"b": [1, {"c": True}], "a": "x"}, {}, {"b": [1, {"c": True}], "a": "x"}),
    ({"a": J("input.x")}, {"x": 5}, {"a": 5}),
    ({"a": J("input.x")}, {}, ONE),
    (["first", J("input.missing"), "last"], {}, ["first", "last"]),
    ([J("input.list")], {"list": [1, 2]}, [[1, 2]]),
    ([J("[input.a, input.missing, input.b]")], {"a": 1, "b": 2}, [1, 2]),
    ([J("[input.missing, input.b]")], {"a": 1, "b": 2}, [2]),
    ({"k": J("[input.a, input.b]")}, {"a": 1, "b": 2}, {"k": [1, 2]}),
    ({"k": J("[input.a, input.missing, input.b]")}, {"a": 1, "b": 2}, ONE),
    ({"k": J("{x: input.missing}")}, {}, MISMATCH),
    ({"k": J("[[input.missing]]")}, {}, MISMATCH),
    ({"a": J("input.obj")}, {"obj": {"z": 1, "b": J("input.x")}, "x": 3}, {"a": {"b": 3, "z": 1}}),
    (SP("input"), {"b": 1, "a": 2}, {"b": 1, "a": 2}),
    (J("input"), {"b": 1, "a": {"d": 1, "c": 2}}, {"a": {"c": 2, "d": 1}, "b": 1}),
    ({"type": "text", "text": J("input")}, "hi", {"type": "text", "text": "hi"}),
    # A whole result is never an expression; a member of one is.
    (J("input.v"), {"v": J("input.ok")}, J("input.ok")),
    (J("input.v"), {"v": {"k": J("input.ok")}, "ok": 7}, {"k": 7}),
    # A Starlark result holds no expression.
    (S("{'k': {'$jmespath': 'input'}}"), {}, {"k": J("input")}),
    ([S("[1, None, 2]"), S("None"), S("[[3]]")], {}, [1, 2, [[3]]]),
    ({"$jmespath": "input.x", "extra": 1}, {"x": 1}, {"$jmespath": "input.x", "extra": 1}),
    ({"$jmespath": 5}, {}, {"$jmespath": 5}),
    ([SP("input")], [1, 2], [[1, 2]]),
    ({"m": J("map")}, {}, ONE),
]


@pytest.mark.parametrize("template, value, expected", TEMPLATES)
def test_input_templates(template, value, expected):
    run(as_input, (template, value), expected)


STARLARK = [
    ("1 + 2", 3),
    ("x = 2\nx * 3", 6),
    ("x = 5", ONE),
    ("", ONE),
    ("# only a comment", ONE),
    ("if True:\n    5", ONE),
    ("def f(n):\n    return n + 1\nf(input['k'])", 2),
    ("def f(*, a):\n    return a\nf(a = 3)", 3),
    ("(lambda x: x * 2)(4)", 8),
    ("t = 0\nfor i in range(3):\n    t += i\nt", 3),
    ("input = 9\ninput", 9),
    ("[output, map]", ONE),
    ("sum([1, 2.5])", 3.5),
    ("sum([0.1, 0.2])", 0.30000000000000004),
    ("abs(-9223372036854775808)", 9.223372036854776e18),
    ("round(-2.5)", -3),
    ("round(1e300 * 1e300 - 1e300 * 1e300)", 0),
    ("{'b': 1, 'a': 2}", {"b": 1, "a": 2}),
    ("input", {"k": 1}),
    ("input['k'] = 2\ninput", {"k": 2}),
    ("input['k'] = 2\nfail('after')", Prefix("starlark evaluation error: error: fail: after\n")),
    ("x = {}\nx['a'] = input\nx['a']['k'] += 1\n[x, input]", [{"a": {"k": 2}}, {"k": 2}]),
    ("f'x'", Prefix("starlark parse error: ")),
    ("def f(a, /):\n    return a\nf(1)", Prefix("starlark parse error: ")),
    ("load('lib', 'x')", Prefix("starlark evaluation error: error: cannot load lib")),
    ("def f(n):\n    return f(n)\nf(1)", Prefix("starlark evaluation error: Traceback (most recent call last):\n")),
    ("def f(x: int):\n    return x\nf('a')", Prefix("starlark evaluation error: ")),
    ("print('x')", Prefix("starlark evaluation error: error: undefined: print\n --> expression:1:1\n")),
    ("sum([1, True])", Prefix("starlark evaluation error: error: sum: expected number, got bool")),
    ("float('1.5')", Prefix("starlark evaluation error: ")),
    ("(1, 2)", Err("starlark conversion error: InputValueExpression: unsupported type: tuple")),
    ("x = []\nx.append(x)\nx", Err("starlark conversion error: recursion limit exceeded")),
    ("a = 1\nfor i in range(5000):\n    a = [a]\na", Err("starlark conversion error: recursion limit exceeded")),
    # White space is Unicode's; chr makes characters only.
    ("'a\\u00a0b c'.split()", ["a", "b", "c"]),
    ("'\\u3000x\\u3000'.strip()", "x"),
    ("chr(0xD800)", Prefix("starlark evaluation error: error: chr: Unicode code point 55296 is a surrogate")),
    # No bytes: \x and octal escapes are code points, and b"" does not parse.
    ("'\\xe9\\351'", "éé"),
    ("len('\\xe9')", 1),
    ("b'\\xe9'", Prefix("starlark parse error: error: bytes literals are not supported\n")),
    ("'\\ud800'", Prefix("starlark parse error: error: escape sequence \\ud800 denotes a surrogate")),
]


@pytest.mark.parametrize("source, expected", STARLARK)
def test_starlark_expressions(source, expected):
    run(as_input, (S(source), {"k": 1}), expected)


# Strings are code points: each case over a text of wider code points (the
# compile's shared input) and over its twin of one byte per code point.
TEXT, TWIN = "é日本語 héllo", "eJPN hello"
OUT_OF_RANGE = Prefix("starlark evaluation error: error: index 10 out of range: length 10\n")
STRINGS = [
    ("len(input['t'])", 10, 10),
    ("input['t'][1]", "日", "J"),
    ("input['t'][-10]", "é", "e"),
    ("input['t'][1:3]", "日本", "JP"),
    ("input['t'][::-1]", "olléh 語本日é", "olleh NPJe"),
    ("input['t'][-2:0:-3]", "lh本", "lhP"),
    ("list(input['t'].elems())", list(TEXT), list(TWIN)),
    ("input['t'].find('l')", 7, 7),
    ("input['t'].index('o')", 9, 9),
    ("input['t'].rfind('l')", 8, 8),
    ("input['t'].count('l', 0, -2)", 1, 1),
    ("ord(input['t'][0])", 233, 101),
    ("input['t'][10]", OUT_OF_RANGE, OUT_OF_RANGE),
]


@pytest.mark.parametrize("source, text, twin", STRINGS)
def test_starlark_strings_count_code_points(source, text, twin):
    run(as_input, (S(source), {"t": TEXT}), text)
    run(as_input, (S(source), {"t": TWIN}), twin)


# Each code point of a long text, by index, in a fraction of a second (a walk
# from the start for each would take minutes).
def test_indexing_every_code_point_of_a_long_text_is_fast():
    text = "é日本語 héllo😿" * 20_000
    source = "t = input['t']\n[t[i] for i in range(len(t)) if t[i] == '😿']"
    start = time.monotonic()
    assert as_input(S(source), {"t": text}) == ["😿"] * 20_000
    assert time.monotonic() - start < 10


def test_starlark_variables_and_changes_do_not_survive_an_evaluation():
    f = inline(call(S("input = 5\ninput")), call(S("input['k'].append(9)\ninput['d']['x'] = 1\ninput")),
               call(S("a = input['k']\na += [map]\n[len(input['k']), input['k'], sorted(input)]"), map=J("`2`")),
               call(S("input['d'].update(a=map)\ninput['d']"), map=J("`2`")),
               call(S("input"), map=J("`2`")))
    value = {"k": [1], "d": {}}
    assert [t["input"] if isinstance(t, dict) else [c["input"] for c in t]
            for t in n.compile_function_tasks(f, value)] == [
        5, {"k": [1, 9], "d": {"x": 1}}, [[2, [1, 0], ["d", "k"]], [2, [1, 1], ["d", "k"]]],
        [{"a": 0}, {"a": 1}], [value, value]]


# ---- Function definitions ----

SCALAR_INLINE = inline()
REMOTE_SCALAR = {"type": "scalar.function", "description": "d", "input_schema": SCHEMA, "tasks": []}
INLINE_VECTOR = inline(kind="vector.function", input_split=J("[input]"), input_merge=J("input[0]"))

DEFINITIONS = [
    # definition, validate_function_input, output length, split, merge (of [{}])
    (SCALAR_INLINE, None, None, None, None),
    (REMOTE_SCALAR, True, None, None, None),
    ({**REMOTE_SCALAR, "output_length": 3}, True, None, None, None),
    (remote_vector(), True, 1, [{}], {}),
    (INLINE_VECTOR, None, None, [{}], {}),
    (inline(kind="vector.function"), None, None, None, None),
    (inline(kind="vector.function", input_split=None), None, None, None, None),
    # A remote vector definition that fails only in a remote field is inline.
    ({**remote_vector(), "output_length": 3}, None, None, [{}], {}),
    ({**remote_vector(), "description": 5}, None, None, [{}], {}),
    ({**remote_vector(), "input_split": None}, None, None, None, {}),
    ({k: v for k, v in remote_vector().items() if k != "output_length"}, None, None, [{}], {}),
]


@pytest.mark.parametrize("definition, valid, length, split, merge", DEFINITIONS)
def test_function_forms(definition, valid, length, split, merge):
    assert n.validate_function_input(definition, {}) == valid
    assert n.compile_function_output_length(definition, {}) == length
    assert n.compile_function_input_split(definition, {}) == split
    assert n.compile_function_input_merge(definition, [{}]) == merge
    assert n.compile_function_tasks(definition, {}) == []


BAD_DEFINITIONS = [
    {"tasks": []},
    {"type": "Scalar.function", "tasks": []},
    {"type": "scalar.function"},
    {"type": "scalar.function", "tasks": [{"type": "unknown"}]},
    ["scalar.function", []],
    ["scalar.function", "d", SCHEMA, []],
    {"type": "scalar.function", "tasks": [call(1, skip=True)]},
    {"type": "scalar.function", "tasks": [call(1, map=2)]},
    {"type": "scalar.function", "tasks": [{"type": "placeholder.vector.function"}]},
    {"type": "scalar.function", "tasks": [{"type": "vector.completion", "output": OUTPUT}]},
    {"type": "scalar.function", "tasks": [{"type": "scalar.function", "input": 1, "output": OUTPUT}]},
    {"type": "scalar.function", "tasks": [{"type": 5, "input": 1, "output": OUTPUT}]},
    {"type": "scalar.function", "tasks": [["scalar.function", "mock", "f", None, None, 1, OUTPUT]]},
    {"type": "scalar.function", "tasks": [["placeholder.scalar.function", SCHEMA, None, None, 1]]},
    {"type": "scalar.function", "tasks": [[]]},
    {"type": "scalar.function", "tasks": [call({"$jmespath": "a", "$starlark": "b"}, output=J(""), skip={})]},
]


@pytest.mark.parametrize("definition", BAD_DEFINITIONS)
def test_malformed_definitions_name_only_the_function_union(definition):
    for fn in (n.validate_function_input, n.compile_function_tasks, n.compile_function_output_length,
               n.compile_function_input_split):
        run(fn, (definition, {}), NOT_A_FUNCTION)
    run(n.compile_function_input_merge, (definition, []), NOT_A_FUNCTION)


ARGUMENTS = [
    (n.compile_function_tasks, (SCALAR_INLINE, None), Err("data did not match any variant of untagged enum InputValue")),
    (n.compile_function_tasks, (SCALAR_INLINE, bytearray(b"x")),
     Err("unexpected type: 'bytearray' object is not an instance of 'bytes'")),
    (n.compile_function_tasks, (SCALAR_INLINE, 2**64),
     Err("invalid type: integer `18446744073709551616` as u128, expected any value")),
    (n.compile_function_input_merge, (INLINE_VECTOR, {}),
     Err("unexpected type: 'dict' object is not an instance of 'Sequence'")),
    (n.compile_function_input_merge, (INLINE_VECTOR, [None]),
     Err("data did not match any variant of untagged enum InputValue")),
    # The function is read first.
    (n.compile_function_tasks, ({}, None), NOT_A_FUNCTION),
    (n.validate_function_input, (SCALAR_INLINE, {"anything": [1.5]}), None),
]


@pytest.mark.parametrize("fn, args, expected", ARGUMENTS)
def test_arguments(fn, args, expected):
    run(fn, args, expected)


def placeholder_vector(**extra):
    return {"type": "placeholder.vector.function", "input_schema": SCHEMA, "output_length": J("a b"),
            "input_split": S("f'"), "input_merge": SP("input"), "input": J("input"), "output": OUTPUT, **extra}


def test_each_kind_of_task_is_written_with_type_first_in_its_key_order():
    f = inline(
        call(J("input")),
        {"type": "vector.function", "remote": "github", "owner": "o", "repository": "r", "commit": "c",
         "input": 1, "output": J("x")},
        {"type": "placeholder.scalar.function", "input_schema": SCHEMA, "input": [1], "output": S("1")},
        placeholder_vector(),
        {**call(1), "owner": "ignored", "description": "ignored"},
    )
    tasks = n.compile_function_tasks(f, {"q": 1})
    assert [list(t) for t in tasks] == [
        ["type", "remote", "name", "input", "output"],
        ["type", "remote", "owner", "repository", "commit", "input", "output"],
        ["type", "input_schema", "input", "output"],
        ["type", "input_schema", "output_length", "input_split", "input_merge", "input", "output"],
        ["type", "remote", "name", "input", "output"],
    ]
    # Expressions that are carried over are not evaluated, whatever they hold.
    assert tasks[3] == {"type": "placeholder.vector.function", "input_schema": SCHEMA, "output_length": J("a b"),
                        "input_split": S("f'"), "input_merge": SP("input"), "input": {"q": 1}, "output": OUTPUT}
    assert tasks[1]["output"] == J("x")


TASK_LISTS = [
    # One entry of each kind: skipped (None), unmapped (one task), mapped (a list of two).
    ([call(1, skip=J("`true`")), call(2), call(J("map"), map=J("`2`"))], {},
     [None, 2, [0, 1]]),
    ([call(1, skip=J("`true`"), map=J("a b"))], {}, [None]),
    ([call(1, skip=J("`false`"))], {}, [1]),
    ([call(1, skip=J("`null`"))], {}, ONE),
    ([call(1, skip=SP("input"))], {}, UNSUPPORTED),
    ([call(1, skip=None, map=None)], {}, [1]),
    ([call(1, map=J("`0`"))], {}, [[]]),
    ([call(J("map"), map=J("`1`"))], {}, [[0]]),
    ([call(J("[input.k, map]"), map=S("3")), call(S("str(map)"))], {"k": "v"},
     [[["v", 0], ["v", 1], ["v", 2]], "None"]),
    # A result is read by the input value's rules: [0, "v"] names the first content kind.
    ([call(J("[map, input.k]"), map=J("`1`"))], {"k": "v"}, [[{"type": "text", "text": "v"}]]),
    ([call(J("map"), map=J("length(input)")), call(J("[map, `1`]"))], [1, 2], [[0, 1], 1]),
    ([call(1, map=J("add(`1`, `1`)"))], {}, MISMATCH),
    ([call(1, map=J("[`null`, `2`]"))], {}, [[1, 1]]),
    ([call(1, map=J("map"))], {}, ONE),
    # The third copy finds nothing: the whole call fails.
    ([call(S("[1, 1, None][map]"), map=J("`3`"))], {}, ONE),
    ([call(S("1 // (1 - map)"), map=J("`2`"))], {}, Prefix("starlark evaluation error: ")),
    ([call(1), call(1, skip=S("True"))], {}, [1, None]),
    ([call(J("input"), type=0), {**call(1), "type": "placeholder.scalar.function", "input_schema": SCHEMA}], 5,
     [5, 1]),
    ([["placeholder.scalar.function", SCHEMA, None, J("`2`"), J("map"), OUTPUT]], {}, [[0, 1]]),
    ([["placeholder.vector.function", SCHEMA, J("a"), J("b"), J("c"), None, None, 7, OUTPUT]], {}, [7]),
    ([call(1, map=J("`9223372036854775808`"))], {},
     Err("map count 9223372036854775808 exceeds the compile work limit")),
]


def inputs_of(entries):
    out = []
    for entry in entries:
        if entry is None or not isinstance(entry, list):
            out.append(entry if entry is None else entry["input"])
        else:
            out.append([task["input"] for task in entry])
    return out


@pytest.mark.parametrize("tasks, value, expected", TASK_LISTS)
def test_tasks_skipped_mapped_and_compiled(tasks, value, expected):
    run(lambda f, v: inputs_of(n.compile_function_tasks(f, v)), (inline(*tasks), value), expected)


def test_the_definition_is_untouched_and_compiles_again():
    f = inline(call({"a": J("input"), "b": [S("map")]}, map=J("`2`")))
    snapshot = repr(f)
    first = n.compile_function_tasks(f, 1)
    assert repr(f) == snapshot
    assert n.compile_function_tasks(f, 1) == first


# ---- Bounds ----

BOUNDS = [
    (J("input"), {"x": J("input")}, Err("recursion limit exceeded")),
    (J("input"), {"a": J("input"), "b": J("input")}, Err("recursion limit exceeded")),
    (J("input" + " | [@, @]" * 40), 1, Err("compile work limit exceeded")),
    (J("length(input" + " | [@, @]" * 40 + " | []" * 40 + ")"), 1,
     Err("Runtime error: Search made too many values (at position 0)")),
    (S("a = [1]\nfor i in range(40):\n    a = [a, a]\na"), {}, Err("compile work limit exceeded")),
    ([J("input.x")] * 3, {"x": [J("input.x")] * 3}, Err("recursion limit exceeded")),
]


@pytest.mark.parametrize("template, value, expected", BOUNDS)
def test_compiles_that_would_not_end_fail(template, value, expected):
    run(as_input, (template, value), expected)


LONG = "a" * 2_000_000
KEYS = [f"k{i:06}" for i in range(0, 400_000)]
# Texts and objects long enough that a quadratic search or merge would not end.
LONG_INPUTS = [
    (J("contains(input.s, input.t)"), {"s": LONG, "t": LONG[:1_000_000] + "b"}, False),
    (J("contains(input.s, input.t)"), {"s": LONG + "b", "t": LONG[:1_000_000] + "b"}, True),
    (J("length(merge(input.odd, input.even))"),
     {"odd": dict.fromkeys(KEYS[1::2], 1), "even": dict.fromkeys(KEYS[::2], 2)}, 400_000),
    # Objects written with their keys in descending order, in the expression itself.
    (J("length({" + ", ".join(f"{k}: input" for k in reversed(KEYS)) + "})"), 1, 400_000),
    (J("length(`{" + ", ".join(f'"{k}": 1' for k in reversed(KEYS)) + "}`)"), 1, 400_000),
    (J("length(join(input.t, input.items))"), {"t": LONG[:1000], "items": ["b"] * 10_000}, 10_009_000),
    # 100 GB of text is refused before it is made.
    (J("join(input.t, input.items)"), {"t": LONG[:1_000_000], "items": ["b"] * 100_000},
     Err("Runtime error: Search made too many values (at position 0)")),
]


@pytest.mark.parametrize("template, value, expected", LONG_INPUTS)
def test_long_inputs_are_searched_in_linear_time(template, value, expected):
    run(as_input, (template, value), expected)


MB_TEXT = "'a' * 1_000_000"
MB_INPUT = "{'s': %s}" % MB_TEXT


def tasks_call(template, value, count=None):
    """The source of a compile_function_tasks call with one task."""
    mapped = "" if count is None else ", 'map': {'$jmespath': '`%d`'}" % count
    task = "{'type': 'scalar.function', 'remote': 'mock', 'name': 'f', 'input': %s, 'output': %r%s}" % (
        template, OUTPUT, mapped)
    return "len(_native.compile_function_tasks({'type': 'scalar.function', 'tasks': [%s]}, %s)[0])" % (task, value)


# Texts copied into results many times over, each case well past 2 GiB if every
# copy were made: refused before the memory is taken. The calls are Python source.
BYTE_BOUNDS = [
    (tasks_call(repr(J("input.s")), MB_INPUT, 3000), Err("compile work limit exceeded")),
    (tasks_call(repr(S("input['s']")), MB_INPUT, 3000), Err("compile work limit exceeded")),
    (tasks_call(repr(SP("input")), MB_INPUT, 3000), Err("compile work limit exceeded")),
    (tasks_call(repr(S("[input['s']] * 3000")), MB_INPUT), Err("compile work limit exceeded")),
    (tasks_call(repr(S("s = 'a' * (128 << 20)\n[s] * 8")), "{}"), Err("compile work limit exceeded")),
    (tasks_call(MB_TEXT, "{}", 3000), Err("compile work limit exceeded")),
    ("_native.compile_function_input_split(%r, {'items': [0] * 3000, 'context': %s})"
     % (remote_vector(input_split=SP("input_items_optional_context_split")), MB_TEXT),
     Err("compile work limit exceeded")),
    (tasks_call(repr(J("input.s")), MB_INPUT, 300), 300),
]


@pytest.mark.parametrize("call, expected", BYTE_BOUNDS)
def test_compiles_whose_texts_would_fill_memory_fail(call, expected):
    check_in_capped_process(call, expected, memory=2 << 30)


def test_a_doubling_map_is_refused_before_it_is_compiled():
    run(lambda f, v: n.compile_function_tasks(f, v), (inline(call(1, map=J("`1000000000000`"))), {}),
        Err("map count 1000000000000 exceeds the compile work limit"))


# Two equal trees of 2^40 leaves that share no part: comparing them makes no value
# but would take hours.
DOUBLED = "(input" + " | [@, @]" * 40 + ")"


@pytest.mark.parametrize("template", [
    S("n = 0\nfor i in range(1 << 60):\n    n += i\nn"),
    J(DOUBLED + " == " + DOUBLED),
])
def test_ctrl_c_stops_a_long_evaluation(template):
    previous = signal.signal(signal.SIGALRM, signal.default_int_handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.2)
        with pytest.raises(KeyboardInterrupt):
            as_input(template, {})
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
