"""Shared helpers of the content and message tests: expected columns are an
exact error text (Err), a literal content ID (str), or the canonical compact
JSON text (Json) that an independent hash turns into the expected ID."""
import pytest


class Err(str):
    """An expected ValueError text."""


class Json(str):
    """The canonical compact JSON text whose ID is expected."""


def check(fn, value, expected):
    if isinstance(expected, Err):
        with pytest.raises(ValueError) as info:
            fn(value)
        assert info.value.args == (str(expected),)
    elif isinstance(expected, Json):
        assert fn(value) == id_of_text(expected)
    else:
        assert fn(value) == expected


_DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def id_of_text(text):
    """An independent content ID: XXH3-128 of the text, base 62, 22 digits."""
    xxhash = pytest.importorskip("xxhash")
    n = xxhash.xxh3_128_intdigest(text.encode())
    digits = ""
    while n:
        n, d = divmod(n, 62)
        digits = _DIGITS[d] + digits
    return digits.rjust(22, "0")
