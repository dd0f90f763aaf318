"""Callers that fight back: objects that change themselves while they are read,
lengths that lie, exceptions that must not be turned into reading errors, and
interpreters that share the process."""
import collections.abc
import signal
import sys
import time

import pytest

from helpers import Err, in_capped_process
from kestrune_sdk import _native

MESSAGE = {"role": "user", "content": "hi"}


def fake_dataclass():
    """A dataclass-like object whose field key empties the field table while it
    is compared, freeing itself if it were not held."""
    class Key(str):
        __hash__ = str.__hash__

        def __eq__(self, other):
            fields.clear()
            return False

    fields = {Key("model"): None}

    class Fake:
        __dataclass_fields__ = fields

        def __init__(self):
            self.model = "m"

    return Fake()


@pytest.mark.parametrize(
    "call",
    [
        lambda x: _native.prompt_id([dict(MESSAGE, extra=x)]),
        lambda x: _native.vector_response_id([{"type": "text", "text": "t", "extra": x}]),
        lambda x: _native.validate_agent({"upstream": "mock", "extra": x}),
        lambda x: _native.validate_swarm({"agents": [{"upstream": "mock", "extra": x}]}),
    ],
)
def test_a_field_key_that_mutates_its_table_is_held(call):
    for _ in range(50):
        with pytest.raises(ValueError) as info:
            call(fake_dataclass())
        assert info.value.args == ("KeyError: 'model'",)


class HugeList(list):
    def __len__(self):
        return 10**18


class HugeSequence(collections.abc.Sequence):
    def __len__(self):
        return 2**62

    def __getitem__(self, i):
        raise IndexError(i)


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: _native.prompt_id(range(2**62)), "invalid type: integer `0`, expected internally tagged enum Message"),
        (lambda: _native.prompt_id(HugeList()), "IndexError: list index out of range"),
        (lambda: _native.prompt_id(HugeSequence()), "IndexError: 0"),
        (lambda: _native.prompt_id([{"role": "user", "content": HugeList()}]),
         "IndexError: list index out of range"),
        (lambda: _native.validate_swarm({"agents": HugeSequence()}), "IndexError: 0"),
        # A bytearray is never a list, though Python counts it as a Sequence.
        (lambda: _native.prompt_id(bytearray()), "unexpected type: 'bytearray' object is not an instance of 'bytes'"),
        (lambda: _native.prompt_id(bytearray(b"x")),
         "unexpected type: 'bytearray' object is not an instance of 'bytes'"),
    ],
)
def test_lengths_are_never_trusted(call, text):
    with pytest.raises(ValueError) as info:
        call()
    assert info.value.args == (text,)


NO_VARIANT = Err("data did not match any variant of untagged enum RichContent")


# Endless sequences where content is read, or under a key no field reads: the
# reading stops at the first item that settles it, and a range nothing reads is
# settled by its ends.
@pytest.mark.parametrize(
    "call, expected",
    [
        ("_native.vector_response_id(range(2**62))", NO_VARIANT),
        ("_native.vector_response_id([{'type': 'text', 'text': 'x'}, range(2**62)])", NO_VARIANT),
        ("_native.prompt_id([{'role': 'user', 'content': 'x', 'extra': range(2**62)}])",
         _native.prompt_id([{"role": "user", "content": "x"}])),
    ],
)
def test_endless_sequences_are_never_copied(call, expected):
    code = (
        "from kestrune_sdk import _native\n"
        "try:\n"
        "    print(repr(%s))\n"
        "except ValueError as e:\n"
        "    print(repr(e.args))\n" % call
    )
    want = (str(expected),) if isinstance(expected, Err) else expected
    assert in_capped_process(code).strip() == repr(want)


class RaisingKeys(collections.abc.Mapping):
    def __init__(self, exc):
        self.exc = exc

    def __getitem__(self, key):
        raise KeyError(key)

    def __iter__(self):
        return iter(())

    def __len__(self):
        return 0

    def keys(self):
        raise self.exc


class RaisingItem(collections.abc.Sequence):
    def __init__(self, exc):
        self.exc = exc

    def __len__(self):
        return 1

    def __getitem__(self, i):
        raise self.exc


class RaisingClass:
    """Fails the isinstance test itself."""
    def __init__(self, exc):
        self.exc = exc

    @property
    def __class__(self):
        raise self.exc


class RaisingTruth:
    def __init__(self, exc):
        self.exc = exc

    def __bool__(self):
        raise self.exc

    def __index__(self):
        raise self.exc


def records():
    """The records of the test build, for fields that only they read directly."""
    return pytest.importorskip("_conversion_testing")


WHERE = [
    ("mapping keys()", lambda e: _native.prompt_id([RaisingKeys(e)])),
    ("sequence item", lambda e: _native.prompt_id(RaisingItem(e))),
    ("sequence item in a buffered value", lambda e: _native.vector_response_id(RaisingItem(e))),
    ("isinstance", lambda e: _native.prompt_id(RaisingClass(e))),
    ("isinstance in a buffered value", lambda e: _native.prompt_id([dict(MESSAGE, extra=RaisingClass(e))])),
    ("truth value", lambda e: records().top({"text": "a", "flag": RaisingTruth(e)})),
    ("integer index", lambda e: records().top({"text": "a", "count": RaisingTruth(e)})),
]


@pytest.mark.parametrize("exc_type", [KeyboardInterrupt, SystemExit, MemoryError])
@pytest.mark.parametrize("where, call", WHERE, ids=[w for w, _ in WHERE])
def test_interrupts_and_exhaustion_pass_through_unchanged(where, call, exc_type):
    exc = exc_type()
    with pytest.raises(exc_type) as info:
        call(exc)
    assert info.value is exc


def test_other_exceptions_in_isinstance_go_to_the_unraisable_hook():
    seen = []
    hook, sys.unraisablehook = sys.unraisablehook, seen.append
    try:
        with pytest.raises(ValueError) as info:
            _native.prompt_id(RaisingClass(RuntimeError("no class")))
    finally:
        sys.unraisablehook = hook
    assert info.value.args == ("unexpected type: 'RaisingClass' object is not an instance of 'Sequence'",)
    assert [type(u.exc_value) for u in seen] == [RuntimeError]


def test_ctrl_c_stops_a_long_copy():
    prompt = [MESSAGE] * 3_000_000
    start = time.perf_counter()
    _native.prompt_id(prompt[:300_000])
    tenth = time.perf_counter() - start
    previous = signal.signal(signal.SIGALRM, signal.default_int_handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, tenth / 10)
        start = time.perf_counter()
        with pytest.raises(KeyboardInterrupt):
            _native.prompt_id(prompt)
        # Stopped inside the call, not after it returned.
        assert time.perf_counter() - start < tenth * 5
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


def test_a_sub_interpreter_does_not_change_the_main_interpreter():
    interpreters = pytest.importorskip("_xxsubinterpreters")
    code = (
        "import sys; sys.path[:] = %r\n"
        "import types\n"
        "from kestrune_sdk import _native\n"
        "_native.prompt_id([types.MappingProxyType({'role': 'user', 'content': 'hi'})])\n" % sys.path
    )
    sub = interpreters.create()
    try:
        interpreters.run_string(sub, code)
    finally:
        interpreters.destroy(sub)
    import types
    proxy = types.MappingProxyType(MESSAGE)
    assert _native.prompt_id([proxy]) == _native.prompt_id([MESSAGE])
    assert _native.prompt_id(collections.UserList([MESSAGE])) == _native.prompt_id([MESSAGE])
