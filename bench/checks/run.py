#!/usr/bin/env python3
"""Times the six quality checks on realistic definitions, in one run:

  through the module  each check function called as users call it (fresh
                      entropy each call), fastest round kept;
  evaluations         the C++ driver runs the same check seeded with the
                      evaluation meter on: how many expression evaluations
                      the check performs and the time spent inside them, so
                      that the harness around them shows as a ratio (target:
                      a check costs at most 2 times its evaluations). An
                      output expression that passes the raw output through
                      (the default "output") is not evaluated in the trials
                      and sweeps, since its results are known: those count
                      neither as evaluations nor as their time.

The definitions: placeholder field sets of both kinds; a leaf scalar function
with three tasks; a leaf vector function ranking the items of its input; a
branch scalar function calling a child and a placeholder; a branch vector
function whose scalar child is mapped over the items, beside a vector child
and a vector placeholder.

Usage: python3 bench/checks/run.py [--budget-ms N] [--rounds R] [--runs K]
The driver is built in build/bench (configured with -DKESTRUNE_BENCH=ON).
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
BUILD = os.path.join(REPO, "build", "bench")

from kestrune_sdk import _native  # noqa: E402

sys.path.insert(0, os.path.dirname(HERE))
from timing import per_call  # noqa: E402
from peers import announce  # noqa: E402

sys.path.pop(0)


def J(text):
    return {"$jmespath": text}


def S(source):
    return {"$starlark": source}


def text_part(text):
    return {"type": "text", "text": text}


QUESTION = {"type": "object", "required": ["question", "tone"],
            "properties": {"question": {"type": "string"},
                           "tone": {"type": "string", "enum": ["formal", "casual", "terse"]},
                           "strict": {"type": "boolean"}}}


def ask(instruction):
    return S("[{'role': 'user', 'content': [{'type': 'text', 'text': '%s ' + input['question']},"
             " {'type': 'text', 'text': 'Tone: ' + input['tone']}]}]" % instruction)


LEAF_SCALAR = {
    "type": "alpha.scalar.leaf.function", "description": "Rates how well a question is posed.",
    "input_schema": QUESTION,
    "tasks": [
        {"type": "vector.completion", "messages": ask("Is this question clear?"),
         "responses": [[text_part("unclear")], [text_part("somewhat clear")], [text_part("clear")]]},
        {"type": "vector.completion", "messages": ask("Is this question answerable?"),
         "responses": [[text_part("no")], [text_part("partly")], [text_part("yes")]],
         "skip": J("input.strict == `false`")},
        {"type": "vector.completion",
         "messages": J("[{role: 'user', content: [{type: 'text', text: input.question}]}]"),
         "responses": [[text_part("rude")], [text_part("neutral")], [text_part("polite")],
                       [text_part("warm")]]},
    ],
}

ITEMS = {"context": {"type": "object", "required": ["query"], "properties": {"query": {"type": "string"}}},
         "items": {"type": "object", "required": ["title", "stars"],
                   "properties": {"title": {"type": "string"},
                                  "stars": {"type": "integer", "minimum": 1, "maximum": 5}}}}

RANK = S("[{'role': 'user', 'content': [{'type': 'text', 'text': 'Best match for ' + input['context']['query']}]}]")

LEAF_VECTOR = {
    "type": "alpha.vector.leaf.function", "description": "Ranks items against a query.",
    "input_schema": ITEMS,
    "tasks": [
        {"type": "vector.completion", "messages": RANK,
         "responses": S("[[{'type': 'text', 'text': i['title']}] for i in input['items']]")},
        {"type": "vector.completion", "messages": RANK,
         "responses": S("[[{'type': 'text', 'text': i['title'] + ' (' + str(i['stars']) + ' stars)'}]"
                        " for i in input['items']]")},
    ],
}

GRADER = {"type": "alpha.scalar.leaf.function", "description": "Grades one item.",
          "input_schema": {"type": "object", "required": ["title"], "properties": {"title": {"type": "string"}}},
          "tasks": [{"type": "vector.completion",
                     "messages": S("[{'role': 'user', 'content': [{'type': 'text', 'text': input['title']}]}]"),
                     "responses": [[text_part("bad")], [text_part("good")]]}]}

BRANCH_SCALAR = {
    "function": {
        "type": "alpha.scalar.branch.function", "description": "Combines a grader and a placeholder.",
        "input_schema": QUESTION,
        "tasks": [
            {"type": "alpha.scalar.function", "remote": "mock", "name": "grader",
             "input": J("{title: input.question}")},
            {"type": "placeholder.alpha.scalar.function",
             "input_schema": {"type": "object", "required": ["q", "t"],
                              "properties": {"q": {"type": "string"},
                                             "t": {"type": "string", "enum": ["formal", "casual", "terse"]}}},
             "input": J("{q: input.question, t: input.tone}")},
        ],
    },
    "children": {"mock/grader": GRADER},
}

RANKER = {"type": "alpha.vector.leaf.function", "description": "Ranks titles.",
          "input_schema": {"items": {"type": "object", "required": ["title"],
                                     "properties": {"title": {"type": "string"}}}},
          "tasks": [{"type": "vector.completion", "messages": RANK,
                     "responses": S("[[{'type': 'text', 'text': i['title']}] for i in input['items']]")}]}

BRANCH_VECTOR = {
    "function": {
        "type": "alpha.vector.branch.function", "description": "Grades each item and ranks them all.",
        "input_schema": ITEMS,
        "tasks": [
            {"type": "alpha.scalar.function", "remote": "mock", "name": "grader",
             "input": S("{'title': input['items'][map]['title']}")},
            {"type": "alpha.vector.function", "remote": "mock", "name": "ranker",
             "input": {"context": J("{query: input.context.query}"),
                       "items": J("input.items[*].{title: title}")}},
            {"type": "placeholder.alpha.vector.function",
             "input_schema": {"items": {"type": "object", "required": ["stars"],
                                        "properties": {"stars": {"type": "integer", "minimum": 1, "maximum": 5}}}},
             "input": {"items": J("input.items[*].{stars: stars}")}},
        ],
    },
    "children": {"mock/grader": GRADER, "mock/ranker": RANKER},
}

SCALAR_FIELDS = {"input_schema": QUESTION}

VECTOR_FIELDS = {
    "input_schema": {"type": "object", "required": ["items"],
                     "properties": {"items": {"type": "array", "minItems": 2,
                                              "items": ITEMS["items"]}}},
    "output_length": J("length(input.items)"),
    "input_split": S("[{'items': [i]} for i in input['items']]"),
    "input_merge": S("{'items': [x['items'][0] for x in input]}"),
}

CASES = [
    ("check_scalar_fields", "scalar_fields", lambda: _native.check_scalar_fields(SCALAR_FIELDS), SCALAR_FIELDS),
    ("check_vector_fields", "vector_fields", lambda: _native.check_vector_fields(VECTOR_FIELDS), VECTOR_FIELDS),
    ("alpha_check_leaf_scalar_function (3 tasks)", "leaf_scalar",
     lambda: _native.alpha_check_leaf_scalar_function(LEAF_SCALAR), LEAF_SCALAR),
    ("alpha_check_leaf_vector_function (2 tasks)", "leaf_vector",
     lambda: _native.alpha_check_leaf_vector_function(LEAF_VECTOR), LEAF_VECTOR),
    ("alpha_check_branch_scalar_function (child + placeholder)", "branch_scalar",
     lambda: _native.alpha_check_branch_scalar_function(BRANCH_SCALAR["function"], BRANCH_SCALAR["children"]),
     BRANCH_SCALAR),
    ("alpha_check_branch_vector_function (mapped child, 3 tasks)", "branch_vector",
     lambda: _native.alpha_check_branch_vector_function(BRANCH_VECTOR["function"], BRANCH_VECTOR["children"]),
     BRANCH_VECTOR),
]


def build_driver():
    subprocess.run(["cmake", "-S", REPO, "-B", BUILD, "-G", "Ninja", "-DKESTRUNE_MODULE=OFF",
                    "-DKESTRUNE_BENCH=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j3", "--target", "checks_bench"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(BUILD, "bench", "checks", "checks_bench")


def metered(driver, kind, definition, runs):
    with tempfile.NamedTemporaryFile("w", suffix=".json") as f:
        json.dump(definition, f)
        f.flush()
        out = subprocess.run([driver, kind, f.name, str(runs)], check=True, capture_output=True,
                             text=True).stdout.split(" ", 4)
    runs, total, count, inside = (int(x) for x in out[:4])
    return total / runs / 1e9, count // runs, inside / runs / 1e9, out[4].strip()


def main():
    announce()
    ap = argparse.ArgumentParser()
    ap.add_argument("--budget-ms", type=int, default=300)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--runs", type=int, default=20)
    args = ap.parse_args()
    driver = build_driver()
    print(f"{'check':58} {'module':>10} {'driver':>10} {'evals':>8} {'in evals':>10} {'per eval':>9} {'ratio':>6}")
    for label, kind, call, definition in CASES:
        try:
            verdict = call()
        except ValueError as e:
            verdict = str(e)
        budget = args.budget_ms / 1000
        module = min(per_call(lambda: _try(call), budget) for _ in range(args.rounds)) / 1e6
        total, count, inside, driver_verdict = metered(driver, kind, definition, args.runs)
        # Drawing inputs alone evaluates nothing: no ratio then.
        per_eval = f"{inside / count * 1e6:7.2f}us" if count else f"{'-':>9}"
        ratio = f"{total / inside:6.2f}" if inside else f"{'-':>6}"
        print(f"{label:58} {module * 1e3:8.2f}ms {total * 1e3:8.2f}ms {count:8d} {inside * 1e3:8.2f}ms "
              f"{per_eval} {ratio}")
        if verdict is not None or driver_verdict != "ok":
            print(f"  verdict: {verdict!r} (driver: {driver_verdict})")


def _try(call):
    try:
        call()
    except ValueError:
        pass


if __name__ == "__main__":
    main()
