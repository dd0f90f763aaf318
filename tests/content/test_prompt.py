"""prompt_id over whole conversations: the IDs pinned by hand, and the canonical
list that prepare gives (runs of user messages folded into their first, every
other message kept in place)."""
import pytest

from helpers import Json, check
from kestrune_sdk import _native


def user(content):
    return {"role": "user", "content": content}


def text(t):
    return {"type": "text", "text": t}


IMAGE = {"type": "image_url", "image_url": {"url": "u"}}
TOOL = {"role": "tool", "content": "t", "tool_call_id": "c"}
ASSISTANT = {"role": "assistant"}

CASES = [
    ([], "1jwYPt2eGVqshDcHJNYU70"),
    ([user("hi")], "05YsWc3Zhfq2akRMDsFnxG"),
    ([user("Hello"), {"role": "assistant", "content": "Hi there"}], "6HtneIHTrsEpnssBWYb07p"),
    ([user("h"), user("i")], "05YsWc3Zhfq2akRMDsFnxG"),
    ([user([text("h"), text("i")])], "05YsWc3Zhfq2akRMDsFnxG"),
    ([user("a"), user("b")], Json('[{"role":"user","content":"ab"}]')),
    ([user("a"), user("b"), user("c")], Json('[{"role":"user","content":"abc"}]')),
    ([user([text("a")]), user("b")], Json('[{"role":"user","content":"ab"}]')),
    ([user("a"), user([IMAGE])],
     Json('[{"role":"user","content":[{"type":"text","text":"a"},{"type":"image_url","image_url":{"url":"u"}}]}]')),
    ([user([IMAGE]), user("b"), user("c")],
     Json('[{"role":"user","content":[{"type":"image_url","image_url":{"url":"u"}},{"type":"text","text":"bc"}]}]')),
    ([user("a"), user([text("")])], Json('[{"role":"user","content":"a"}]')),
    ([user([]), user("x")], Json('[{"role":"user","content":"x"}]')),
    ([user("x"), user([])], Json('[{"role":"user","content":"x"}]')),
    ([user([text("")])], Json('[{"role":"user","content":[]}]')),
    ([user("")], Json('[{"role":"user","content":""}]')),
    ([user(""), user("")], Json('[{"role":"user","content":""}]')),
    # Only adjacent user messages fold; nothing is dropped, even when empty.
    ([user("a"), ASSISTANT, user("b")],
     Json('[{"role":"user","content":"a"},{"role":"assistant"},{"role":"user","content":"b"}]')),
    ([user("a"), TOOL, user("b")],
     Json('[{"role":"user","content":"a"},{"role":"tool","content":"t","tool_call_id":"c"},{"role":"user","content":"b"}]')),
    ([TOOL, TOOL], Json('[' + ',' .join(['{"role":"tool","content":"t","tool_call_id":"c"}'] * 2) + ']')),
    ([ASSISTANT, ASSISTANT], Json('[{"role":"assistant"},{"role":"assistant"}]')),
    ([ASSISTANT, user("a"), user("b"), ASSISTANT, user("c")],
     Json('[{"role":"assistant"},{"role":"user","content":"ab"},{"role":"assistant"},{"role":"user","content":"c"}]')),
    # Folded runs shift the later messages down, and a run may close the list.
    ([user("a"), user("b"), ASSISTANT, user([text("c"), IMAGE]), user([text("d"), text("")]), user("e"), user("")],
     Json('[{"role":"user","content":"ab"},{"role":"assistant"},{"role":"user","content":[{"type":"text","text":"c"},'
          '{"type":"image_url","image_url":{"url":"u"}},{"type":"text","text":"de"}]}]')),
    # Texts meeting where two user messages join, empty ones included.
    ([user([IMAGE, text("a")]), user([text("b"), IMAGE]), user([text(""), text("c")])],
     Json('[{"role":"user","content":[{"type":"image_url","image_url":{"url":"u"}},{"type":"text","text":"ab"},'
          '{"type":"image_url","image_url":{"url":"u"}},{"type":"text","text":"c"}]}]')),
    ([user(""), user([text("x"), IMAGE])],
     Json('[{"role":"user","content":[{"type":"text","text":"x"},{"type":"image_url","image_url":{"url":"u"}}]}]')),
    ([user("a"), user([text(""), IMAGE]), user([text("")])],
     Json('[{"role":"user","content":[{"type":"text","text":"a"},{"type":"image_url","image_url":{"url":"u"}}]}]')),
    ([TOOL, user([IMAGE, text("")]), user([text("x")]), TOOL, user([text("a"), IMAGE, text("b")])],
     Json('[{"role":"tool","content":"t","tool_call_id":"c"},{"role":"user","content":[{"type":"image_url",'
          '"image_url":{"url":"u"}},{"type":"text","text":"x"}]},{"role":"tool","content":"t","tool_call_id":"c"},'
          '{"role":"user","content":[{"type":"text","text":"a"},{"type":"image_url","image_url":{"url":"u"}},'
          '{"type":"text","text":"b"}]}]')),
]


@pytest.mark.parametrize("prompt,expected", CASES)
def test_prompt_id(prompt, expected):
    check(_native.prompt_id, prompt, expected)


def test_splitting_a_turn_keeps_the_id():
    whole = _native.prompt_id([user("ab"), ASSISTANT])
    assert _native.prompt_id([user("a"), user("b"), ASSISTANT]) == whole
    assert _native.prompt_id([user([text("a"), text("b")]), ASSISTANT]) == whole
    assert _native.prompt_id([user("ab"), {"role": "assistant", "content": "x"}]) != whole


def test_repeated_calls_do_not_leak():
    import tracemalloc
    prompt = [user([text("a"), IMAGE]), user("b"), {"role": "assistant", "tool_calls": [
        {"type": "function", "id": "c", "function": {"name": "f", "arguments": "{}"}}]}, TOOL]
    for _ in range(200):
        _native.prompt_id(prompt)
    tracemalloc.start()
    before = tracemalloc.get_traced_memory()[0]
    for _ in range(5000):
        _native.prompt_id(prompt)
        try:
            _native.prompt_id([user(5)])
        except ValueError:
            pass
    after = tracemalloc.get_traced_memory()[0]
    tracemalloc.stop()
    assert after - before < 100_000
