"""Starlark's string methods against Python's str over every code point, each
method in one evaluation over all of them.

The code points are those Python's unicodedata assigns, less surrogates (not
text), private use (no properties) and the few whose data changed by the
Unicode version the interpreter implements (15.0, ICU 72's): there its answers
follow the newer data.

Where the language's rules are not Python's, the expected answer is Python's
over a stand-in: white space is Unicode's White_Space, which leaves out the
information separators \\x1c to \\x1f that Python's isspace, split and strip
take; line breaks are \\n, \\r and \\r\\n only, where Python's splitlines also
breaks at \\v, \\f, \\x1c to \\x1e, U+0085, U+2028 and U+2029."""
import unicodedata

import pytest

from helpers import starlark

# Code points that Python's Unicode data assigns and whose category, Lowercase,
# Uppercase or numeric type differ in Unicode 15.0, ICU 72's (found by comparing
# unicodedata with Unicode 15.0's data files), by Python's version of the data.
CHANGED_BY_15 = {"14.0.0": "\u10fc\ua7f2\ua7f3\ua7f4\uab69", "15.0.0": ""}
if unicodedata.unidata_version not in CHANGED_BY_15:
    pytest.skip(f"no comparison of Unicode {unicodedata.unidata_version} with 15.0", allow_module_level=True)
CHANGED = set(CHANGED_BY_15[unicodedata.unidata_version])
CODE_POINTS = [chr(cp) for cp in range(0x110000)
               if unicodedata.category(chr(cp)) not in ("Cn", "Cs", "Co") and chr(cp) not in CHANGED]
PYTHON_ONLY_SPACE = set("\x1c\x1d\x1e\x1f")
PYTHON_ONLY_BREAKS = set("\v\f\x1c\x1d\x1e\x85\u2028\u2029")
SPACE_METHODS = {"isspace", "split", "rsplit", "strip", "lstrip", "rstrip"}


def mismatches(texts, got, want):
    """The first few texts whose answers differ, each with both answers."""
    short = lambda x: x if len(repr(x)) < 200 else repr(x)[:200] + "..."  # noqa: E731
    return [tuple(map(short, m)) for m in zip(texts, got, want) if m[1] != m[2]][:10]


def case_contexts(c):
    """c alone, starting and continuing a word, twice, and around a capital
    sigma (before it, alone before it, after it before a cased letter, last)."""
    return f"{c} {c}a a{c} {c}{c} A{c}Σ {c}Σ AΣ{c}a AΣ{c}"


# A text maps in pieces, long runs of ASCII apart and the rest cut every 256 KiB
# wherever that falls: case contexts across long runs of ASCII and across cuts
# inside runs of letters and of Case_Ignorable code points. (Every cut of short
# texts is lib/starlark/eval/unicode_test.cpp's.)
LONG_TEXTS = [
    "AΣ" + "'" * 40 + "a",
    "A" + "." * 40 + "Σ",
    "AΣ" + ":" * 40,
    "é" + "x" * 40 + " " + "y" * 40 + "Σ" + "z" * 40,
    "ab " * 20 + "é" + " cd" * 20 + "ǆ",
    "Σ" + "a" * 40 + "é",
    "ǆ" + " x" * 40 + "ǆǆ" + "ß" + "y" * 40,
    "x" * 300_000 + "Σ",
    " " * 300_000 + "Σ",
    "AΣ" + "'" * 300_000 + "a",
    "Σ" + "é aΣ" * 100_000,
    "ΣΑ'" * 100_000,
    "ab. " * 80_000 + "ΑΣ" + "ﬁ" * 10,
    "é" * 140_000 + "Σ",
    "Σ" * 140_000,
    "ǆ" * 100_000 + "ß" * 100_000,
    "AΣ" + "\u0301" * 140_000 + "b",
    "A" + "ʰ" * 140_000 + "Σ",
    " " + "ʰ" * 140_000 + "Σ" + "ʰ" * 140_000 + "a",
]


@pytest.mark.parametrize("method", ["lower", "upper", "title", "capitalize"])
def test_case_mappings_are_pythons(method):
    texts = [case_contexts(c) for c in CODE_POINTS] + LONG_TEXTS
    got = starlark(f"[s.{method}() for s in input]", texts)
    assert mismatches(texts, got, [getattr(t, method)() for t in texts]) == []


def python_with_the_languages_space(t, method, args=()):
    """Python's answer over t, where a letter stands in for a code point on
    which the language's white space or line breaks differ from Python's."""
    odd = [c for c in t if c in (PYTHON_ONLY_BREAKS if method == "splitlines" else
                                 PYTHON_ONLY_SPACE if method in SPACE_METHODS else ())]
    if not odd:
        return getattr(t, method)(*args)
    c = odd[0]
    back = lambda x: x.replace("x", c)  # noqa: E731
    out = getattr(t.replace(c, "x"), method)(*args)
    return [back(x) for x in out] if isinstance(out, list) else back(out) if isinstance(out, str) else out


# The cased classes also after a capital and before a small letter.
@pytest.mark.parametrize("method, contexts", [
    ("isalpha", 1), ("isdigit", 1), ("isalnum", 1), ("isspace", 1), ("islower", 3), ("isupper", 3), ("istitle", 3),
])
def test_classes_are_pythons(method, contexts):
    texts = [t for c in CODE_POINTS for t in (c, "A" + c, c + "a")[:contexts]]
    got = starlark(f"''.join(['1' if s.{method}() else '0' for s in input])", texts)
    want = "".join("1" if python_with_the_languages_space(t, method) else "0" for t in texts)
    assert mismatches(texts, got, want) == []


@pytest.mark.parametrize("method, args", [
    ("split", ()), ("rsplit", (None, 1)), ("strip", ()), ("lstrip", ()), ("rstrip", ()),
    ("splitlines", ()), ("splitlines", (True,)),
])
def test_white_space_and_line_breaks_are_the_languages(method, args):
    texts = [f"{c}a{c}{c}b{c}" for c in CODE_POINTS if c != "x"]
    got = starlark(f"[s.{method}({', '.join(map(repr, args))}) for s in input]", texts)
    want = [python_with_the_languages_space(t, method, args) for t in texts]
    assert mismatches(texts, got, want) == []


def test_repr_escapes_what_does_not_print_as_python_does():
    # Quotes and the backslash apart: Python quotes with ' where the language uses ".
    texts = [c for c in CODE_POINTS if c not in "'\"\\"] + [chr(cp) for cp in range(0xE000, 0xF900)]
    got = starlark("[repr(s)[1:-1] for s in input]", texts)
    assert mismatches(texts, got, [repr(t)[1:-1] for t in texts]) == []
