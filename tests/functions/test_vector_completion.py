"""Vector completion tasks compiled end to end: message and content templates
read from the definition, their expressions evaluated (JMESPath results read as
templates that may hold more expressions, Starlark results read as literal
templates), spliced in document order and written back unnormalised. Each
compiled list is compared as its compact JSON text, so key order counts."""
import json

import pytest

from helpers import Err, check
from kestrune_sdk import _native as n

OUTPUT = {"$jmespath": "x"}
ONE = Err("expected one value, found many")
MISMATCH = Err("data did not match any variant of untagged enum OneOrMany")
UNSUPPORTED = Err("unsupported special expression")
NOT_A_FUNCTION = Err("data did not match any variant of untagged enum Function")
INPUT = {"s": "deep", "n": 2}


def J(text):
    return {"$jmespath": text}


def L(value):
    """A JMESPath expression whose result is `value`."""
    return J("`" + json.dumps(value) + "`")


def S(source):
    return {"$starlark": source}


def SP(name="input"):
    return {"$special": name}


def conversion(message):
    return Err("starlark conversion error: " + message)


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def task(messages, responses, **extra):
    return {"type": "vector.completion", "messages": messages, "responses": responses, "output": OUTPUT, **extra}


def compiled(template, value=INPUT):
    [entry] = n.compile_function_tasks({"type": "scalar.function", "tasks": [template]}, value)
    return entry


def messages_of(messages):
    return compact(compiled(task(messages, []))["messages"])


def responses_of(responses):
    return compact(compiled(task([], responses))["responses"])


def user(content):
    return {"role": "user", "content": content}


def tool(content="r", tool_call_id="c1"):
    return {"role": "tool", "content": content, "tool_call_id": tool_call_id}


def assistant(**fields):
    return {"role": "assistant", **fields}


def call(id="c1", name="f", arguments="{}"):
    return {"type": "function", "id": id, "function": {"name": name, "arguments": arguments}}


def deep(depth):
    value = []
    for _ in range(depth):
        value = [value]
    return value


def text(t):
    return {"type": "text", "text": t}


CALL_A, CALL_B, CALL_C = call("a"), call("b"), call("c")

