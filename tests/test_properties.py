"""Whatever a caller passes, every function either returns or raises one of the
exceptions the module documents; the interpreter survives and nothing leaks."""
import collections.abc
import gc
import sys

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from kestrune_sdk import _native

ALLOWED = (ValueError, TypeError, OverflowError)


class RaisingMapping(collections.abc.Mapping):
    def __init__(self, items):
        self.items = items

    def __getitem__(self, key):
        raise KeyError(key)

    def __iter__(self):
        return iter(self.items)

    def __len__(self):
        raise RuntimeError("len failed")


class RaisingSequence(collections.abc.Sequence):
    def __init__(self, items):
        self.items = items

    def __getitem__(self, index):
        if index == len(self.items) - 1:
            raise RuntimeError("getitem failed")
        return self.items[index]

    def __len__(self):
        return len(self.items)


scalars = st.one_of(
    st.none(),
    st.booleans(),
    st.integers(),
    st.integers(min_value=-(2**200), max_value=2**200),
    st.floats(allow_nan=True, allow_infinity=True),
    st.text(max_size=8),
    st.binary(max_size=8),
    st.binary(max_size=4).map(bytearray),
    st.sampled_from(["user", "assistant", "tool", "text", "image_url", "role", "type", "content"]),
)
hashable = st.one_of(st.none(), st.booleans(), st.integers(), st.text(max_size=6), st.binary(max_size=4))

values = st.recursive(
    scalars,
    lambda inner: st.one_of(
        st.lists(inner, max_size=4),
        st.lists(inner, max_size=4).map(tuple),
        st.frozensets(hashable, max_size=4),
        st.dictionaries(st.one_of(st.text(max_size=6), st.integers(), st.sampled_from(["role", "content", "type"])),
                        inner, max_size=4),
        st.dictionaries(st.text(max_size=4), inner, max_size=3).map(RaisingMapping),
        st.lists(inner, min_size=1, max_size=3).map(RaisingSequence),
    ),
    max_leaves=20,
)

FUNCTIONS = [getattr(_native, name) for name in _native.__all__]


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(st.sampled_from(FUNCTIONS), st.lists(values, min_size=0, max_size=3))
def test_any_arguments_end_in_a_documented_exception(function, args):
    try:
        function(*args)
    except ALLOWED:
        pass
    assert sys.exc_info() == (None, None, None)


def test_repeated_failing_calls_do_not_leak():
    arg = [{"role": "user", "content": [{"type": "text", "text": "x" * 100}], "extra": [1, 2.5, None]}] * 10

    def run():
        for function in FUNCTIONS:
            for args in ((arg,), (arg, arg), ()):
                try:
                    function(*args)
                except ALLOWED:
                    pass

    run()
    gc.collect()
    before = sys.getallocatedblocks()
    for _ in range(200):
        run()
    gc.collect()
    assert sys.getallocatedblocks() - before < 200


# Function definitions built from parts that mostly read, so that compiling
# (not only reading) is exercised: every outcome is a result or a ValueError.
expressions = st.one_of(
    st.sampled_from(["input", "map", "input.a", "input.items", "input[0]", "length(input.items)", "`null`",
                     "[input.a, `null`]", "input | [@, @]", "a b", "to_number(input.a)", "{k: input}"])
    .map(lambda t: {"$jmespath": t}),
    st.sampled_from(["input", "1 + 2", "None", "[1, None]", "input['a']", "x = []\nx.append(x)\nx", "(1,)",
                     "{'type': 'text', 'text': 'x'}", "map", "[map]", "def f(:", "1 // 0"])
    .map(lambda s: {"$starlark": s}),
    st.sampled_from(["input", "output", "input_items_output_length", "input_items_optional_context_split",
                     "input_items_optional_context_merge", "task_output_weighted_sum"])
    .map(lambda s: {"$special": s}),
)
json_values = st.recursive(
    st.one_of(st.booleans(), st.integers(min_value=-(2**63), max_value=2**64 - 1), st.floats(), st.text(max_size=4)),
    lambda inner: st.one_of(st.lists(inner, max_size=3), st.dictionaries(st.sampled_from(["a", "items", "context"]),
                                                                          inner, max_size=3)),
    max_leaves=8,
)
templates = st.recursive(
    st.one_of(json_values, expressions),
    lambda inner: st.one_of(st.lists(inner, max_size=3),
                            st.dictionaries(st.sampled_from(["a", "b", "type", "text"]), inner, max_size=3)),
    max_leaves=6,
)
optional_expressions = st.one_of(st.none(), expressions)
tasks = st.builds(
    lambda kind, template, skip, count: {
        "type": kind, "remote": "mock", "name": "f", "input_schema": {"type": "object", "properties": {}},
        "output_length": {"$jmespath": "`1`"}, "input_split": {"$jmespath": "x"}, "input_merge": {"$jmespath": "x"},
        "input": template, "output": {"$special": "output"}, "skip": skip, "map": count},
    st.sampled_from(["scalar.function", "vector.function", "placeholder.scalar.function",
                     "placeholder.vector.function"]),
    templates, optional_expressions, optional_expressions,
)
definitions = st.builds(
    lambda kind, tasks, remote, split, merge, length: {
        "type": kind, "tasks": tasks, **({"description": "d", "input_schema": {"type": "object", "properties": {}},
                                         "output_length": length} if remote else {}),
        "input_split": split, "input_merge": merge},
    st.sampled_from(["scalar.function", "vector.function"]), st.lists(tasks, max_size=3), st.booleans(),
    optional_expressions, optional_expressions, expressions,
)
COMPILE_FUNCTIONS = [_native.validate_function_input, _native.compile_function_tasks,
                     _native.compile_function_output_length, _native.compile_function_input_split]


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(definitions, json_values, st.sampled_from(COMPILE_FUNCTIONS + [_native.compile_function_input_merge]))
def test_compiling_definitions_ends_in_a_result_or_a_value_error(definition, value, function):
    if function is _native.compile_function_input_merge:
        value = value if isinstance(value, list) else [value]
    try:
        function(definition, value)
    except ValueError:
        pass
    assert sys.exc_info() == (None, None, None)
