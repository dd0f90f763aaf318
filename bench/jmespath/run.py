#!/usr/bin/env python3
"""Times JMESPath on the cases of the compliance suite's benchmarks.json:
this engine (through the C++ driver), the Python reference implementation
(`jmespath`) and the Rust-backed `rjmespath`, when they are installed.

Usage: python3 bench/jmespath/run.py [--budget-ms N]

Columns, in microseconds per call:
  compile  parse the expression text (jmespath: parser with its cache bypassed)
  search   search an already parsed document with a compiled expression
  text     document as JSON text in, result out: parse the document, compile,
           search (and, for this engine, write the result as JSON). This is the
           only form rjmespath offers, since it takes the document as text.
"""
import argparse
import json
import math
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SUITE = os.path.join(REPO, "..", "shared", "reference", "jmespath", "compliance", "benchmarks.json")
BUILD = os.environ.get("JMESPATH_BENCH_BUILD", "/tmp/jmespath-bench-build")


def per_call(fn, budget):
    runs, batch, start = 0, 1, time.perf_counter()
    while True:
        for _ in range(batch):
            fn()
        runs += batch
        batch *= 2
        elapsed = time.perf_counter() - start
        if elapsed >= budget:
            return elapsed / runs * 1e6


def run_engine(budget_ms):
    subprocess.run(["cmake", "-S", HERE, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j4", "--target", "jmespath_bench"], check=True,
                   stdout=subprocess.DEVNULL)
    out = subprocess.run([os.path.join(BUILD, "jmespath_bench"), SUITE, str(budget_ms)], check=True,
                         capture_output=True, text=True).stdout
    rows = [json.loads(line) for line in out.splitlines()]
    return {r["expression"]: {"compile": r["compile_ns"] / 1e3, "search": r["search_ns"] / 1e3,
                              "text": r["text_round_ns"] / 1e3} for r in rows}


def run_jmespath(cases, budget):
    try:
        import jmespath
        from jmespath import parser
    except ImportError:
        return None
    out = {}
    for given, expr in cases:
        compiled = jmespath.compile(expr)
        text = json.dumps(given)
        out[expr] = {
            "compile": per_call(lambda: parser.Parser()._do_parse(expr), budget),
            "search": per_call(lambda: compiled.search(given), budget),
            "text": per_call(lambda: jmespath.compile(expr).search(json.loads(text)), budget),
        }
    return out


def run_rjmespath(cases, budget):
    try:
        import rjmespath
    except ImportError:
        return None
    out = {}
    for given, expr in cases:
        compiled = rjmespath.compile(expr)
        text = json.dumps(given)
        out[expr] = {
            "compile": per_call(lambda: rjmespath.compile(expr), budget),
            "text": per_call(lambda: rjmespath.compile(expr).search(text), budget),
            "search_text": per_call(lambda: compiled.search(text), budget),
        }
    return out


def geomean(values):
    values = [v for v in values if v > 0]
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else float("nan")


def main():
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

    print(f"{'expression':40} {'ours c/s/t (us)':>24} {'jmespath c/s/t (us)':>26} {'rjmespath c/t (us)':>20}")
    ratios = {"py_compile": [], "py_search": [], "py_text": [], "rs_compile": [], "rs_text": []}
    for _, expr in cases:
        o = ours[expr]
        line = f"{expr[:40]:40} {o['compile']:7.3f} {o['search']:7.3f} {o['text']:7.3f}"
        if py:
            p = py[expr]
            line += f"   {p['compile']:7.2f} {p['search']:7.2f} {p['text']:8.2f}"
            for k in ("compile", "search", "text"):
                ratios["py_" + k].append(p[k] / o[k])
        if rs:
            r = rs[expr]
            line += f"   {r['compile']:7.2f} {r['text']:8.2f}"
            ratios["rs_compile"].append(r["compile"] / o["compile"])
            ratios["rs_text"].append(r["text"] / o["text"])
        print(line)
    print()
    print("Speed-up of this engine (geometric mean over the cases):")
    labels = {"py_compile": "vs jmespath, compile", "py_search": "vs jmespath, search",
              "py_text": "vs jmespath, text round", "rs_compile": "vs rjmespath, compile",
              "rs_text": "vs rjmespath, text round"}
    for key, label in labels.items():
        if ratios[key]:
            print(f"  {label:28} {geomean(ratios[key]):8.1f}x  (min {min(ratios[key]):.1f}x)")
    if py is None:
        print("  jmespath is not installed (pip install jmespath)")
    if rs is None:
        print("  rjmespath is not installed (pip install rjmespath)")


if __name__ == "__main__":
    sys.exit(main())
