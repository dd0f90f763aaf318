"""Starlark's ints meeting floats, against Python: an int becomes the nearest
double, ties to even, for ints of every size up to the float range and at the
points where the rounding decides, in float() and in mixed arithmetic alike;
comparing an int with a float stays exact. int / int divides the two nearest
doubles, as starlark-rust does, where Python rounds the exact quotient once
(the two differ in the last place now and then). Past the float range the
kit's float() is infinite and arithmetic fails."""
import random

import pytest

from helpers import Prefix, check, starlark

LIMIT = 2**1024 - 2**970  # the least int whose nearest double is past the range
INTS_OF = "[int(s) for s in input]"


def sample():
    """Random ints of every bit length up to the float range, of either sign,
    and at every scale an int halfway between two doubles and one either side."""
    rng = random.Random(1024)
    xs = [LIMIT - 1, 1 - LIMIT]
    for bits in range(1, 1025):
        for _ in range(8):
            x = rng.getrandbits(bits) | 1 << (bits - 1)
            xs.append(x if rng.getrandbits(1) else -x)
    for shift in range(971):
        for odd in (1, 3):  # the tie goes down to an even double, then up to one
            half = ((1 << 53) + odd) << shift
            xs += [half, half + 1, half - 1, -half, -half - 1]
    return [x for x in xs if abs(x) < LIMIT]


INTS = sample()


def first_mismatches(xs, got, want):
    return [(x, g, w) for x, g, w in zip(xs, got, want) if g != w][:5]


def test_an_int_becomes_the_nearest_float():
    got = starlark(f"[[float(x), x + 0.0, 0.0 + x, x - 0.0, x * 1.0] for x in {INTS_OF}]",
                   [str(x) for x in INTS])
    assert first_mismatches(INTS, got, [[float(x)] * 5 for x in INTS]) == []


def test_an_int_compares_exactly_with_its_nearest_float():
    got = starlark(f"[[x < float(x), x == float(x), x > float(x)] for x in {INTS_OF}]",
                   [str(x) for x in INTS])
    want = [[x < float(x), x == float(x), x > float(x)] for x in INTS]
    assert first_mismatches(INTS, got, want) == []


def test_int_by_int_divides_the_nearest_floats():
    rng = random.Random(53)
    pairs = [(rng.getrandbits(rng.randint(1, 1000)) * rng.choice((1, -1)), rng.getrandbits(rng.randint(1, 1000)) | 1)
             for _ in range(5000)] + [(2**53 + 1, 3), (3, 19590098500637583424)]
    got = starlark("[int(a) / int(b) for a, b in input]", [[str(a), str(b)] for a, b in pairs])
    assert first_mismatches(pairs, got, [float(a) / float(b) for a, b in pairs]) == []


TOO_LARGE = Prefix("starlark evaluation error: error: int too large to convert to float\n")


@pytest.mark.parametrize("x", [LIMIT, -LIMIT, 2**1024, -(2**5000)], ids=["limit", "-limit", "2**1024", "-2**5000"])
@pytest.mark.parametrize("source, expected", [
    ("float(x)", "inf"),
    ("x * 1.0", TOO_LARGE),
    ("x - 0.5", TOO_LARGE),
    ("x / 1", TOO_LARGE),
    ("x < 1e308", "compared"),
])
def test_past_the_float_range(x, source, expected):
    if expected == "inf":
        expected = float("inf") if x > 0 else float("-inf")
    elif expected == "compared":
        expected = x < 1e308
    check(lambda v: starlark(f"x = int(input)\n{source}", v), str(x), expected)
