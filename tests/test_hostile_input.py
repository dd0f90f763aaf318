"""Callers that fight back: objects that change themselves while they are read,
lengths that lie, exceptions that must not be turned into reading errors, and
interpreters that share the process."""
import collections.abc
import gc
import inspect
import os
import signal
import sys
import time

import pytest

from helpers import SANITIZED, Err, check_in_capped_process, chunk, fchunk, in_capped_process, vote, vtask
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
    check_in_capped_process(call, expected)


# Lists the caller holds by one pointer an item, too long for storage of their
# length to be taken up front (40 million values read are gigabytes, past the
# child's 1 GiB): the reading fails on the first item instead, and a valid list
# grows as it is read. The sanitized build runs uncapped, where the size proves
# nothing.
HUGE = 100_000 if SANITIZED else 40_000_000
VALID = 1_000_000
HOLE = "<list>"
INPUT_TASKS = {"type": "scalar.function", "tasks": [{"type": "scalar.function", "remote": "mock", "name": "f",
                                                     "input": {"$special": "input"}, "output": {"$special": "output"}}]}


def length_written(function, *args, at):
    """The source of a call whose arguments hold HOLE, giving the length of the list written back `at`."""
    return "len(_native.%s(%s)%s)" % (function, ", ".join(map(repr, args)), at)


HUGE_LISTS = [
    (length_written("agent_completion_chunk_normalized", chunk(error={"code": 500, "message": HOLE}),
                    at="['error']['message']"), "None", Err("invalid type: byte array, expected any valid JSON value")),
    (length_written("function_execution_chunk_normalized", fchunk(error={"code": 500, "message": HOLE}),
                    at="['error']['message']"), "None", Err("invalid type: byte array, expected any valid JSON value")),
    # A list of decimals, read by the tree's rules inside the task union.
    (length_written("function_execution_chunk_normalized", fchunk(tasks=[vtask(0, votes=[vote(vote=HOLE)])]),
                    at="['tasks'][0]['votes'][0]['vote']"),
     "0.5", Err("data did not match any variant of untagged enum TaskChunk")),
    # A function input, read in one pass.
    (length_written("compile_function_tasks", INPUT_TASKS, {"x": HOLE}, at="[0]['input']['x']"),
     "1", Err("data did not match any variant of untagged enum InputValue")),
]


@pytest.mark.parametrize("call, item, refused", HUGE_LISTS,
                         ids=["agent completion message", "execution message", "decimals in a task", "function input"])
def test_storage_grows_only_as_items_are_read(call, item, refused):
    check_in_capped_process(call.replace(repr(HOLE), "[b'x'] + [None] * %d" % (HUGE - 1)), refused)
    check_in_capped_process(call.replace(repr(HOLE), "[%s] * %d" % (item, VALID)), VALID)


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


class Abort(BaseException):
    """A caller's own exception that is not an Exception."""


# Exceptions of the caller's that no reading error may replace.
PASSING = [KeyboardInterrupt, SystemExit, GeneratorExit, Abort, MemoryError]


@pytest.mark.parametrize("exc_type", PASSING)
@pytest.mark.parametrize("where, call", WHERE, ids=[w for w, _ in WHERE])
def test_interrupts_and_exhaustion_pass_through_unchanged(where, call, exc_type):
    exc = exc_type()
    with pytest.raises(exc_type) as info:
        call(exc)
    assert info.value is exc


class Unprintable(Exception):
    def __str__(self):
        raise KeyboardInterrupt


class Unnamed(type):
    def __getattribute__(cls, name):
        if name == "__qualname__":
            raise KeyboardInterrupt
        return super().__getattribute__(name)


# Naming what failed runs the caller's code too.
NAMING = [
    ("str() of the exception", lambda: _native.prompt_id([RaisingKeys(Unprintable())])),
    ("the exception's type", lambda: _native.prompt_id([RaisingKeys(Unnamed("Oops", (Exception,), {})())])),
    ("the type of a value", lambda: _native.prompt_id(Unnamed("Odd", (), {})())),
    ("the type of a value in a buffered value",
     lambda: _native.prompt_id([dict(MESSAGE, extra=Unnamed("Odd", (), {})())])),
]


@pytest.mark.parametrize("call", [c for _, c in NAMING], ids=[w for w, _ in NAMING])
def test_an_interrupt_while_a_failure_is_named_passes_through(call):
    with pytest.raises(KeyboardInterrupt):
        call()