MESSAGES = [
    # Assistant fields: a missing key and a literal null are absent; an expression is never absent.
    ([assistant()], '[{"role":"assistant"}]'),
    ([assistant(content=None, refusal=None, tool_calls=None, reasoning=None)], '[{"role":"assistant"}]'),
    ([["assistant"]], '[{"role":"assistant"}]'),
    ([assistant(tool_calls=[])], '[{"role":"assistant","tool_calls":[]}]'),
    ([assistant(refusal=J("null"))], ONE),
    ([assistant(content=J("null"))], ONE),
    ([assistant(reasoning=S("None"))], ONE),
    ([assistant(tool_calls=L([]))], '[{"role":"assistant","tool_calls":[]}]'),
    ([assistant(tool_calls=J("null"))], ONE),
    ([assistant(content="c", refusal="", reasoning=L(["why"]))],
     '[{"role":"assistant","content":"c","refusal":"","reasoning":"why"}]'),
    # Tool calls: an element's calls stand together at its place; null contributes none.
    ([assistant(tool_calls=[L([CALL_A, CALL_B]), CALL_C, J("null"), L([None])])],
     compact([assistant(tool_calls=[CALL_A, CALL_B, CALL_C])])),
    ([assistant(tool_calls=[{"type": "function", "id": J("input.s"), "function": L({"name": "n", "arguments": "a"})}])],
     '[{"role":"assistant","tool_calls":[{"type":"function","id":"deep","function":{"name":"n","arguments":"a"}}]}]'),
    ([assistant(tool_calls=[{"type": "function", "id": "i", "function": {"name": J("input.s"), "arguments": S("'x'")}}])],
     '[{"role":"assistant","tool_calls":[{"type":"function","id":"i","function":{"name":"deep","arguments":"x"}}]}]'),
    ([assistant(tool_calls=[L([{"type": "function", "id": {"$jmespath": "input.s"}, "function": ["f", "{}"]}])])],
     '[{"role":"assistant","tool_calls":[{"type":"function","id":"deep","function":{"name":"f","arguments":"{}"}}]}]'),
    ([assistant(tool_calls=S("[{'function': {'name': 'f', 'arguments': 'a'}}]"))],
     '[{"role":"assistant","tool_calls":[{"type":"function","id":"","function":{"name":"f","arguments":"a"}}]}]'),
    ([assistant(tool_calls=[L({"type": "code", "id": "c"})])], MISMATCH),
    # Tool messages never carry metadata; consecutive users stay apart; empty text stays.
    ([{**tool(), "metadata": {"notifications": 3}}], '[{"role":"tool","content":"r","tool_call_id":"c1"}]'),
    ([user("a"), user("")], '[{"role":"user","content":"a"},{"role":"user","content":""}]'),
    ([["tool", "result", "c1"], ["user", "hi"]],
     '[{"role":"tool","content":"result","tool_call_id":"c1"},{"role":"user","content":"hi"}]'),
    ([{"role": 0, "content": "hi"}], '[{"role":"user","content":"hi"}]'),
    # String fields: one string, or a list whose only non-null element is one.
    ([tool(tool_call_id=L(7))], MISMATCH),
    ([tool(tool_call_id=L(["c1"]))], '[{"role":"tool","content":"r","tool_call_id":"c1"}]'),
    ([tool(tool_call_id=L([None, "c1"]))], '[{"role":"tool","content":"r","tool_call_id":"c1"}]'),
    ([tool(tool_call_id=L(["a", "b"]))], ONE),
    ([tool(tool_call_id=L([]))], ONE),
    # Content fields: a string, a part list, never a bare part.
    ([user(L("s"))], '[{"role":"user","content":"s"}]'),
    ([user(L(["a", "b"]))], ONE),
    ([user(L([]))], '[{"role":"user","content":[]}]'),
    ([user(L([text("p")]))], '[{"role":"user","content":[{"type":"text","text":"p"}]}]'),
    ([user(L([[text("p")]]))], '[{"role":"user","content":[{"type":"text","text":"p"}]}]'),
    ([user(L(text("p")))], MISMATCH),
    # Fields fail in order: the tool's content before its id.
    ([tool(content=L(5), tool_call_id=SP())], MISMATCH),
    ([tool(content=SP(), tool_call_id=L(5))], UNSUPPORTED),
    # A special expression in any template field.
    ([user(SP())], UNSUPPORTED),
    ([user([{"type": "text", "text": SP()}])], UNSUPPORTED),
    ([user([{"type": "image_url", "image_url": SP("output")}])], UNSUPPORTED),
    ([assistant(refusal=SP())], UNSUPPORTED),
    ([assistant(tool_calls=[{"type": "function", "id": "i", "function": SP()}])], UNSUPPORTED),
    ([SP()], UNSUPPORTED),
    (SP(), UNSUPPORTED),
    # The whole list: one list; a list holding one list of messages is that list.
    (J("null"), ONE),
    (L([]), "[]"),
    (L([[user("a"), user("b")]]), '[{"role":"user","content":"a"},{"role":"user","content":"b"}]'),
    (L([[user("a")], [user("b")]]), ONE),
    (L([user("a"), J("{role: 'user', content: input.s}")]), '[{"role":"user","content":"a"},{"role":"user","content":"deep"}]'),
    (S("[{'role': 'user', 'content': input['s']}]"), '[{"role":"user","content":"deep"}]'),
    (S("(1,)"), conversion("expected list")),
    # One element: none, one or several messages, and expressions inside what it gives.
    ([J("null"), L([]), L([None])], "[]"),
    ([L([user("a"), None, user("b")])], '[{"role":"user","content":"a"},{"role":"user","content":"b"}]'),
    ([L(user(J("input.s")))], '[{"role":"user","content":"deep"}]'),
    ([L(["user", "hi"])], '[{"role":"user","content":"hi"}]'),
    ([L({"role": "system", "content": "x"})], MISMATCH),
    ([L({"role": "user"})], MISMATCH),
    ([L("hi")], MISMATCH),
    # Starlark results are literal templates, read by their own walks.
    ([S("{'role': 'user', 'content': 'hi'}")], '[{"role":"user","content":"hi"}]'),
    ([S("{'role': 'user', 'content': [{'type': 'text', 'text': 'a'}, {'type': 'image_url', 'image_url': {'url': 'u'}}]}")],
     '[{"role":"user","content":[{"type":"text","text":"a"},{"type":"image_url","image_url":{"url":"u"}}]}]'),
    ([S("{'role': 'user', 'content': {'$jmespath': 's'}}")], conversion("expected list")),
    ([S("{'role': 'user', 'content': [{'$jmespath': 's'}]}")], conversion("RichContentPart: missing type")),
    ([S("{'role': 'user'}")], conversion("UserMessageExpression: missing content")),
    ([S("{'role': 'user', 'content': None}")], conversion("expected list")),
    ([S("{'role': 'user', 'content': 5}")], conversion("expected list")),
    ([S("{'role': 'system', 'content': 'x'}")], conversion("MessageExpression: unknown role: system")),
    ([S("{'content': 'x'}")], conversion("MessageExpression: missing role")),
    ([S("{'role': 1}")], conversion("MessageExpression: expected string role")),
    ([S("{1: 'x', 'role': 'user', 'content': 'c'}")], conversion("UserMessageExpression: expected string key")),
    ([S("5")], conversion("MessageExpression: expected dict")),
    ([S("{'$starlark': 'x'}")], conversion("MessageExpression: missing role")),
    ([S("{'role': 'tool', 'content': 'r'}")], conversion("ToolMessageExpression: missing tool_call_id")),
    ([S("{'role': 'tool'}")], conversion("ToolMessageExpression: missing content")),
    ([S("{'role': 'tool', 'content': 'r', 'tool_call_id': 't', 5: 1}")],
     '[{"role":"tool","content":"r","tool_call_id":"t"}]'),
    ([S("{'role': 'tool', 5: 1, 'content': 'r', 'tool_call_id': 't'}")],
     conversion("ToolMessageExpression: expected string key")),
    ([S("{'role': 'user', 'content': 'r', 5: 1}")], conversion("UserMessageExpression: expected string key")),
    ([S("{'role': 'assistant'}")], '[{"role":"assistant"}]'),
    ([S("{'role': 'assistant', 'content': None, 'refusal': None}")], '[{"role":"assistant"}]'),
    ([S("{'role': 'assistant', 'refusal': 3}")], conversion("expected string")),
    ([S("{'role': 'assistant', 'tool_calls': {'id': 'c'}}")], conversion("expected list")),
    ([S("{'role': 'assistant', 'tool_calls': [None]}")], conversion("AssistantToolCall: expected dict")),
    ([S("{'role': 'assistant', 'tool_calls': [{'id': 'c1'}]}")], conversion("AssistantToolCall: missing function")),
    ([S("{'role': 'assistant', 'tool_calls': [], 'reasoning': 'r', 7: 0}")],
     conversion("AssistantMessageExpression: expected string key")),
    ([S("[{'role': 'user', 'content': 'a'}, None, {'role': 'user', 'content': 'b'}]")],
     '[{"role":"user","content":"a"},{"role":"user","content":"b"}]'),
    ([S("{'role': 'user', 'content': ['a']}")], conversion("RichContentPart: expected dict")),
    # Values that contain themselves, or nest past the bound, end in an error.
    ([S("x = [{'role': 'user', 'content': 'a'}]\nx.append(x)\nx")], conversion("MessageExpression: expected dict")),
    ([user(S("x = [{'type': 'text', 'text': 'a'}]\nx.append(x)\nx"))], conversion("expected list")),
    ([user(deep(2000))], Err("recursion limit exceeded")),
    # Malformed templates in the definition: only the function's union is named.
    ([{"role": "system", "content": "x"}], NOT_A_FUNCTION),
    ([{"role": "user"}], NOT_A_FUNCTION),
    ([user({"$jmespath": "s", "x": 1})], NOT_A_FUNCTION),
    ([user([text(None)])], NOT_A_FUNCTION),
    ([user(["hello"])], NOT_A_FUNCTION),
    ([assistant(tool_calls=[{"type": "function", "id": "c1", "function": "f"}])], NOT_A_FUNCTION),
]


