"""Starlark expressions written to hurt the host: constructs nested far past the
depth bound, threads with small native stacks, strings cut where UTF-8 would
break and integers too big to print. Each ends in a clear ValueError (or, on Ctrl-C, a
KeyboardInterrupt); the ones that used to crash run in a fresh interpreter."""
import signal
import time

import pytest

from helpers import SANITIZED, Err, Prefix, check, in_capped_process
from kestrune_sdk import _native

# Compiles one task whose input is the Starlark source `src` and prints the
# first line of the outcome: the input compiled, or the error.
RUN = """
from kestrune_sdk import _native

def S(src, value, language="$starlark"):
    task = {"type": "scalar.function", "remote": "mock", "name": "f", "input": {language: src},
            "output": {"$special": "output"}}
    return _native.compile_function_tasks({"type": "scalar.function", "tasks": [task]}, value)[0]["input"]

def nested(depth):
    value = []
    for _ in range(depth):
        value = [value]
    return value

def outcome(src, value=None):
    try:
        return repr(S(src, {} if value is None else value))[:60]
    except ValueError as e:
        return "ValueError: " + e.args[0].split("\\n")[0]
"""

N = 100_000
# A value nested N deep, built by the expression itself.
LIST = f"x = []\nfor i in range({N}):\n  x = [x]\n"
DICT = f"x = {{}}\nfor i in range({N}):\n  x = {{'a': x}}\n"
TUPLE = f"x = ()\nfor i in range({N}):\n  x = (x,)\n"
Y = f"y = []\nfor i in range({N}):\n  y = [y]\n"

PARSE = "ValueError: starlark parse error: error: source nesting is too deep"
NESTED = "ValueError: starlark evaluation error: error: value nested too deeply"
COMPARED = "ValueError: starlark evaluation error: error: comparison exceeded maximum recursion depth"
CONVERTED = "ValueError: starlark conversion error: recursion limit exceeded"


# Every construct that recursion follows, 10^5 deep: the source as a Python
# expression (built in the child, the texts being megabytes) and the outcome.
@pytest.mark.parametrize(
    "source, expected",
    [
        ("'[x ' + 'for x in [1] ' * N + ']'", PARSE),
        ("'{x: 1 ' + 'for x in [1] ' * N + '}'", PARSE),
        ("'[x for x in [1] ' + 'for y in [1] if y ' * N + ']'", PARSE),
        ("'(' * N + '1' + ')' * N", PARSE),
        ("'[' * N + ']' * N", PARSE),
        ("'{' * N + '}' * N", PARSE),
        ("'-' * N + '1'", PARSE),
        ("'not ' * N + '1'", PARSE),
        ("'lambda: ' * N + '0'", PARSE),
        ("'1' + ' + 1' * N", PARSE),
        ("'1' + ' if 1 else 1' * N", PARSE),
        ("'f' + '()' * N", PARSE),
        ("'a' + '.b' * N", PARSE),
        ("'a' + '[0]' * N", PARSE),
        ("''.join(' ' * i + 'if 1:\\n' for i in range(2000)) + ' ' * 2000 + 'pass\\n'", PARSE),
        ("'[' * N + 'a' + ']' * N + ' = 1'", PARSE),
        ("LIST + 'str(x)'", NESTED),
        ("DICT + 'repr(x)'", NESTED),
        ("LIST + '\"%s\" % [x]'", NESTED),
        ("LIST + '\"{}\".format(x)'", NESTED),
        ("LIST + 'fail(x)'", NESTED),
        ("TUPLE + '{x: 1}'", NESTED),
        ("LIST + Y + 'x == y'", COMPARED),
        ("LIST + Y + 'x < y'", COMPARED),
        ("LIST + Y + 'x in [y]'", COMPARED),
        ("LIST + Y + 'sorted([x, y])'", COMPARED),
        ("LIST + 'x'", CONVERTED),
        ("DICT + 'x'", CONVERTED),
        ("'x = []\\nx.append(x)\\nx'", CONVERTED),
    ],
)
def test_constructs_nested_past_the_bound_fail_cleanly(source, expected):
    code = RUN + (f"N = {N}\nLIST = {LIST!r}\nDICT = {DICT!r}\nTUPLE = {TUPLE!r}\nY = {Y!r}\n"
                  f"print(outcome({source}))")
    assert in_capped_process(code).strip() == expected


# What a thread too small for the work may answer instead, by the pass that
# found the stack short.
REFUSED = (
    "ValueError: recursion limit exceeded",
    CONVERTED,
    PARSE,
    "ValueError: starlark evaluation error: error: source nesting is too deep",
    "ValueError: starlark evaluation error: Traceback (most recent call last):",  # the call stack's
)