def test_an_interrupt_in_the_first_type_test_of_an_interpreter_passes_through():
    code = (
        "from kestrune_sdk import _native\n"
        "class BadClass:\n"
        "    @property\n"
        "    def __class__(self):\n"
        "        raise KeyboardInterrupt\n"
        "try:\n"
        "    _native.prompt_id([BadClass()])\n"
        "except BaseException as e:\n"
        "    print(repr(e))\n"
    )
    assert in_capped_process(code).strip() == "KeyboardInterrupt()"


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
    # A collection between the timer and the call could run a collector
    # callback's Python code, which would take the signal first.
    gc.collect()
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


def in_sub_interpreter(code, isolated):
    """Runs code in a new sub-interpreter, one that shares the main
    interpreter's GIL or one with its own, and returns what the code passed to
    `report`."""
    if isolated and sys.version_info < (3, 12):
        pytest.skip("an interpreter has its own GIL from Python 3.12 on")
    if sys.version_info >= (3, 13):
        interpreters = pytest.importorskip("_interpreters")
        sub = interpreters.create("isolated" if isolated else "legacy")
    else:
        interpreters = pytest.importorskip("_xxsubinterpreters")
        sub = interpreters.create(isolated=isolated) if sys.version_info >= (3, 12) else interpreters.create()
    read, write = os.pipe()
    prelude = (
        "import os, sys\n"
        "sys.path[:] = %r\n"
        "def report(text):\n"
        "    os.write(%d, text.encode())\n" % (sys.path, write)
    )
    try:
        # 3.13 returns what the code raised; earlier versions raise it here.
        assert interpreters.run_string(sub, prelude + code) is None
    finally:
        interpreters.destroy(sub)
        os.close(write)
        with os.fdopen(read) as pipe:
            reported = pipe.read()
    return reported


SUB_INTERPRETER_CALL = (
    "import types\n"
    "try:\n"
    "    from kestrune_sdk import _native\n"
    "    report(_native.prompt_id([types.MappingProxyType({'role': 'user', 'content': 'hi'})]))\n"
    "except ImportError as e:\n"
    "    report('ImportError: %s' % e)\n"
)


@pytest.mark.parametrize(
    "isolated, expected",
    [
        (False, _native.prompt_id([MESSAGE])),
        (True, "ImportError: module kestrune_sdk._native does not support loading in subinterpreters"),
    ],
)
def test_a_sub_interpreter_loads_the_module_apart_or_refuses_it(isolated, expected):
    # One that shares the GIL gets a module of its own; one with its own GIL is
    # refused, the module declaring no support for it.
    assert in_sub_interpreter(SUB_INTERPRETER_CALL, isolated) == expected
    import types
    proxy = types.MappingProxyType(MESSAGE)
    assert _native.prompt_id([proxy]) == _native.prompt_id([MESSAGE])
    assert _native.prompt_id(collections.UserList([MESSAGE])) == _native.prompt_id([MESSAGE])


# ---- Every function of the module against a hostile argument ----
#
# The functions and their parameters come from the module itself (`__all__` and
# each text signature), so a function added to the module is tried too.

FUNCTIONS = _native.__all__


def parameters(name):
    return list(inspect.signature(getattr(_native, name)).parameters)


class Boom(Exception):
    """An ordinary exception of the caller's: it becomes the reading error."""


HOOKS = ["keys", "__iter__", "__getitem__", "__len__", "__class__", "__index__"]


class Hostile:
    """Notes each hook the reading reaches; the one named `where` raises `exc`.
    Reached as an integer it is 7."""

    def __init__(self, where=None, exc=None, reached=None):
        self.where, self.exc = where, exc
        self.reached = set() if reached is None else reached

    def reach(self, hook):
        self.reached.add(hook)
        if hook == self.where:
            raise self.exc

    def __index__(self):
        self.reach("__index__")
        return 7

    @property
    def __class__(self):
        self.reach("__class__")
        return type(self)


class HostileMapping(Hostile, collections.abc.Mapping):
    """{"k": None}; values() reaches __iter__ and __getitem__."""

    def keys(self):
        self.reach("keys")
        return ["k"]

    def __iter__(self):
        self.reach("__iter__")
        return iter(["k"])

    def __getitem__(self, key):
        self.reach("__getitem__")
        return None

    def __len__(self):
        self.reach("__len__")
        return 1


