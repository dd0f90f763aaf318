"""Message content through vector_response_id: reading in every accepted shape,
the canonical form that prepare gives, and the exact compact text that is hashed."""
import dataclasses
import types

import pytest

from helpers import Err, Json, check
from kestrune_sdk import _native

UNTAGGED = Err("data did not match any variant of untagged enum RichContent")
IMAGE = {"type": "image_url", "image_url": {"url": "u"}}
IMAGE_JSON = '{"type":"image_url","image_url":{"url":"u"}}'


def image(**payload):
    return {"type": "image_url", "image_url": payload}


def file(**payload):
    return {"type": "file", "file": payload}


def text(t):
    return {"type": "text", "text": t}


@dataclasses.dataclass
class DataclassPart:
    type: str
    text: str


CASES = [
    # IDs pinned by hand.
    ("hi", "1zlJJGfHG0kCszfGisSltb"),
    ("", "2TTdsD0OeOAJ9GhAniHxsS"),
    ([text("hi")], "1zlJJGfHG0kCszfGisSltb"),
    (b"hi", "1zlJJGfHG0kCszfGisSltb"),
    ([text("h"), text("i")], "1zlJJGfHG0kCszfGisSltb"),
    # prepare: empty parts go, adjacent texts join, a single text becomes Text.
    ([], Json("[]")),
    ([text("")], Json("[]")),
    ([text("a"), text(""), text("b")], Json('"ab"')),
    ([text("a"), image(url="", detail="auto"), text("b")], Json('"ab"')),
    ([text("a"), image(url="u", detail="auto"), text("b")],
     Json('[{"type":"text","text":"a"},' + IMAGE_JSON + ',{"type":"text","text":"b"}]')),
    ([image(url="u", detail="low")], Json('[{"type":"image_url","image_url":{"url":"u","detail":"low"}}]')),
    ([image(url="", detail="high")], Json('[{"type":"image_url","image_url":{"url":"","detail":"high"}}]')),
    ([image(url="", detail=None)], Json("[]")),
    ([{"type": "input_audio", "input_audio": {"data": "", "format": "wav"}}],
     Json('[{"type":"input_audio","input_audio":{"data":"","format":"wav"}}]')),
    ([{"type": "input_audio", "input_audio": {"data": "", "format": ""}}], Json("[]")),
    ([{"type": "video_url", "video_url": {"url": ""}}, {"type": "input_video", "video_url": {"url": ""}}], Json("[]")),
    ([file(file_id="")], Json("[]")),
    ([file()], Json("[]")),
    ([file(file_data="", filename="a.txt")], Json('[{"type":"file","file":{"filename":"a.txt"}}]')),
    ([file(file_url="x", filename="a", file_id="i", file_data="d")],
     Json('[{"type":"file","file":{"file_data":"d","file_id":"i","filename":"a","file_url":"x"}}]')),
    ([text("a"), file(file_id=""), text("b"), IMAGE, text("c"), text("d")],
     Json('[{"type":"text","text":"ab"},' + IMAGE_JSON + ',{"type":"text","text":"cd"}]')),
    # Written forms: "type" first, payload keys in declared order, extra keys gone.
    ([{"text": "a", "type": "text"}, IMAGE], Json('[{"type":"text","text":"a"},' + IMAGE_JSON + "]")),
    ([{"type": "input_video", "video_url": {"url": "u", "x": 1}}],
     Json('[{"type":"input_video","video_url":{"url":"u"}}]')),
    ([{"type": "video_url", "video_url": {"url": "u"}}], Json('[{"type":"video_url","video_url":{"url":"u"}}]')),
    ([{"type": "image_url", "image_url": {"detail": "high", "url": "u"}, "extra": [1]}],
     Json('[{"type":"image_url","image_url":{"url":"u","detail":"high"}}]')),
    # Tags and keys by position, bytes and sequences.
    ([{"type": 0, "text": "a"}, IMAGE], Json('[{"type":"text","text":"a"},' + IMAGE_JSON + "]")),
    ([[1, {"url": "u"}]], Json("[" + IMAGE_JSON + "]")),
    ([["text", "hi"]], "1zlJJGfHG0kCszfGisSltb"),
    ([("text", "hi")], "1zlJJGfHG0kCszfGisSltb"),
    ([{b"type": b"text", b"text": b"hi"}], "1zlJJGfHG0kCszfGisSltb"),
    ([{"type": "text", 0: "hi"}], "1zlJJGfHG0kCszfGisSltb"),
    ([{"type": "text", "text": "hi", 7: None}], "1zlJJGfHG0kCszfGisSltb"),
    ([{"type": "text", "text": "hi", 2**32: None}], "1zlJJGfHG0kCszfGisSltb"),
    ([types.MappingProxyType(text("hi"))], "1zlJJGfHG0kCszfGisSltb"),
    ([DataclassPart("text", "hi")], "1zlJJGfHG0kCszfGisSltb"),
    ([image(url="u", detail={"low": None})], Json('[{"type":"image_url","image_url":{"url":"u","detail":"low"}}]')),
    ([image(url="u", detail={"low": {}})], Json('[{"type":"image_url","image_url":{"url":"u","detail":"low"}}]')),
    ([image(url="u", detail={2: None})], Json('[{"type":"image_url","image_url":{"url":"u","detail":"high"}}]')),
    ([image(url="u", detail={b"low": None})], Json('[{"type":"image_url","image_url":{"url":"u","detail":"low"}}]')),
    ([{"type": "image_url", "image_url": {0: "u", 1: "high"}}],
     Json('[{"type":"image_url","image_url":{"url":"u","detail":"high"}}]')),
    ([{"type": "image_url", "image_url": ["u", None]}], Json("[" + IMAGE_JSON + "]")),
    ([{"type": "image_url", "image_url": {"url": "u", 7: 1}}], Json("[" + IMAGE_JSON + "]")),
    ([file(filename=None, file_url="x")], Json('[{"type":"file","file":{"file_url":"x"}}]')),
    ([{"type": "file", "file": [None, None, None, "x"]}], Json('[{"type":"file","file":{"file_url":"x"}}]')),
    # Only the quote, the backslash and control characters are escaped.
    ("\n\t\x1f\x08\x0c\r\x00\"\\/\x7fé😀",
     Json('"\\n\\t\\u001f\\b\\f\\r\\u0000\\"\\\\/\x7fé😀"')),
    # Failures: a part that fails anywhere leaves only the union's own text.
    (b"\xff", UNTAGGED),
    (["hello"], UNTAGGED),
    (text("a"), UNTAGGED),
    (None, UNTAGGED),
    (5, UNTAGGED),
    ([{"type": "input_video", "input_video": {"url": "u"}}], UNTAGGED),
    ([{"type": "TEXT", "text": "a"}], UNTAGGED),
    ([{"type": 6, "text": "a"}], UNTAGGED),
    ([{"type": True, "text": "a"}], UNTAGGED),
    ([{"text": "a"}], UNTAGGED),
    ([["text"]], UNTAGGED),
    ([["text", "a", "b"]], UNTAGGED),
    ([[]], UNTAGGED),
    ([{"type": "text", "text": "a", 300: None}], UNTAGGED),
    ([{"type": "text", "text": "a", 1.5: None}], UNTAGGED),
    ([{"type": "text", "text": "a", 0: "b"}], UNTAGGED),
    ([{"type": "text", "text": 5}], UNTAGGED),
    ([{"type": "text", "text": None}], UNTAGGED),
    ([image(url="u", detail="AUTO")], UNTAGGED),
    ([image(url="u", detail="")], UNTAGGED),
    ([image(url="u", detail=1)], UNTAGGED),
    # Bytes name a detail only as the key of a one-entry map.
    ([image(url="u", detail=b"low")], UNTAGGED),
    ([{"type": "image_url", "image_url": ["u", b"low"]}], UNTAGGED),
    ([image(url="u", detail={3: None})], UNTAGGED),
    ([image(url="u", detail={"low": 1})], UNTAGGED),
    ([image(url="u", detail={})], UNTAGGED),
    ([image(url="u", detail={"low": None, "high": None})], UNTAGGED),
    ([image(url=5)], UNTAGGED),
    ([image(url=None)], UNTAGGED),
    ([{"type": "image_url", "image_url": "u"}], UNTAGGED),
    ([{"type": "image_url", "image_url": ["u"]}], UNTAGGED),
    ([{"type": "image_url", "image_url": ["u", None, None]}], UNTAGGED),
    ([{"type": "image_url", "image_url": {"url": "u", 0: "v"}}], UNTAGGED),
    ([{"type": "image_url", "image_url": {"url": "u", 300: "v"}}], UNTAGGED),
    ([{"type": "input_audio", "input_audio": {"data": "d"}}], UNTAGGED),
    ([{"type": "video_url", "video_url": []}], UNTAGGED),
    ([{"type": "file", "file": {"file_id": b"\xff"}}], UNTAGGED),
    # The conversion layer's own failures pass through unchanged.
    (bytearray(b"hi"), Err("unexpected type: 'bytearray' object is not an instance of 'bytes'")),
    ([text("a"), {"type": "text", "text": bytearray(b"a")}],
     Err("unexpected type: 'bytearray' object is not an instance of 'bytes'")),
    ([{"type": "text", "text": 2**64}], Err("invalid type: integer `18446744073709551616` as u128, expected any value")),
]


