"""Usage records read and written: required counts and costs, optional details,
durations always written, unknown upstreams ignored, the list form and its
lengths in buffered content, and costs written as floats."""
import pytest

import _conversion_testing as t
from helpers import Err, check, upstream_usage, usage

DURATIONS = {"openrouter": 5, "claude_agent_sdk": 6, "codex_sdk": 7, "script": 8}

USAGE_CASES = [
    (usage(), {**usage(), "upstream_duration_ms": {}}),
    (usage(cost=3, total_cost=-2), {**usage(cost=3.0, total_cost=-2.0), "upstream_duration_ms": {}}),
    (usage(cost=0.1, total_cost=0.30000000000000004), {**usage(cost=0.1, total_cost=0.3), "upstream_duration_ms": {}}),
    (usage(upstream_duration_ms={"mock": 7, "openrouter": 5, "unknown": 1}),
     {**usage(), "upstream_duration_ms": {"openrouter": 5}}),
    (usage(upstream_duration_ms={"script": 8, "codex_sdk": 7, "claude_agent_sdk": 6, "openrouter": 5}),
     {**usage(), "upstream_duration_ms": DURATIONS}),
    (usage(upstream_duration_ms={"openrouter": None}), {**usage(), "upstream_duration_ms": {}}),
    (usage(completion_tokens_details={}, prompt_tokens_details={"cached_tokens": None}),
     {"completion_tokens": 1, "prompt_tokens": 2, "total_tokens": 3, "completion_tokens_details": {},
      "prompt_tokens_details": {}, "cost": 0.5, "total_cost": 1.5, "upstream_duration_ms": {}}),
    (usage(completion_tokens_details=None, cost_details=None), {**usage(), "upstream_duration_ms": {}}),
    (usage(prompt_tokens_details={"video_tokens": 4, "audio_tokens": 1, "cache_write_tokens": 3, "cached_tokens": 2},
           completion_tokens_details={"rejected_prediction_tokens": 4, "accepted_prediction_tokens": 1,
                                      "reasoning_tokens": 3, "audio_tokens": 2},
           cost_details={"upstream_upstream_inference_cost": 2, "upstream_inference_cost": 1}),
     {"completion_tokens": 1, "prompt_tokens": 2, "total_tokens": 3,
      "completion_tokens_details": {"accepted_prediction_tokens": 1, "audio_tokens": 2, "reasoning_tokens": 3,
                                    "rejected_prediction_tokens": 4},
      "prompt_tokens_details": {"audio_tokens": 1, "cached_tokens": 2, "cache_write_tokens": 3, "video_tokens": 4},
      "cost": 0.5, "cost_details": {"upstream_inference_cost": 1.0, "upstream_upstream_inference_cost": 2.0},
      "total_cost": 1.5, "upstream_duration_ms": {}}),
    (usage(total=2**64 - 1), {**usage(total=2**64 - 1), "upstream_duration_ms": {}}),
    ({"completion_tokens": 1, "total_tokens": 1}, Err("missing field `prompt_tokens`")),
    ({k: v for k, v in usage().items() if k != "total_cost"}, Err("missing field `total_cost`")),
    (usage(cost_details={"upstream_inference_cost": 1}), Err("missing field `upstream_upstream_inference_cost`")),
    (usage(cost_details={}), Err("missing field `upstream_inference_cost`")),
    (usage(upstream_duration_ms=None), Err("unexpected type: 'None' is not an instance of 'Mapping'")),
    (usage(cost="1"), Err('invalid type: string "1", expected a number')),
    (usage(cost=True), Err("invalid type: boolean `true`, expected a number")),
    (usage(cost=None), Err("invalid type: unit value, expected a number")),
    (usage(cost=float("nan")), Err("Error while converting to Decimal")),
    (usage(cost=2.0**96), Err("Error while converting to Decimal")),
    (usage(prompt=-1), Err("OverflowError: can't convert negative int to unsigned")),
    (usage(upstream_duration_ms={"script": -1}), Err("OverflowError: can't convert negative int to unsigned")),
    ([1, 2, 3, None, None, 0.5, None, 1.5], Err("unexpected type: 'list' object is not an instance of 'Mapping'")),
]