@pytest.mark.parametrize("messages, expected", MESSAGES)
def test_messages(messages, expected):
    check(messages_of, messages, expected)


P, Q = text("p"), text("q")

RESPONSES = [
    (["", []], '["",[]]'),
    ([[text("a"), text("b"), text("")]], '[[{"type":"text","text":"a"},{"type":"text","text":"b"},{"type":"text","text":""}]]'),
    ([[text("a")]], '[[{"type":"text","text":"a"}]]'),
    ([[{"type": "image_url", "image_url": {"url": "u", "detail": "auto"}}, {"type": "file", "file": {"filename": ""}}]],
     '[[{"type":"image_url","image_url":{"url":"u","detail":"auto"}},{"type":"file","file":{"filename":""}}]]'),
    ([[text("a"), {"type": "input_video", "video_url": {"url": "v"}}]],
     '[[{"type":"text","text":"a"},{"type":"input_video","video_url":{"url":"v"}}]]'),
    # Element expressions of a part list: none, one or several parts at the element's place.
    ([[J("null"), L([None])]], "[[]]"),
    ([[text("a"), L([P, Q]), text("b")]], compact([[text("a"), P, Q, text("b")]])),
    ([[L([P, None, Q])]], compact([[P, Q]])),
    ([[L(["text", "hello"])]], compact([[text("hello")]])),
    ([[L("hello")]], MISMATCH),
    ([[L({"type": "text", "text": {"$jmespath": "input.s"}})]], compact([[text("deep")]])),
    ([[L(5), SP()]], MISMATCH),
    ([[SP(), L(5)]], UNSUPPORTED),
    ([[S("[{'type': 'text', 'text': 'a'}, None, {'type': 'text', 'text': 'b'}]")]], compact([[text("a"), text("b")]])),
    ([[S("{'$starlark': 'x'}")]], conversion("RichContentPart: missing type")),
    ([[S("{'type': 'input_video', 'input_video': {'url': 'u'}}")]], conversion("RichContentPart: missing video_url")),
    # Payload expressions: exactly one value of the payload type.
    ([[text(J("null"))]], ONE),
    ([[text(L(["x"]))]], compact([[text("x")]])),
    ([[text(L(["x", "y"]))]], ONE),
    ([[text(L(3))]], MISMATCH),
    ([[{"type": "image_url", "image_url": L(["u", "low"])}]], '[[{"type":"image_url","image_url":{"url":"u","detail":"low"}}]]'),
    # A detail's one-entry map holds null; an empty map there is taken only inside a content part.
    ([[{"type": "image_url", "image_url": L({"url": "u", "detail": {"low": None}})}]],
     '[[{"type":"image_url","image_url":{"url":"u","detail":"low"}}]]'),
    ([[{"type": "image_url", "image_url": L({"url": "u", "detail": {"low": {}}})}]], MISMATCH),
    ([[L({"type": "image_url", "image_url": {"url": "u", "detail": {"low": {}}}})]], MISMATCH),
    ([[{"type": "image_url", "image_url": {"url": "u", "detail": {"low": {}}}}]], NOT_A_FUNCTION),
    ([[{"type": "input_audio", "input_audio": S("{'data': 'd'}")}]],
     '[[{"type":"input_audio","input_audio":{"data":"d","format":""}}]]'),
    ([[{"type": "video_url", "video_url": L([{"url": "v"}])}]], '[[{"type":"video_url","video_url":{"url":"v"}}]]'),
    ([[{"type": "file", "file": L({})}]], '[[{"type":"file","file":{}}]]'),
    ([[{"type": "file", "file": S("{'file_id': 1}")}]], conversion("expected string")),
    # Response elements: a content, or several contents from one expression.
    ([L(["a", "b"])], '["a","b"]'),
    ([L([P])], compact([[P]])),
    ([L([[P], None, "b"])], compact([[P], "b"])),
    ([L(P)], MISMATCH),
    ([J("null"), L([])], '[[]]'),
    ([S("['a', 'b']"), S("None")], '["a","b"]'),
    ([S("[{'type': 'text', 'text': 'a'}]")], compact([[text("a")]])),
    ([S("5")], conversion("expected list")),
    ([SP()], UNSUPPORTED),
    # The whole list.
    (L([[P], "b"]), compact([[P], "b"])),
    (L([["a", "b"]]), '["a","b"]'),
    (L([["a"], ["b"]]), ONE),
    (J("null"), ONE),
    (L([]), "[]"),
    (S("['a', None]"), conversion("expected list")),
    ([{"type": "text", "text": "a"}], NOT_A_FUNCTION),
    ([None], NOT_A_FUNCTION),
]


