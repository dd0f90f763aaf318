"""Shared pieces of the agent kind tables: the error marker and a comparison
that also holds dict key order and tuple-versus-list, which == ignores."""
import pytest


class Err(str):
    """An expected error text."""


def exact(value):
    """A form of `value` whose equality also compares key order and container types."""
    if isinstance(value, dict):
        return ("dict", [(k, exact(v)) for k, v in value.items()])
    if isinstance(value, (list, tuple)):
        return (type(value).__name__, [exact(v) for v in value])
    return (type(value).__name__, value)


def check(fn, value, expected):
    if isinstance(expected, Err):
        with pytest.raises(ValueError) as info:
            fn(value)
        assert info.value.args == (str(expected),)
    else:
        assert exact(fn(value)) == exact(expected)
