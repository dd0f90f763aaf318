#!/usr/bin/env python3
"""Times compile_function_tasks against its peers, in one run:

  jmespath  for each case of the compliance suite's benchmarks.json, a one-task
            function whose input is the case's expression over the document,
            against `jmespath` (expression compiled once, search timed) and
            `rjmespath` (compiled once, fed the document's JSON text with its
            json.dumps included);
  starlark  the Starlark benchmark cases through compile_function_tasks, against
            starlark-pyo3 evaluating the same source with the same input;
  inputs    reading a function input: validate_function_input with a trivial
            schema and compile_function_tasks of a function without tasks,
            against orjson.dumps of the same input (lists of 1,000 ints,
            floats, strings and one-key dicts, and a 60-item document);
  document  one JMESPath task over that 60-item document (lookups, filters,
            projections, functions) against `jmespath` searching it;
  compile   a realistic definition: 8 tasks in both languages, two of them
            mapped over a 100-item input; and a vector completion task of 20
            templated messages (text and image parts, tool calls) and templated
            responses over the same input. With --profile, valgrind's callgrind
            splits their instructions into the engines' share (parse and search
            or run) and the rest (reading templates, converting, writing).

Usage: python3 bench/compile/run.py [--budget-ms N] [--rounds R] [--profile] [--only SECTIONS]
Each side is timed R rounds in alternation and its fastest round kept.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from timing import fastest, geomean  # noqa: E402
from peers import announce  # noqa: E402
# Off the path again: bench/starlark and bench/jmespath would pass for the packages of those names.
sys.path.pop(0)
REPO = os.path.dirname(os.path.dirname(HERE))
SUITE = os.path.join(REPO, "lib", "jmespath", "testdata", "compliance", "benchmarks.json")

from kestrune_sdk import _native  # noqa: E402

OUTPUT = {"$special": "output"}


def one_task(template):
    return {"type": "scalar.function",
            "tasks": [{"type": "scalar.function", "remote": "mock", "name": "bench", "input": template,
                       "output": OUTPUT}]}


def bench_jmespath(budget, rounds):
    try:
        import jmespath
    except ImportError:
        jmespath = None
    try:
        import rjmespath
    except ImportError:
        rjmespath = None
    with open(SUITE) as f:
        groups = json.load(f)
    print(f"{'expression':34}{'ours us':>9}{'jmespath':>10}{'ratio':>7}{'rjmespath':>11}{'ratio':>7}")
    ratios = {"jmespath": [], "rjmespath": []}
    for group in groups:
        given = group["given"]
        for case in group["cases"]:
            expr = case["expression"]
            # Spliced into an array so that a null result is no value, not an error.
            f = one_task([{"$jmespath": f"input | ({expr})"}])
            ours = lambda: _native.compile_function_tasks(f, given)  # noqa: E731
            py = rs = None
            if jmespath:
                compiled = jmespath.compile(expr)
                py = lambda: compiled.search(given)  # noqa: E731
            if rjmespath:
                rcompiled = rjmespath.compile(expr)
                rs = lambda: rcompiled.search(json.dumps(given))  # noqa: E731
            o, p, r = fastest(rounds, budget, ours, py, rs)
            line = f"{expr[:33]:34}{o:9.2f}"
            for name, t in (("jmespath", p), ("rjmespath", r)):
                if t is None:
                    line += f"{'n/a':>10}{'':>7}" if name == "jmespath" else f"{'n/a':>11}{'':>7}"
                else:
                    ratios[name].append(t / o)
                    line += (f"{t:10.2f}" if name == "jmespath" else f"{t:11.2f}") + f"{t / o:7.1f}"
            print(line)
    for name, values in ratios.items():
        if values:
            print(f"  speed-up over {name}: geometric mean {geomean(values):.1f}x, smallest {min(values):.1f}x")
        else:
            print(f"  {name} is not installed")


STARLARK_INPUT = {"order": {"qty": 3, "price": 2.5}, "user": {"id": 7}}
STARLARK_CASES = {
    "field": 'input["order"]["qty"] * input["order"]["price"] + input["user"]["id"] - 1',
    "comprehension": "[x * 2 for x in range(1000) if x % 3 != 0]",
    "comprehension_len": "len([x * 2 for x in range(1000) if x % 3 != 0])",
    "def_loop": ("def f(x):\n    return x * 2 + 1\ndef run():\n    t = 0\n    for i in range(1000):\n"
                 "        t += f(i)\n    return t\nrun()\n"),
    # Strings count code points: the same work over a text of wider code points and its ASCII twin.
    "index_ascii": "t = input['a']\nlen([i for i in range(len(t)) if t[i] == 'l'])",
    "index_unicode": "t = input['t']\nlen([i for i in range(len(t)) if t[i] == 'l'])",
    "slice_unicode": "t = input['t']\nlen([t[i:i + 8] for i in range(0, len(t), 5)]) + len(t[::-3])",
    "find_unicode": "t = input['t']\nlen([t.find('wörld', i) for i in range(0, len(t), 13)])",
    "split_unicode": "t = input['t']\nlen(t.split()) + len(t.split('é')) + len(t.strip('é?'))",
}
STARLARK_TEXT = {"t": "é日本語 héllo wörld, ça va? " * 400, "a": "eJPN hello world, ca va? " * 400}


def bench_starlark(budget, rounds):
    try:
        import starlark as sl
    except ImportError:
        sl = None
    print(f"\n{'case':<20}{'ours us':>9}{'pyo3 us':>10}{'ours/pyo3':>11}")
    ratios = []
    for name, source in STARLARK_CASES.items():
        f = one_task({"$starlark": source})
        value = STARLARK_TEXT if name.endswith(("_ascii", "_unicode")) else STARLARK_INPUT
        ours = lambda: _native.compile_function_tasks(f, value)  # noqa: E731
        theirs = None
        if sl:
            globals_ = sl.Globals.standard()
            dialect = sl.Dialect.extended()

            def theirs():
                module = sl.Module()
                module["input"] = value
                module["output"] = None
                module["map"] = None
                return sl.eval(module, sl.parse("expression", source, dialect), globals_)

        o, t = fastest(rounds, budget, ours, theirs)
        if t is None:
            print(f"{name:<20}{o:9.2f}{'n/a':>10}")
        else:
            ratios.append(o / t)
            print(f"{name:<20}{o:9.2f}{t:10.2f}{o / t:11.3f}")
    if ratios:
        print(f"  ours / pyo3: geometric mean {geomean(ratios):.3f}, largest {max(ratios):.3f}")


def document():
    """A realistic input of 60 records: ids, names, floats, small lists, nested dicts."""
    regions = ["north", "south", "east", "west"]
    items = [{"id": 1000 + i, "name": f"product {i}", "price": round(4.99 + i * 1.37, 2),
              "rating": (i * 7 % 50) / 10, "tags": ["sale", "new", "eco"][i % 3:i % 3 + 2],
              "stock": {"region": regions[i % 4], "count": i * 3 % 17, "reserved": i % 2 == 0},
              "dims": [10.0 + i % 5, 4.5, 2.25]} for i in range(60)]
    return {"request": "req-8f3a2c", "user": {"id": 42, "name": "Ada", "locale": "en-GB"},
            "items": items, "page": {"size": 60, "next": "cursor-2"}}


INPUT_CASES = {
    "1000 ints": lambda: {"a": list(range(1000))},
    "1000 floats": lambda: {"a": [i / 7 for i in range(1000)]},
    "1000 strings": lambda: {"a": [f"value {i}" for i in range(1000)]},
    "1000 one-key dicts": lambda: {"a": [{"k": i} for i in range(1000)]},
    "60-item document": document,
}


def bench_inputs(budget, rounds):
    import orjson
    validate = {"type": "scalar.function", "description": "d", "input_schema": {"type": "object", "properties": {}},
                "tasks": []}
    no_tasks = {"type": "scalar.function", "tasks": []}
    print(f"\n{'input':<22}{'orjson us':>10}{'validate':>10}{'ratio':>7}{'compile':>10}{'ratio':>7}")
    worst = 0.0
    for name, make in INPUT_CASES.items():
        value = make()
        assert _native.validate_function_input(validate, value) is True
        d, v, c = fastest(rounds, budget, lambda: orjson.dumps(value),
                          lambda: _native.validate_function_input(validate, value),
                          lambda: _native.compile_function_tasks(no_tasks, value))
        worst = max(worst, v / d, c / d)
        print(f"{name:<22}{d:10.2f}{v:10.2f}{v / d:7.2f}{c:10.2f}{c / d:7.2f}")
    print(f"  largest ratio to orjson.dumps {worst:.2f} (target 2)")


DOCUMENT_EXPRESSIONS = [
    "items[17].stock.region",
    "user.name",
    "items[?price > `40`].name",
    "items[?stock.reserved && contains(tags, 'sale')].id",
    "items[*].stock.count",
    "items[].{id: id, r: rating}",
    "sort_by(items, &rating)[:3].name",
    "max_by(items, &price).id",
    "length(items[?rating > `2.5`])",
    "sum(items[*].price)",
]


def bench_document(budget, rounds):
    try:
        import jmespath
    except ImportError:
        print("\n  jmespath is not installed")
        return
    value = document()
    print(f"\n{'expression over the document':44}{'ours us':>9}{'jmespath':>10}{'ours/theirs':>12}")
    ratios = []
    for expr in DOCUMENT_EXPRESSIONS:
        f = one_task([{"$jmespath": f"input | ({expr})"}])
        compiled = jmespath.compile(expr)
        assert _native.compile_function_tasks(f, value)[0]["input"] == [compiled.search(value)]
        o, p = fastest(rounds, budget, lambda: _native.compile_function_tasks(f, value),
                       lambda: compiled.search(value))
        ratios.append(o / p)
        print(f"{expr[:43]:44}{o:9.2f}{p:10.2f}{o / p:12.2f}")
    print(f"  ours / jmespath: geometric mean {geomean(ratios):.2f} (target 0.5), largest {max(ratios):.2f}")


def bench_input():
    items = [{"id": i, "title": f"item {i}", "score": i / 100, "tags": ["a", "b", "c"][: i % 3 + 1],
              "meta": {"source": "bench", "rank": 100 - i}} for i in range(100)]
    return {"items": items, "context": {"query": "what is best?", "locale": "en"}, "limit": 10}


def realistic():
    """A definition of 8 tasks in both languages, two mapped over 100 items."""
    value = bench_input()
    call = lambda template, **extra: {"type": "scalar.function", "remote": "github", "owner": "o",  # noqa: E731
                                      "repository": "r", "commit": "c", "input": template, "output": OUTPUT,
                                      **extra}
    tasks = [
        call({"query": {"$jmespath": "input.context.query"}, "top": {"$jmespath": "input.items[:3].title"}}),
        call({"$starlark": "{'n': len(input['items']), 'best': max([i['score'] for i in input['items']])}"}),
        call({"item": {"$jmespath": "input.items[map]"}, "q": {"$jmespath": "input.context.query"}},
             map={"$special": "input_items_output_length"}),
        call({"$starlark": "{'item': input['items'][map], 'rank': map + 1, 'q': input['context']['query']}"},
             map={"$starlark": "len(input['items'])"}),
        call({"ids": {"$jmespath": "input.items[?score > `0.5`].id"}}, skip={"$jmespath": "`false`"}),
        call([{"$jmespath": "input.items[0]"}, {"$starlark": "[i['id'] for i in input['items'] if i['id'] % 7 == 0]"}]),
        {"type": "placeholder.scalar.function", "input_schema": {"type": "object", "properties": {}},
         "input": {"titles": {"$jmespath": "sort_by(input.items, &meta.rank)[:5].title"}}, "output": OUTPUT},
        call({"$special": "input"}, skip={"$starlark": "input['limit'] > 100"}),
    ]
    # JMESPath cannot index by a variable: the mapped template reads the item by its `map` index in Starlark.
    tasks[2]["input"]["item"] = {"$starlark": "input['items'][map]"}
    return {"type": "scalar.function", "tasks": tasks}, value


def vector_completion():
    """One vector completion task: 20 templated messages (text and image parts, tool calls) and
    templated responses over a 100-item input."""
    J = lambda text: {"$jmespath": text}  # noqa: E731
    S = lambda source: {"$starlark": source}  # noqa: E731
    messages = []
    for i in range(20):
        kind = i % 4
        if kind == 0:
            messages.append({"role": "user", "content": [
                {"type": "text", "text": J("input.context.query")},
                {"type": "image_url", "image_url": J(f"{{url: input.items[{i}].title, detail: 'low'}}")},
                J(f"input.items[{i}:{i + 3}].{{type: 'text', text: title}}")]})
        elif kind == 1:
            messages.append({"role": "assistant", "content": J(f"input.items[{i}].title"), "tool_calls": [
                {"type": "function", "id": J(f"to_string(input.items[{i}].id)"),
                 "function": {"name": "lookup", "arguments": S(f"str(input['items'][{i}]['tags'])")}},
                J(f"input.items[{i}:{i + 2}].{{type: 'function', id: title, function: {{name: 'rank', "
                  f"arguments: to_string(meta.rank)}}}}")]})
        elif kind == 2:
            messages.append({"role": "tool", "content": S(f"[{{'type': 'text', 'text': t}} for t in "
                                                          f"input['items'][{i}]['tags']]"),
                             "tool_call_id": J(f"to_string(input.items[{i}].id)")})
        else:
            messages.append({"role": "user", "content": [
                {"type": "text", "text": "Rank these:"},
                {"type": "image_url", "image_url": {"url": f"https://example.com/{i}.png"}},
                J(f"input.items[{i}:{i + 5}].{{type: 'image_url', image_url: {{url: title}}}}")]})
    responses = [J("input.items[:10].title"), [{"type": "text", "text": J("input.context.locale")}],
                 S("[[{'type': 'text', 'text': i['title']}] for i in input['items'][10:20]]")]
    task = {"type": "vector.completion", "messages": messages, "responses": responses, "output": OUTPUT}
    return {"type": "scalar.function", "tasks": [task]}, bench_input()


def bench_realistic(budget, rounds, profile):
    for builder, label in ((realistic, "realistic compile (8 tasks, 2 mapped over 100 items)"),
                           (vector_completion, "vector completion (20 templated messages, 100 items)")):
        f, value = builder()
        [t] = fastest(rounds, budget, lambda: _native.compile_function_tasks(f, value))
        print(f"\n{label}: {t:.1f} us per call")
        if profile:
            share = engine_share(builder.__name__)
            if share is not None:
                print(f"  instructions in the engines {share:.1%}, outside them {1 - share:.1%}")


# Inclusive instruction counts of the engines' entry points, as callgrind sees them.
ENGINE_ENTRIES = [
    r"jmespath::Runtime::compile\(",
    r"jmespath::Expression::search\(",
    r"starlark::Evaluation::parse\(",
    r"starlark::Evaluation::run\(",
]


def engine_share(builder):
    if subprocess.run(["which", "valgrind"], capture_output=True).returncode != 0:
        print("  valgrind is not installed: no instruction split")
        return None
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        script = ("import sys; sys.path[:0] = %r\nimport run\nf, v = run.%s()\n"
                  "for _ in range(20): run._native.compile_function_tasks(f, v)\n" % ([HERE], builder))
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                        "--toggle-collect=*compile_function_tasks*", sys.executable, "-c", script],
                       check=True, capture_output=True)
        text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                              check=True, capture_output=True, text=True).stdout
    total = engines = 0
    for line in text.splitlines():
        # The name holds spaces (parameter lists), so everything after the percentage is matched.
        m = re.match(r"\s*([\d,]+)\s+\(.*?\)\s+(.*)", line)
        if not m:
            continue
        count = int(m.group(1).replace(",", ""))
        name = m.group(2)
        if "compile_function_tasks" in name and total == 0:
            total = count
        if any(re.search(p, name) for p in ENGINE_ENTRIES):
            engines += count
    return engines / total if total else None


def main():
    announce("jmespath", "rjmespath", "starlark-pyo3", "orjson")
    ap = argparse.ArgumentParser()
    ap.add_argument("--budget-ms", type=int, default=100)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--profile", action="store_true")
    ap.add_argument("--only", help="comma-separated sections: jmespath, inputs, document, starlark, compile")
    args = ap.parse_args()
    budget = args.budget_ms / 1000
    sections = set(args.only.split(",")) if args.only else None
    wanted = lambda name: sections is None or name in sections  # noqa: E731
    if wanted("jmespath"):
        bench_jmespath(budget, args.rounds)
    if wanted("inputs"):
        bench_inputs(budget, args.rounds)
    if wanted("document"):
        bench_document(budget, args.rounds)
    if wanted("starlark"):
        bench_starlark(budget, args.rounds)
    if wanted("compile"):
        bench_realistic(budget, args.rounds, args.profile)


if __name__ == "__main__":
    main()