# Work within the depth bound on a thread with a 1 MiB stack (CPython's own
# threads may be that small): done, or refused before the stack runs out.
# The source is a Python expression giving the text.
@pytest.mark.parametrize(
    "language, source, depth, expected",
    [
        ("$starlark", "'input'", 1023, "list"),
        ("$starlark", "'[x for x in [input]]'", 1022, "list"),
        ("$starlark", "'[x ' + 'for x in [1] ' * 998 + ']'", 0, "list"),
        ("$starlark", "'1' + ' + 1' * 998", 0, "int"),
        ("$starlark", "'x = []\\nfor i in range(1020):\\n  x = [x]\\nx'", 0, "list"),
        ("$starlark", "'def f(n):\\n  return 0 if n == 0 else f(n - 1) + ' + ' + '.join(['1'] * 990) + '\\nf(48)'",
         0, REFUSED),
        # The input read from Python, searched and written back.
        ("$jmespath", "'input'", 1023, "list"),
    ],
)
@pytest.mark.parametrize("stack", [1 << 20, 1 << 19, 1 << 18])
def test_small_thread_stacks_are_never_overrun(language, source, depth, expected, stack):
    code = RUN + f"""
import threading
threading.stack_size({stack})
got = []
def go():
    try:
        got.append(type(S({source}, nested({depth}), {language!r})).__name__)
    except ValueError as e:
        got.append("ValueError: " + e.args[0].split("\\n")[0])
t = threading.Thread(target=go)
t.start()
t.join()
print(got[0])
"""
    got = in_capped_process(code).strip()
    if expected is REFUSED:
        assert got in REFUSED
    elif stack == 1 << 20 and not SANITIZED:
        assert got == expected
    else:
        assert got in (expected, *REFUSED)


def compiled(source, value):
    task = {"type": "scalar.function", "remote": "mock", "name": "f", "input": {"$starlark": source},
            "output": {"$special": "output"}}
    return _native.compile_function_tasks({"type": "scalar.function", "tasks": [task]}, value)[0]["input"]


SURROGATE = Prefix("starlark evaluation error: error: chr: Unicode code point 55296 is a surrogate")


# Strings are code points, so no slice, index, element or chr() makes one that
# is not UTF-8 (the conversion still refuses one): as a result, anywhere in it,
# or quoted in a message.
@pytest.mark.parametrize(
    "source, value, expected",
    [
        ("'é'[0:1]", {}, "é"),
        ("'é'[0]", {}, "é"),
        ("chr(0xD800)", {}, SURROGATE),
        ("[c for c in input['s'].elems()]", {"s": "aé"}, ["a", "é"]),
        ("[1, {'k': 'é'[1:]}]", {}, [1, {"k": ""}]),
        ("{'é'[0]: 1}", {}, {"é": 1}),
        ("{'type': 'text', 'text': 'é'[0]}", {}, {"type": "text", "text": "é"}),
        ("fail(chr(0xD800))", {}, SURROGATE),
        ("fail('a' + 'é'[0] + 'b')", {}, Prefix("starlark evaluation error: error: fail: aéb\n")),
        ("'é'[0:2] + input['s'][1:]", {"s": "aé"}, "éé"),
        ("repr('é'[0])", {}, '"é"'),
    ],
)
def test_strings_stay_utf8(source, value, expected):
    check(lambda v: compiled(source, v), value, expected)


BIG = "x = (1 << 131000) - 1\ny = (1 << 65000) - 3\n"


# Each operation on the largest ints takes milliseconds, and a loop of them
# reaches the cancel check as often as any loop: Ctrl-C stops it at once, not
# after thousands of them. The bound on the wait is far above the few
# milliseconds it takes and far below the half minute it took.
@pytest.mark.parametrize("operation", ["str(x)", "repr(x)", "'%d' % x", "x // y", "x % y", "y * y", "{x: 1}",
                                       "int('9' * 39000)"])
def test_ctrl_c_stops_a_loop_of_big_int_operations(operation):
    source = BIG + f"for i in range(1 << 60):\n    z = {operation}\n"
    previous = signal.signal(signal.SIGALRM, signal.default_int_handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.2)
        start = time.monotonic()
        with pytest.raises(KeyboardInterrupt):
            compiled(source, {})
        assert time.monotonic() - start < 5
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


# Printed in full, as fast as the rest.
def test_the_largest_ints_print_in_full():
    assert compiled(BIG + "[len(str(x)), len(repr(-x)), len('%x' % x), str(x)[-5:], (x // y) % 1000]", {}) == \
        [39435, 39436, 32750, str(pow(2, 131000, 10**5) - 1), ((1 << 131000) - 1) // ((1 << 65000) - 3) % 1000]