@pytest.mark.parametrize("value, expected", USAGE_CASES)
def test_usage_read_directly(value, expected):
    check(t.usage, value, expected)


UPSTREAM_CASES = [
    (upstream_usage(2, True), {**usage(), "upstream_duration_ms": {}, "cost_multiplier": 2.0, "is_byok": True}),
    ([1, 2, 3, None, None, 0.5, None, 1.5, {"script": 4}, 0, False],
     {**usage(), "upstream_duration_ms": {"script": 4}, "cost_multiplier": 0.0, "is_byok": False}),
    ([1, 2, 3, None, None, 0.5, None, 1.5, None, 0, False],
     Err("invalid type: unit value, expected struct UpstreamDurationMs")),
    ([1, 2, 3, None, None, 0.5, None, 1.5, {}, 0], Err("invalid length 10, expected struct UpstreamUsage with 11 elements")),
    ([1, 2, 3, None, None, 0.5, None, 1.5, {}, 0, False, 1], Err("invalid length 12, expected 11 elements in sequence")),
    ([1, 2, 3, [None, None, None, None], [1, 2, 3, None], 0.5, [1, 2], 1.5, [None, 2, None, None], 0, True],
     {"completion_tokens": 1, "prompt_tokens": 2, "total_tokens": 3, "completion_tokens_details": {},
      "prompt_tokens_details": {"audio_tokens": 1, "cached_tokens": 2, "cache_write_tokens": 3}, "cost": 0.5,
      "cost_details": {"upstream_inference_cost": 1.0, "upstream_upstream_inference_cost": 2.0}, "total_cost": 1.5,
      "upstream_duration_ms": {"claude_agent_sdk": 2}, "cost_multiplier": 0.0, "is_byok": True}),
    ([1, 2, 3, [], None, 0.5, None, 1.5, {}, 0, True],
     Err("invalid length 0, expected struct CompletionTokensDetails with 4 elements")),
    ([1, 2, 3, None, [1, 2, 3], 0.5, None, 1.5, {}, 0, True],
     Err("invalid length 3, expected struct PromptTokensDetails with 4 elements")),
    ([1, 2, 3, None, None, 0.5, [1], 1.5, {}, 0, True],
     Err("invalid length 1, expected struct CostDetails with 2 elements")),
    ([1, 2, 3, None, None, 0.5, None, 1.5, [1, 2, 3], 0, True],
     Err("invalid length 3, expected struct UpstreamDurationMs with 4 elements")),
    ({**upstream_usage(), "is_byok": 1}, Err("invalid type: integer `1`, expected a boolean")),
    ({k: v for k, v in upstream_usage().items() if k != "is_byok"}, Err("missing field `is_byok`")),
    ({k: v for k, v in upstream_usage().items() if k not in ("is_byok", "cost_multiplier")},
     Err("missing field `cost_multiplier`")),
    (upstream_usage(completion=3.0), Err("invalid type: floating point `3.0`, expected u64")),
    ("usage", Err('invalid type: string "usage", expected struct UpstreamUsage')),
    ({0: 1, 1: 2, 2: 3, 5: 0.5, 7: 1.5, 9: 2, 10: True},
     {**usage(), "upstream_duration_ms": {}, "cost_multiplier": 2.0, "is_byok": True}),
]


@pytest.mark.parametrize("value, expected", UPSTREAM_CASES)
def test_upstream_usage_read_from_buffered_content(value, expected):
    check(t.buffered_upstream_usage, value, expected)


def test_compact_json_of_the_usage_records():
    text = t.json_usage(usage(cost=3, cost_details={"upstream_inference_cost": 0, "upstream_upstream_inference_cost": 1e-7},
                              prompt_tokens_details={}, upstream_duration_ms={"script": 40, "openrouter": 100}))
    assert text == ('{"completion_tokens":1,"prompt_tokens":2,"total_tokens":3,"prompt_tokens_details":{},"cost":3.0,'
                    '"cost_details":{"upstream_inference_cost":0.0,"upstream_upstream_inference_cost":1e-7},'
                    '"total_cost":1.5,"upstream_duration_ms":{"openrouter":100,"script":40}}')