class HostileSequence(Hostile, collections.abc.Sequence):
    """[HostileMapping], the item sharing the hooks: a list of records reaches a mapping too."""

    def __getitem__(self, i):
        self.reach("__getitem__")
        if i != 0:
            raise IndexError(i)
        return HostileMapping(self.where, self.exc, self.reached)

    def __len__(self):
        self.reach("__len__")
        return 1


SHAPES = [HostileMapping, HostileSequence]

# First arguments that read, where the second argument is tried too.
READABLE_FIRST = {
    "validate_swarm": {"agents": [{"upstream": "mock", "output_mode": "instruction"}]},
    **dict.fromkeys(
        ["validate_function_input", "compile_function_tasks", "compile_function_output_length",
         "compile_function_input_split", "compile_function_input_merge"],
        {"type": "scalar.function", "tasks": []}),
    "alpha_check_branch_scalar_function": {"type": "alpha.scalar.branch.function", "description": "d",
                                           "input_schema": {"type": "object", "properties": {}}, "tasks": []},
    "alpha_check_branch_vector_function": {"type": "alpha.vector.branch.function", "description": "d",
                                           "input_schema": {"items": {"type": "boolean"}}, "tasks": []},
}


def readable_first(name):
    if name.endswith("_merged"):
        return getattr(_native, "generate_" + name.removesuffix("_merged"))(seed=1)
    return READABLE_FIRST.get(name)


# (function, position of the hostile argument): every function's first, and the
# second where a first that reads is at hand.
POSITIONS = [(name, 0) for name in FUNCTIONS] + [
    (name, 1) for name in FUNCTIONS if len(parameters(name)) > 1 and readable_first(name) is not None]


def caller(name, position):
    fn = getattr(_native, name)
    first = readable_first(name) if position else None

    def call(hostile):
        args = [None] * len(parameters(name))
        if position:
            args[0] = first
        args[position] = hostile
        return fn(*args)
    return call


def outcome(call, value):
    """What a call gives, as something to compare: its result or its error."""
    try:
        return ("result", call(value))
    except Exception as e:  # noqa: BLE001 - the comparison is the point
        return ("error", type(e), e.args)


@pytest.mark.parametrize("name, position", POSITIONS)
def test_every_hook_is_reached(name, position):
    reached = set()
    for shape in SHAPES:
        hostile = shape()
        outcome(caller(name, position), hostile)
        reached |= hostile.reached
    if parameters(name)[position] == "seed":
        assert reached == {"__index__"}
    else:
        assert reached == set(HOOKS) - {"__index__"}


@pytest.mark.parametrize("hook", HOOKS)
@pytest.mark.parametrize("shape", SHAPES, ids=lambda s: s.__name__)
@pytest.mark.parametrize("name, position", POSITIONS)
def test_a_raising_hook(name, position, shape, hook):
    call = caller(name, position)
    benign = shape()
    expected = outcome(call, benign)
    if hook not in benign.reached:
        assert outcome(call, shape(hook, Boom("boom"))) == expected
        return
    for exc_type in PASSING:
        exc = exc_type()
        with pytest.raises(exc_type) as info:
            call(shape(hook, exc))
        assert info.value is exc
    boom = Boom("boom")
    if hook == "__index__":
        # The seed: only a TypeError of its integer conversion is reworded.
        with pytest.raises(Boom) as info:
            call(shape(hook, boom))
        assert info.value is boom
    elif hook == "__class__":
        # A failing type test goes to the unraisable hook and counts as false.
        seen = []
        previous, sys.unraisablehook = sys.unraisablehook, seen.append
        try:
            with pytest.raises(ValueError):
                call(shape(hook, boom))
        finally:
            sys.unraisablehook = previous
        assert seen and all(u.exc_value is boom for u in seen)
    else:
        with pytest.raises(ValueError) as info:
            call(shape(hook, boom))
        assert info.value.args == ("Boom: boom",)


class Deadline(Exception):
    """What the test's signal handler raises: an ordinary exception, and the
    handler's, not the caller's."""


LONG = 200_000


@pytest.fixture(scope="module")
def long_arguments():
    """Plain data, with no code of the caller's in it, that takes a while to
    read and then fails: a list of messages, and a mapping of keys no record has."""
    return [MESSAGE] * LONG + [None], dict.fromkeys(map(str, range(LONG)))


