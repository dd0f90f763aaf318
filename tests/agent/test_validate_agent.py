"""validate_agent over every agent kind: the resolved dict (description, then
id, then the kind's prepared keys), the ID checked against an independent hash
of the prepared keys, and the exact texts of definitions that fail."""
import collections
import dataclasses

import orjson
import pytest

from helpers import Err, id_of
from kestrune_sdk import _native

UNION = "data did not match any variant of untagged enum AgentBase"


def kind_keys(resolved):
    return {k: v for k, v in resolved.items() if k not in ("id", "description")}


OPENROUTER = {"upstream": "openrouter", "model": "openai/gpt-4o"}
CLAUDE = {"upstream": "claude_agent_sdk", "model": "sonnet", "output_mode": "instruction"}
CODEX = {"upstream": "codex_sdk", "model": "gpt-5", "output_mode": "instruction"}
MOCK = {"upstream": "mock", "output_mode": "instruction"}
SCRIPT = {"upstream": "script", "output_mode": "instruction", "type": "python", "python": "print(1)"}
KINDS = [OPENROUTER, CLAUDE, CODEX, MOCK, SCRIPT]


@pytest.mark.parametrize("definition", KINDS, ids=lambda d: d["upstream"])
def test_every_kind_resolves_with_the_id_of_its_prepared_keys(definition):
    resolved = _native.validate_agent(definition)
    assert list(resolved)[:2] == ["id", "upstream"]
    # Strings only, so the canonical text is orjson's compact text of the same keys.
    assert resolved["id"] == id_of(orjson.dumps(kind_keys(resolved)))
    assert _native.validate_agent(kind_keys(resolved)) == resolved


@pytest.mark.parametrize("definition", KINDS, ids=lambda d: d["upstream"])
def test_description_leads_and_leaves_the_id_alone(definition):
    inline = _native.validate_agent(definition)
    remote = _native.validate_agent({"description": "Answers briefly.", **definition})
    assert list(remote)[:2] == ["description", "id"]
    assert remote == {"description": "Answers briefly.", **inline}


# Pinned; the test above derives each one independently from the prepared keys.
PINNED = [
    (OPENROUTER, "6pVU9SWtg1BCToQO0WejO8"),
    (CLAUDE, "2wthKTJvPbH8LSwTGS3jUe"),
    (CODEX, "2vOfSw1qE8vUZNn5o4dERP"),
    (MOCK, "425mMcWqssOpPRrsDrjB0B"),
    (SCRIPT, "06a7U3ptVKWQZO1tpWS0AV"),
    ({**MOCK, "description": "any", "id": "ignored"}, "425mMcWqssOpPRrsDrjB0B"),
]


@pytest.mark.parametrize("definition,agent_id", PINNED)
def test_pinned_ids(definition, agent_id):
    assert _native.validate_agent(definition)["id"] == agent_id


IGNORED = [
    ("id", "abc"), ("id", 5), ("id", None), ("id", [1, 2]), ("id", {"a": 1}),
    ("fallbacks", [MOCK]), ("fallbacks", "not a list"), ("fallbacks", None),
    ("description", None), ("description", 5), ("description", ["x"]),
]


@pytest.mark.parametrize("key,value", IGNORED)
def test_keys_that_are_no_part_of_an_inline_definition_are_ignored(key, value):
    assert _native.validate_agent({**OPENROUTER, key: value}) == _native.validate_agent(OPENROUTER)


def test_empty_description_is_kept_as_a_remote_definition():
    resolved = _native.validate_agent({**MOCK, "description": ""})
    assert list(resolved)[:2] == ["description", "id"] and resolved["description"] == ""


