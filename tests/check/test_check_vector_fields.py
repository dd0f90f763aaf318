"""check_vector_fields: field sets whose verdict does not depend on the draws.
Items that are integers fixed at 5 make every example input the same, so the
messages that quote the input are exact."""
import pytest

from kestrune_sdk._native import check_vector_fields
from helpers import Err, check

LENGTH = {"$special": "input_items_output_length"}
SPLIT = {"$special": "input_items_optional_context_split"}
MERGE = {"$special": "input_items_optional_context_merge"}


def fields(items=None, min_items=2, max_items=None, **overrides):
    array = {"type": "array", "minItems": min_items,
             "items": items or {"type": "integer", "minimum": 5, "maximum": 5}}
    if max_items is not None:
        array["maxItems"] = max_items
    schema = {"type": "object", "properties": {"items": array}, "required": ["items"]}
    return {"input_schema": schema, "output_length": LENGTH, "input_split": SPLIT,
            "input_merge": MERGE, **overrides}


FIVES = '{"items":[5,5]}'

CASES = [
    (fields(items={"type": "boolean"}), None),
    (fields(), None),
    (fields(max_items=2, output_length={"$jmespath": "`1`"}),
     Err(f"VF03: Input {FIVES}: output_length must be > 1 for vector functions, got 1. "
         "Try setting `minItems` to 2 in the `input_schema`.")),
    (fields(max_items=2, output_length={"$jmespath": "input.items"}),
     Err(f"VF01: Input {FIVES}: output_length compilation failed: expected one value, found many")),
    (fields(max_items=2, input_split={"$jmespath": "[input.items]"}),
     Err(f"VF06: Input {FIVES}: input_split produced 1 elements but output_length is 2")),
    # Splitting keeps whole inputs: each split has the two items, not one.
    (fields(max_items=2, input_split={"$jmespath": "[input, input]"}),
     Err(f"VF09: Input {FIVES}: split [0] output_length must be 1, got 2.\n\nSplit: {FIVES}")),
    (fields(min_items=3, max_items=3),
     Err('VF21: Input {"items":[5,5,5]}: merged subset [0, 1] violates input_schema: '
         "VF23: root.items: array has 2 items but min_items is 3")),
    ({"input_schema": {"type": "string", "enum": ["x"]}, "output_length": LENGTH,
      "input_split": SPLIT, "input_merge": MERGE},
     Err("QI01: input_schema must produce at least 2 distinct example inputs, got 1")),
    ({"input_schema": {"type": "boolean"}, "input_split": SPLIT, "input_merge": MERGE},
     Err("missing field `output_length`")),
]


@pytest.mark.parametrize("run", range(3))
@pytest.mark.parametrize("value, expected", CASES)
def test_verdicts(value, expected, run):
    check(check_vector_fields, value, expected)
