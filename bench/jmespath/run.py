#!/usr/bin/env python3
"""Times JMESPath on the cases of the compliance suite's benchmarks.json:
this engine (through the C++ driver), the Python reference implementation
(`jmespath`) and the Rust-backed `rjmespath`, when they are installed.

Usage: python3 bench/jmespath/run.py [--budget-ms N]

Times are microseconds per call:
  compile  parse the expression text (jmespath: its parser with the cache bypassed)
  search   search the document with an already compiled expression
  full     compile, then search: what happens for every evaluation in the kit
  text     the document as JSON text in, the result out: parse the document,
           compile, search (this engine also writes the result as JSON). The
           only form rjmespath offers, as it takes the document as text.
"""
import argparse
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from timing import per_call, geomean  # noqa: E402
from peers import announce  # noqa: E402
# Off the path again: bench/starlark and bench/jmespath would pass for the packages of those names.
sys.path.pop(0)
REPO = os.path.dirname(os.path.dirname(HERE))
SUITE = os.path.join(REPO, "lib", "jmespath", "testdata", "compliance", "benchmarks.json")
BUILD = os.environ.get("JMESPATH_BENCH_BUILD", "/tmp/jmespath-bench-build")


def run_engine(budget_ms):
    subprocess.run(["cmake", "-S", HERE, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j4", "--target", "jmespath_bench"], check=True,
                   stdout=subprocess.DEVNULL)
    out = subprocess.run([os.path.join(BUILD, "jmespath_bench"), SUITE, str(budget_ms)], check=True,
                         capture_output=True, text=True).stdout
    rows = [json.loads(line) for line in out.splitlines()]
    return {r["expression"]: {"compile": r["compile_ns"] / 1e3, "search": r["search_ns"] / 1e3,
                              "full": r["full_ns"] / 1e3, "text": r["text_round_ns"] / 1e3}
            for r in rows}


def run_jmespath(cases, budget):
    try:
        import jmespath  # noqa: F401
        from jmespath import parser
    except ImportError:
        return None
    out = {}
    for given, expr in cases:
        compiled = parser.Parser()._do_parse(expr)
        out[expr] = {
            "compile": per_call(lambda: parser.Parser()._do_parse(expr), budget),
            "search": per_call(lambda: compiled.search(given), budget),
            "full": per_call(lambda: parser.Parser()._do_parse(expr).search(given), budget),
        }
    return out


def run_rjmespath(cases, budget):
    try:
        import rjmespath
    except ImportError:
        return None
    out = {}
    for given, expr in cases:
        text = json.dumps(given)
        out[expr] = {
            "compile": per_call(lambda: rjmespath.compile(expr), budget),
            "text": per_call(lambda: rjmespath.compile(expr).search(text), budget),
        }
    return out


def main():
    announce("jmespath", "rjmespath")
    ap = argparse.ArgumentParser()
    ap.add_argument("--budget-ms", type=int, default=100)
    args = ap.parse_args()
    with open(SUITE) as f:
        suites = json.load(f)
    cases = [(s["given"], c["expression"]) for s in suites for c in s["cases"]]
    budget = args.budget_ms / 1000

    ours = run_engine(args.budget_ms)
    py = run_jmespath(cases, budget)
    rs = run_rjmespath(cases, budget)

    print(f"{'expression':32} {'ours: compile search full text':>32} "
          f"{'jmespath: compile search full':>31} {'rjmespath: compile text':>25}")
    ratios = {}
    for _, expr in cases:
        o = ours[expr]
        line = f"{expr[:32]:32} {o['compile']:8.3f}{o['search']:8.3f}{o['full']:8.3f}{o['text']:8.3f}"
        if py:
            p = py[expr]
            line += f"   {p['compile']:9.2f}{p['search']:9.2f}{p['full']:9.2f}"
            for k in ("compile", "search", "full"):
                ratios.setdefault("jmespath " + k, []).append(p[k] / o[k])
        if rs:
            r = rs[expr]
            line += f"   {r['compile']:9.2f}{r['text']:9.2f}"
            ratios.setdefault("rjmespath compile", []).append(r["compile"] / o["compile"])
            ratios.setdefault("rjmespath text", []).append(r["text"] / o["text"])
        print(line)
    print()
    print("Speed-up of this engine over each, geometric mean over the cases (and the smallest):")
    for label, values in ratios.items():
        print(f"  {label:20} {geomean(values):8.1f}x  (min {min(values):.1f}x)")
    if py is None:
        print("  jmespath is not installed (pip install jmespath)")
    if rs is None:
        print("  rjmespath is not installed (pip install rjmespath)")


if __name__ == "__main__":
    sys.exit(main())
