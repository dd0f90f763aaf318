"""Plain dicts, lists and strs are read without the buffered copy; any other
mapping or sequence goes through it. Both roads must give the same IDs."""
import types

import pytest

import test_assistant_message
import test_message
import test_prompt
import test_rich_content
from helpers import Err
from kestrune_sdk import _native


class ListSub(list):
    pass


def through_the_copy(value):
    """The same data in containers that only the buffered reader takes."""
    if isinstance(value, dict):
        return types.MappingProxyType({k: through_the_copy(v) for k, v in value.items()})
    if isinstance(value, (list, tuple)):
        return ListSub(through_the_copy(v) for v in value)
    return value


def accepted(cases):
    return [value for value, expected in cases if not isinstance(expected, Err)]


def rejected(cases):
    return [(value, expected) for value, expected in cases if isinstance(expected, Err)]


PROMPTS = accepted(test_message.CASES + test_assistant_message.CASES + test_prompt.CASES)
CONTENTS = accepted(test_rich_content.CASES)


@pytest.mark.parametrize("prompt", PROMPTS)
def test_prompt_id_is_the_same_on_both_roads(prompt):
    if isinstance(prompt, str):
        pytest.skip("a str prompt has no containers")
    messages = [through_the_copy(m) for m in prompt]
    assert _native.prompt_id(messages) == _native.prompt_id(prompt)


@pytest.mark.parametrize("content", CONTENTS)
def test_vector_response_id_is_the_same_on_both_roads(content):
    assert _native.vector_response_id(through_the_copy(content)) == _native.vector_response_id(content)


@pytest.mark.parametrize("prompt,error", rejected(test_message.CASES + test_assistant_message.CASES))
def test_errors_are_the_same_on_both_roads(prompt, error):
    if not isinstance(prompt, list):
        pytest.skip("the top-level list is read directly either way")
    messages = [through_the_copy(m) for m in prompt]
    with pytest.raises(ValueError) as info:
        _native.prompt_id(messages)
    assert info.value.args == (str(error),)
