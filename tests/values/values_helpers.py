"""Shared helpers of the value-type tests: the expected column is a value or
an exact error text (Err)."""
import pytest


class Err(str):
    """An expected ValueError text."""


def check(fn, value, expected):
    if isinstance(expected, Err):
        with pytest.raises(ValueError) as info:
            fn(value)
        assert info.value.args == (str(expected),)
    else:
        assert fn(value) == expected