@pytest.mark.parametrize("responses, expected", RESPONSES)
def test_responses(responses, expected):
    check(responses_of, responses, expected)


def test_task_is_written_in_its_key_order():
    entry = compiled(task([user("hi")], ["a"], description="ignored", skip=None))
    assert compact(entry) == ('{"type":"vector.completion","messages":[{"role":"user","content":"hi"}],'
                              '"responses":["a"],"output":{"$jmespath":"x"}}')


def mapped(template):
    return [compact(t["messages"]) for t in compiled(template)]


TEMPLATES = [
    (task([user(J("to_string(map)"))], [], map=J("input.n")),
     ['[{"role":"user","content":"0"}]', '[{"role":"user","content":"1"}]']),
    (["vector.completion", None, J("input.n"), [user(S("str(map)"))], [], OUTPUT],
     ['[{"role":"user","content":"0"}]', '[{"role":"user","content":"1"}]']),
    ([2, None, L(1), [], [], OUTPUT], ["[]"]),
    (["vector.completion", None, L(1), [], [], OUTPUT, None], NOT_A_FUNCTION),
    (["vector.completion", None, L(1), [], []], NOT_A_FUNCTION),
    ({"type": "vector.completion", "output": OUTPUT}, NOT_A_FUNCTION),
    ({"type": "vector.completion", "messages": [], "output": OUTPUT}, NOT_A_FUNCTION),
    (task([], [], map=2), NOT_A_FUNCTION),
]


@pytest.mark.parametrize("template, expected", TEMPLATES)
def test_template_forms(template, expected):
    check(mapped, template, expected)
