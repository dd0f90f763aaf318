"""Accumulated chunks turned into unary agent completions, and unary
completions normalised for tests: the defaults for what a chunk lacks, the
all-zero usage records, what the normalisation blanks and what it keeps, and
the continuation token rewritten only when it reads."""
import base64
import json

import pytest

from helpers import (ZERO_UPSTREAM_USAGE, ZERO_USAGE, Err, assistant, check, chunk, delta, tool, unary,
                      unary_assistant, upstream_usage, usage)
from kestrune_sdk import _native

to_unary = _native.agent_completion_chunk_to_unary
normalize = _native.normalize_agent_completion_for_tests


def written_unary(**fields):
    return {**chunk(object="agent.completion"), "usage": ZERO_USAGE, "error": None, "continuation": None, **fields}


def finished(index=0, **fields):
    """An assistant message as the unary record writes it."""
    return {**assistant(index), "tool_calls": None, "content": None, "refusal": None, "finish_reason": "error",
            "logprobs": None, "usage": ZERO_UPSTREAM_USAGE, **fields}


def call(id="", name="", arguments=""):
    return {"type": "function", "id": id, "function": {"name": name, "arguments": arguments}}


TO_UNARY = [
    (chunk(), written_unary()),
    (chunk(usage=usage(), error={"code": 1, "message": "m"}, continuation="c", messages_queued=False,
           agent_remote={"remote": "mock", "name": "n"}),
     written_unary(usage={**usage(), "upstream_duration_ms": {}}, error={"code": 1, "message": "m"},
                   continuation="c", messages_queued=False, agent_remote={"remote": "mock", "name": "n"})),
    (chunk(messages=[assistant(0)]), written_unary(messages=[finished()])),
    (chunk(messages=[assistant(0, finish_reason="length", usage=upstream_usage(2, True))]),
     written_unary(messages=[finished(finish_reason="length", usage={**upstream_usage(2.0, True), "upstream_duration_ms": {}})])),
    (chunk(messages=[assistant(0, tool_calls=[delta(0)])]), written_unary(messages=[finished(tool_calls=[call()])])),
    (chunk(messages=[assistant(0, tool_calls=[])]), written_unary(messages=[finished(tool_calls=[])])),
    (chunk(messages=[assistant(0, tool_calls=[delta(0, type="function", id="a", function={"name": "f"}),
                                              delta(0, function={"arguments": "{}"})])]),
     written_unary(messages=[finished(tool_calls=[call("a", "f"), call(arguments="{}")])])),
    (chunk(messages=[assistant(0, request_message_ids=[1], reasoning="r", refusal="n", content="c", provider="p",
                               service_tier="s", system_fingerprint="f",
                               logprobs={"content": []})]),
     written_unary(messages=[finished(reasoning="r", refusal="n", content="c", provider="p", service_tier="s",
                                      system_fingerprint="f", logprobs={"content": [], "refusal": None})])),
    (chunk(messages=[tool(1, request_message_ids=[4]), assistant(1), assistant(1)]),
     written_unary(messages=[tool(1, request_message_ids=[4]), finished(1), finished(1)])),
]


@pytest.mark.parametrize("value, expected", TO_UNARY)
def test_chunk_to_unary(value, expected):
    check(to_unary, value, expected)


def test_unary_key_order():
    assert list(to_unary(chunk())) == ["id", "agent_instance_hierarchy", "agent_id", "agent_full_id", "created",
                                       "messages", "object", "usage", "upstream", "error", "continuation"]
    assert list(to_unary(chunk(messages=[assistant(0)]))["messages"][0]) == [
        "role", "index", "created", "model", "upstream_id", "tool_calls", "content", "refusal", "finish_reason",
        "logprobs", "usage"]


def token(record, separators=(",", ":")):
    return base64.b64encode(json.dumps(record, separators=separators).encode()).decode()


RECORDS = [
    {"upstream": "openrouter", "agent_instance_hierarchy": "h", "messages": [{"role": "user", "content": "hi"}]},
    {"upstream": "claude_agent_sdk", "agent_instance_hierarchy": "h", "session_id": "s"},
    {"upstream": "codex_sdk", "agent_instance_hierarchy": "h/i", "thread_id": "t"},
    {"upstream": "mock", "agent_instance_hierarchy": "h", "messages": []},
    {"upstream": "script", "agent_instance_hierarchy": "", "messages": [{"role": "assistant", "content": "a"}]},
]

