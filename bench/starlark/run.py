#!/usr/bin/env python3
"""Times typical kit expressions in this interpreter (through the C++ driver)
and in starlark-pyo3, each evaluation done the way the kit does it: a fresh
module with `input` set, the source parsed, the module evaluated, the value
converted out. Prints microseconds per evaluation and the ratio ours/theirs.

Usage: python3 bench/starlark/run.py [--budget-ms N] [--rounds R]

The two sides are measured in alternation, R rounds each, and the fastest
round of each side is kept, so that load from other processes on a shared
machine does not decide the ratio.
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from timing import geomean, per_call  # noqa: E402
from peers import announce  # noqa: E402
# Off the path again: bench/starlark and bench/jmespath would pass for the packages of those names.
sys.path.pop(0)
BUILD = os.environ.get("STARLARK_BENCH_BUILD", "/tmp/starlark-bench-build")

FIELD_INPUT = {"order": {"qty": 3, "price": 2.5}, "user": {"id": 7}}
# The input of the string cases (keep in sync with driver.cpp): a text of wider
# code points and its twin of one byte per code point, 10,000 code points each.
TEXT_INPUT = {"t": "é日本語 héllo wörld, ça va? " * 400, "a": "eJPN hello world, ca va? " * 400}

LITERAL_LOOP = """def f():
    n = 0
    for i in range(2000):
        L = '{text}'
        n += len(L[0]) + L.find('{word}') + int(L.startswith('{head}'))
    return n
f()
"""
FRESH_LOOP = """s = input['{key}']
def f():
    n = 0
    for c in [{chars}] * 500:
        u = s + c
        n += len(u[0]) + len(u[-1]) + int(u.startswith(c)) + int(u.endswith(c)) + u.find('{word}')
    return n
f()
"""

CASES = {
    "field": 'input["order"]["qty"] * input["order"]["price"] + input["user"]["id"] - 1',
    "comprehension": "[x * 2 for x in range(1000) if x % 3 != 0]",
    # The same without converting 666 ints out, which dominates for pyo3.
    "comprehension_len": "len([x * 2 for x in range(1000) if x % 3 != 0])",
    "def_loop": (
        "def f(x):\n"
        "    return x * 2 + 1\n"
        "def run():\n"
        "    t = 0\n"
        "    for i in range(1000):\n"
        "        t += f(i)\n"
        "    return t\n"
        "run()\n"
    ),
    # Strings count code points: the same work over each text of TEXT_INPUT.
    "index_ascii": "t = input['a']\nlen([i for i in range(len(t)) if t[i] == 'l'])",
    "index_unicode": "t = input['t']\nlen([i for i in range(len(t)) if t[i] == 'l'])",
    "slice_unicode": "t = input['t']\nlen([t[i:i + 8] for i in range(0, len(t), 5)]) + len(t[::-3])",
    "find_ascii": "t = input['a']\nlen([t.find('world', i) for i in range(0, len(t), 13)])",
    "find_unicode": "t = input['t']\nlen([t.find('wörld', i) for i in range(0, len(t), 13)])",
    "split_unicode": "t = input['t']\nlen(t.split()) + len(t.split('é')) + len(t.strip('é?'))",
    # A long literal evaluated in a loop, and strings made fresh in a loop: the
    # first and last positions and unbounded searches need no scan of the text.
    "literal_ascii": LITERAL_LOOP.format(text=TEXT_INPUT["a"][:25] * 900, word="world", head="e"),
    "literal_unicode": LITERAL_LOOP.format(text=TEXT_INPUT["t"][:25] * 900, word="wörld", head="é"),
    "fresh_ascii": FRESH_LOOP.format(key="a", chars="'e', 'x', '?', 'o'", word="world"),
    "fresh_unicode": FRESH_LOOP.format(key="t", chars="'é', 'x', '?', 'ö'", word="wörld"),
}


def ours(name, source, budget_ms):
    with tempfile.NamedTemporaryFile("w", suffix=".star", delete=False) as f:
        f.write(source)
    try:
        out = subprocess.run([os.path.join(BUILD, "starlark_bench"), name, f.name, str(budget_ms)],
                             check=True, capture_output=True, text=True).stdout
    finally:
        os.unlink(f.name)
    return float(out) / 1e3


def theirs(name, source, budget_ms):
    import starlark as sl

    globals_ = sl.Globals.standard()
    dialect = sl.Dialect.extended()
    inp = FIELD_INPUT if name == "field" else TEXT_INPUT if name.endswith(("_ascii", "_unicode")) else None

    def once():
        module = sl.Module()
        module["input"] = inp
        module["output"] = None
        module["map"] = None
        ast = sl.parse("expression", source, dialect)
        return sl.eval(module, ast, globals_)

    once()
    return per_call(once, budget_ms / 1e3)


def main():
    announce("starlark-pyo3")
    ap = argparse.ArgumentParser()
    ap.add_argument("--budget-ms", type=int, default=300)
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()
    subprocess.run(["cmake", "-S", HERE, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j4", "--target", "starlark_bench"], check=True,
                   stdout=subprocess.DEVNULL)
    print(f"{'case':<15}{'ours us':>10}{'pyo3 us':>10}{'ratio':>8}")
    ratios = []
    for name, source in CASES.items():
        a = b = float("inf")
        for _ in range(args.rounds):
            a = min(a, ours(name, source, args.budget_ms))
            try:
                b = min(b, theirs(name, source, args.budget_ms))
            except ImportError:
                b = None
                break
        if b is None:
            print(f"{name:<15}{a:>10.2f}{'n/a':>10}{'':>8}")
        else:
            print(f"{name:<15}{a:>10.2f}{b:>10.2f}{a / b:>8.3f}")
            ratios.append(a / b)
    if ratios:
        print(f"  ours / pyo3: geometric mean {geomean(ratios):.3f} (target 0.25), largest {max(ratios):.3f}")


if __name__ == "__main__":
    main()
