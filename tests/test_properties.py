"""Whatever a caller passes, every function either returns or raises one of the
exceptions the module documents; the interpreter survives and nothing leaks."""
import collections.abc
import gc
import sys

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from kestrune_sdk import _native

ALLOWED = (ValueError, TypeError, OverflowError, NotImplementedError)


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