@pytest.mark.parametrize("content,expected", CASES)
def test_vector_response_id(content, expected):
    check(_native.vector_response_id, content, expected)


def test_prepared_content_keeps_its_id():
    # Canonical content is a fixed point: preparing it again cannot move its ID.
    canonical = [text("ab"), IMAGE, file(filename="f")]
    assert _native.vector_response_id(canonical) == _native.vector_response_id(
        [text("a"), text("b"), image(url="u", detail="auto"), file(filename="f", file_id="")])


def test_argument_is_not_changed():
    content = [text("a"), text("b"), image(url="u", detail="auto")]
    before = repr(content)
    _native.vector_response_id(content)
    assert repr(content) == before


def test_deep_nesting_fails_without_crashing():
    deep = []
    for _ in range(100_000):
        deep = [deep]
    with pytest.raises(ValueError):
        _native.vector_response_id(deep)


@pytest.mark.parametrize("code", list(range(0x80)) + [0xE9, 0x1F600])
def test_each_character_is_escaped_or_kept_at_any_offset(code):
    json = pytest.importorskip("json")
    for offset in range(18):
        content = "a" * offset + chr(code) + "b" * (17 - offset)
        expected = Json(json.dumps(content, ensure_ascii=False))
        check(_native.vector_response_id, content, expected)