CASES = [
    ({"upstream": "nobody", "model": "m"}, Err(UNION)),
    ({"model": "m"}, Err(UNION)),
    ({"upstream": "OpenRouter", "model": "m"}, Err(UNION)),
    ({**OPENROUTER, "top_logprobs": "many"}, Err(UNION)),
    ({**OPENROUTER, "output_mode": "prose"}, Err(UNION)),
    ({**OPENROUTER, "output_mode": None}, Err(UNION)),
    ({**OPENROUTER, "description": "d", "model": 5}, Err(UNION)),
    ({"upstream": "openrouter"}, Err(UNION)),
    ("openrouter", Err(UNION)),
    (5, Err(UNION)),
    (None, Err(UNION)),
    ([], Err(UNION)),
    ({**OPENROUTER, "temperature": True}, Err(UNION)),
    ({**OPENROUTER, "synthetic_reasoning": 1}, Err(UNION)),
    ({**OPENROUTER, "temperature": "0.5"}, Err(UNION)),
    ({**OPENROUTER, "temperature": 2**70},
     Err("invalid type: integer `1180591620717411303424` as u128, expected any value")),
    ({**OPENROUTER, "model": ""}, Err("`model` string cannot be empty")),
    ({**OPENROUTER, "model": "", "description": "d"}, Err("`model` string cannot be empty")),
]


@pytest.mark.parametrize("definition,expected", CASES)
def test_definitions_that_fail(definition, expected):
    with pytest.raises(ValueError) as info:
        _native.validate_agent(definition)
    assert info.value.args == (str(expected),)


def test_unreadable_python_value_gives_the_conversion_text_not_the_union_text():
    with pytest.raises(ValueError) as info:
        _native.validate_agent({**OPENROUTER, "extra": object()})
    assert info.value.args[0] != UNION


class Definition(collections.abc.Mapping):
    def __init__(self, data):
        self.data = data

    def __getitem__(self, key):
        return self.data[key]

    def __iter__(self):
        return iter(self.data)

    def __len__(self):
        return len(self.data)


@dataclasses.dataclass
class MockDefinition:
    upstream: str
    output_mode: str
    description: str


def test_mappings_and_dataclasses_read_like_dicts():
    assert _native.validate_agent(Definition({**MOCK, "description": "d"})) == _native.validate_agent(
        {"description": "d", **MOCK})
    assert _native.validate_agent(MockDefinition("mock", "instruction", "d")) == _native.validate_agent(
        {"description": "d", **MOCK})


RICH = {
    **OPENROUTER, "temperature": 0.5, "top_p": 0.5, "synthetic_reasoning": False, "max_tokens": 100,
    "prefix_messages": [{"role": "user", "content": [{"type": "text", "text": "a"}, {"type": "text", "text": "b"}]},
                        {"role": "assistant", "content": "x", "tool_calls": [
                            {"type": "function", "id": "c", "function": {"name": "f", "arguments": "{}"}}]}],
    "mcp_servers": [{"url": "https://b.example"}, {"url": "https://a.example", "authorization": True}],
    "provider": {"order": ["x", "y", "x"], "allow_fallbacks": True},
}


def test_plain_dicts_and_other_mappings_resolve_alike():
    # A plain dict may take a direct road; any other mapping is buffered first.
    resolved = _native.validate_agent(RICH)
    assert _native.validate_agent(Definition(RICH)) == resolved
    assert resolved["temperature"] == 0.5 and resolved["prefix_messages"][0]["content"] == "ab"
    assert [s["url"] for s in resolved["mcp_servers"]] == ["https://a.example", "https://b.example"]


def test_key_order_of_the_input_does_not_change_the_result():
    reordered = dict(reversed(list({**CLAUDE, "description": "d"}.items())))
    assert _native.validate_agent(reordered) == _native.validate_agent({**CLAUDE, "description": "d"})


def test_deeply_nested_input_fails_without_crashing():
    deep = []
    for _ in range(100000):
        deep = [deep]
    with pytest.raises(ValueError):
        _native.validate_agent({**OPENROUTER, "extra": deep})


def test_repeated_calls_do_not_leak():
    import tracemalloc
    good = {**OPENROUTER, "description": "d", "prefix_messages": [{"role": "user", "content": "hi"}]}
    bad = {**OPENROUTER, "model": ""}

    def run():
        for _ in range(300):
            _native.validate_agent(good)
            with pytest.raises(ValueError):
                _native.validate_agent(bad)

    run()
    tracemalloc.start()
    before = tracemalloc.get_traced_memory()[0]
    run()
    after = tracemalloc.get_traced_memory()[0]
    tracemalloc.stop()
    assert after - before < 20000
