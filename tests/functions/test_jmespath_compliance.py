"""Every case of the JMESPath compliance suite, evaluated as the input expression
of a one-task function. The document is a literal piped into the case's
expression, and the result comes back as its JSON text, so that results holding
null (which an input value cannot hold) are compared too."""
import json
import pathlib

import pytest

from kestrune_sdk import _native as n

SUITE = pathlib.Path(__file__).resolve().parents[2] / "lib" / "jmespath" / "testdata" / "compliance"


def cases():
    for path in sorted(SUITE.glob("*.json")):
        for group in json.loads(path.read_text(encoding="utf-8")):
            for case in group["cases"]:
                yield pytest.param(group["given"], case, id=f"{path.stem}:{case['expression'][:60]}")


def expression_for(given, expression):
    literal = json.dumps(given).replace("`", "\\`")
    return f"to_string([`{literal}` | ({expression})])"


def compile_case(given, expression):
    task = {"type": "scalar.function", "remote": "mock", "name": "m",
            "input": {"$jmespath": expression_for(given, expression)}, "output": {"$special": "output"}}
    [compiled] = n.compile_function_tasks({"type": "scalar.function", "tasks": [task]}, {})
    return compiled["input"]


@pytest.mark.parametrize("given, case", list(cases()))
def test_compliance_case(given, case):
    if "error" in case:
        with pytest.raises(ValueError) as info:
            compile_case(given, case["expression"])
        kind = "Parse error: " if case["error"] == "syntax" else "Runtime error: "
        assert info.value.args[0].startswith(kind), info.value.args[0]
        return
    [got] = json.loads(compile_case(given, case["expression"]))
    if "result" in case:
        assert got == case["result"]


def test_the_suite_is_in_the_repository():
    assert next(iter(cases()), None) is not None