# The generators read one integer: there is no reading to poll.
@pytest.mark.parametrize("name", [name for name in FUNCTIONS if parameters(name) != ["seed"]])
def test_a_signal_handlers_exception_passes_through(name, long_arguments):
    fn = getattr(_native, name)
    first, *rest = parameters(name)
    messages, mapping = long_arguments
    args = (messages if first == "prompt" else mapping, *[None] * len(rest))
    # Read to its end without a signal, the argument fails.
    with pytest.raises(ValueError):
        fn(*args)
    raised = []
    armed = False

    def handler(signum, frame):
        nonlocal armed
        if armed:
            armed = False
            raised.append(Deadline("deadline"))
            raise raised[0]

    previous = signal.signal(signal.SIGALRM, handler)
    gc.collect()
    signal.setitimer(signal.ITIMER_REAL, 0.0002, 0.0002)
    try:
        with pytest.raises(Deadline) as info:
            # Armed last: from here until the call returns no Python code runs
            # (nothing is allocated that could start a collection and its
            # callbacks), so the handler can run only where the reading polls.
            armed = True
            fn(*args)
    finally:
        armed = False
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert info.value is raised[0]


# ---- Calls from inside another call ----
#
# A caller's __getitem__ or a signal handler may call the module while a call is
# reading; whatever the outer call keeps per thread must come through intact.

DOCUMENT = {"user": {"id": 7, "tags": ["a", "b"]}, "items": [{"id": i, "d": {"x": i / 2}} for i in range(20)]}
PROMPT = [MESSAGE, {"role": "assistant", "content": [{"type": "text", "text": "ok"}]}]
SUMMARY = {"type": "scalar.function", "tasks": [
    {"type": "scalar.function", "remote": "mock", "name": "f", "output": {"$special": "output"},
     "input": {"n": {"$jmespath": "length(input.items)"}, "x": {"$jmespath": "sum(input.items[].d.x)"},
               "s": {"$starlark": "input['user']['tags'] + [str(len(input['items']))]"}}}]}


def inner_calls():
    return _native.prompt_id(PROMPT), _native.compile_function_tasks(SUMMARY, DOCUMENT)


class Calling(collections.abc.Sequence):
    """A sequence that calls the module each time an item is read."""

    def __init__(self, items):
        self.items = items
        self.results = []

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        self.results.append(inner_calls())
        return self.items[i]


def test_a_callers_getitem_calls_the_module_during_another_calls_reading():
    expected = inner_calls()
    items = Calling([{"id": 1, "d": {"x": 0.5}}, {"id": 2, "d": {"x": 1.0}}])
    value = {"user": {"id": 1, "tags": ["c"]}, "items": items}
    plain = {"user": {"id": 1, "tags": ["c"]}, "items": list(items.items)}
    assert _native.compile_function_tasks(SUMMARY, value) == _native.compile_function_tasks(SUMMARY, plain)
    messages = Calling(PROMPT)
    assert _native.prompt_id(messages) == _native.prompt_id(PROMPT)
    # The tree's rules may read an item more than once; every read made both calls.
    assert len(items.results) >= 2 and len(messages.results) >= 2
    assert all(r == expected for r in items.results + messages.results)


def test_a_signal_handler_calls_the_module_while_an_input_is_read():
    expected = inner_calls()
    big = {"user": {"id": 1, "tags": []}, "items": [{"id": i, "d": {"x": 1.0, "y": [i, "a"]}} for i in range(100_000)]}
    wanted = _native.compile_function_tasks(SUMMARY, big)
    results = []

    def handler(*_):
        results.append(inner_calls())
        # Armed again only once done, so that no handler runs inside another's calls.
        signal.setitimer(signal.ITIMER_REAL, 0.0005)

    previous = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.0005)
        got = _native.compile_function_tasks(SUMMARY, big)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert got == wanted
    assert results and all(r == expected for r in results)


def test_ctrl_c_stops_a_long_function_input_read():
    big = [{"k": [1, 2.5, "s"]}] * 2_000_000
    no_tasks = {"type": "scalar.function", "tasks": []}
    start = time.perf_counter()
    _native.compile_function_tasks(no_tasks, big[:200_000])
    tenth = time.perf_counter() - start
    previous = signal.signal(signal.SIGALRM, signal.default_int_handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, tenth / 10)
        start = time.perf_counter()
        with pytest.raises(KeyboardInterrupt):
            _native.compile_function_tasks(no_tasks, big)
        # Stopped inside the call, not after it returned.
        assert time.perf_counter() - start < tenth * 5
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