CONTINUATIONS = [
    *[(token(r), token({**r, "agent_instance_hierarchy": ""})) for r in RECORDS],
    # Read tokens come back canonical: declared keys only, in order, no whitespace.
    (token({"session_id": "s", "extra": [1], "agent_instance_hierarchy": "", "upstream": "claude_agent_sdk"},
           separators=(", ", ": ")),
     token({"upstream": "claude_agent_sdk", "agent_instance_hierarchy": "", "session_id": "s"})),
    (base64.b64encode(json.dumps(RECORDS[1]).encode() + b" \n").decode(), token({**RECORDS[1], "agent_instance_hierarchy": ""})),
    # Anything that does not read stays exactly as it was.
    (None, None),
    ("", ""),
    ("not a token", "not a token"),
    (token(RECORDS[1]).rstrip("="), token(RECORDS[1]).rstrip("=")),
    (token({**RECORDS[1], "upstream": "unknown"}), token({**RECORDS[1], "upstream": "unknown"})),
    (token({**RECORDS[1], "thread_id": "t"} | {"session_id": None}), token({**RECORDS[1], "thread_id": "t"} | {"session_id": None})),
    (base64.b64encode(json.dumps(RECORDS[1]).encode() + b"x").decode(),
     base64.b64encode(json.dumps(RECORDS[1]).encode() + b"x").decode()),
]


@pytest.mark.parametrize("continuation, expected", CONTINUATIONS)
def test_continuation_token_normalised(continuation, expected):
    assert normalize(unary(continuation=continuation))["continuation"] == expected


VOLATILE = dict(id="x", agent_instance_hierarchy="y", created=77)
DETAILS = dict(completion_tokens_details={"reasoning_tokens": 4}, prompt_tokens_details={"cached_tokens": 1})


def volatile_usage(**fields):
    return usage(7, 8, 9, 0.25, 9.5, cost_details={"upstream_inference_cost": 1, "upstream_upstream_inference_cost": 2},
                 upstream_duration_ms={"openrouter": 5, "script": 6}, **DETAILS, **fields)


def test_normalisation_blanks_what_varies_and_keeps_the_rest():
    record = unary(**VOLATILE, usage=volatile_usage(), agent_remote={"remote": "mock", "name": "n"},
                   error={"code": 4, "message": "e"}, messages_queued=True, upstream="script",
                   continuation=token(RECORDS[2]),
                   messages=[tool(2, request_message_ids=[1]),
                             unary_assistant(9, created=3, upstream_id="up", model="m2", reasoning="r",
                                             usage={**volatile_usage(), "cost_multiplier": 1.5, "is_byok": True})])
    blank_usage = {**usage(7, 8, 9, 0.0, 0.0, **DETAILS), "upstream_duration_ms": {}}
    assert normalize(record) == {
        **unary(id="", agent_instance_hierarchy="", created=0, usage=blank_usage,
                agent_remote={"remote": "mock", "name": "n"}, error={"code": 4, "message": "e"}, messages_queued=True,
                upstream="script", continuation=token({**RECORDS[2], "agent_instance_hierarchy": ""}),
                messages=[tool(2, request_message_ids=[1]),
                          {**unary_assistant(9, created=0, upstream_id="", model="m2", reasoning="r",
                                             usage={**blank_usage, "cost_multiplier": 1.5, "is_byok": True}),
                           "tool_calls": None, "content": None, "refusal": None, "logprobs": None}])}
    assert normalize(normalize(record)) == normalize(record)


def test_runs_that_differ_only_in_volatile_fields_normalise_alike():
    def run(stamp, cost, hierarchy):
        return unary(id=f"id{stamp}", agent_instance_hierarchy=hierarchy, created=stamp,
                     usage=usage(cost=cost, total_cost=cost, upstream_duration_ms={"codex_sdk": stamp},
                                 cost_details={"upstream_inference_cost": cost, "upstream_upstream_inference_cost": 0}),
                     continuation=token({**RECORDS[3], "agent_instance_hierarchy": hierarchy}),
                     messages=[unary_assistant(0, created=stamp, upstream_id=f"u{stamp}",
                                               usage=upstream_usage(cost=cost, upstream_duration_ms={"script": stamp}))])

    first, second = run(1, 0.5, "a"), run(2, 3, "b/c")
    assert first != second and normalize(first) == normalize(second)


def test_reading_errors_of_the_unary_record():
    check(normalize, {k: v for k, v in unary().items() if k != "usage"}, Err("missing field `usage`"))
    check(normalize, chunk(), Err("unknown variant `agent.completion.chunk`, expected `agent.completion`"))
