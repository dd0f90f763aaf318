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


# ---- Unions tagged by a key, read in one pass from a plain dict ----
#
# A plain dict (keys exact strs, values of the exact built-in kinds, at most 32
# entries) is read in one pass; a dict subclass, a Mapping or a dict holding
# anything else takes its entries first. Results and error texts must agree,
# including which failure wins: an entry that cannot be taken is reported before
# the tag's own problems and before any field's.

class DictSub(dict):
    pass


def as_dict_sub(value):
    if isinstance(value, dict):
        return DictSub((k, as_dict_sub(v)) for k, v in value.items())
    if isinstance(value, list):
        return [as_dict_sub(v) for v in value]
    return value


WIDE = 2**100
TOO_WIDE = 2**200
MANY_KEYS = {f"x{i}": i for i in range(40)}

TAGGED_MESSAGES = [
    {"role": "user", "content": "hi"},
    {"content": "hi", "role": "user"},
    {"content": [{"text": "a", "type": "text"}, {"image_url": {"url": "u"}, "type": "image_url"}], "role": "user"},
    {"role": "assistant", "tool_calls": [{"function": {"name": "f", "arguments": "{}"}, "id": "1", "type": "function"}]},
    {"role": "tool", "content": "r", "tool_call_id": "1", "metadata": {"notifications": 2}},
    {"role": "user", "content": [{"type": "image_url", "image_url": {"url": "u", "detail": {"low": {}}}}]},
    {"role": "user", "content": "hi", "extra": [1, {"a": None}]},
    {"role": "user", "content": "hi", **MANY_KEYS},
    # Unknown keys holding scalars (left as taken) beside containers (walked once the record reads).
    {"role": "user", "name": "n", "content": "hi"},
    {"role": "user", "name": "n", "n2": 1.5, "n3": None, "n4": True, "n5": b"x", "content": "hi"},
    {"role": "user", "content": [{"type": "text", "text": "a", "note": "x"}], "name": "n"},
    {"role": "user", "name": "n", "extra": [TOO_WIDE], "content": "hi"},
    {"role": "user", "name": "n", "content": 5, "extra": {"a": TOO_WIDE}},
    {"role": "user", "name": TOO_WIDE, "content": "hi"},
    # Failures: the tag's own, a field's, and an entry that cannot be taken after them.
    {"content": "hi"},
    {"role": "system", "content": "hi"},
    {"role": 1, "content": "hi"},
    {"role": b"user", "content": "hi"},
    {"role": "user", b"role": "user", "content": "hi"},
    {b"role": "user", "content": "hi"},
    {"role": "user"},
    {"role": "user", "content": 5},
    {"role": "user", "content": 5, "later": WIDE},
    {"role": "user", "content": 5, "later": TOO_WIDE},
    {"role": "user", "content": 5, "later": "\ud800"},
    {"role": "user", "content": 5, "\ud800": 1},
    {"\ud800": 1, "role": "user", "content": "hi"},
    {"role": "\ud800", "content": "hi"},
    {"role": "system", "later": WIDE},
    {"role": "user", "content": "hi", "later": WIDE},
    {"role": "user", "content": 5, "later": object()},
    {"role": "user", "content": 5, 7: "x"},
    {"role": "tool", "content": "r", "tool_call_id": 3, "metadata": {"notifications": -1}},
    {"role": "assistant", "tool_calls": [{"type": "function", "id": 1, "later": TOO_WIDE}]},
    {"role": "assistant", "tool_calls": [{"id": "1", "function": {"name": "f"}, "type": "function"}]},
    {"role": "user", "content": [{"type": "text", "text": 5, "later": WIDE}]},
    {"role": "user", "content": [{"type": "video", "text": "t"}]},
    {"role": "user", "content": 5, "later": [TOO_WIDE]},
]


def outcome(fn, value):
    try:
        return ("result", fn(value))
    except ValueError as e:
        return ("error", e.args)


@pytest.mark.parametrize("message", TAGGED_MESSAGES)
def test_a_tagged_union_reads_the_same_in_one_pass(message):
    one_pass = outcome(_native.prompt_id, [message])
    assert outcome(_native.prompt_id, [as_dict_sub(message)]) == one_pass
    if all(isinstance(k, str) for k in message):
        assert outcome(_native.prompt_id, [through_the_copy(message)]) == one_pass
    if "content" in message and not isinstance(message.get("role"), bytes):
        parts = message["content"] if isinstance(message["content"], list) else [message]
        assert outcome(_native.vector_response_id, parts) == outcome(_native.vector_response_id, as_dict_sub(parts))
    agent = {"upstream": "openrouter", "model": "m", "prefix_messages": [message]}
    assert outcome(_native.validate_agent, agent) == outcome(_native.validate_agent, as_dict_sub(agent))


# ---- An image's detail named by a str, looked up at once ----
#
# The same detail given as a one-entry map ({name: None}) reads by the general
# rules; both forms must give the same ID, or the same refusal.

class StrSub(str):
    pass


@pytest.mark.parametrize("name", ["auto", "low", "high", StrSub("low"), "AUTO", "", "lo", "highh", "low\x00", "\u00e9"])
def test_a_detail_name_reads_as_its_map_form(name):
    def image(detail):
        return [{"type": "text", "text": "t"}, {"type": "image_url", "image_url": {"url": "u", "detail": detail}}]

    named = outcome(_native.vector_response_id, image(name))
    assert named == outcome(_native.vector_response_id, image({str(name): None}))
    assert outcome(_native.prompt_id, [{"role": "user", "content": image(name)}]) == outcome(
        _native.prompt_id, [{"role": "user", "content": image({str(name): None})}])
