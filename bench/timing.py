"""Timing shared by the benchmarks that run one side per call in Python."""
import math
import time
import timeit


def per_call(fn, budget):
    """Microseconds per call of fn, calling it in doubling batches until budget seconds pass."""
    runs, batch, start = 0, 1, time.perf_counter()
    while True:
        for _ in range(batch):
            fn()
        runs += batch
        batch *= 2
        elapsed = time.perf_counter() - start
        if elapsed >= budget:
            return elapsed / runs * 1e6


def alternating(rounds, measure, *fns):
    """The smallest of `rounds` measure(fn) of each function (None for a missing one), taken in
    alternation so that every side sees the same machine state."""
    best = [math.inf] * len(fns)
    for _ in range(rounds):
        for i, fn in enumerate(fns):
            if fn is not None:
                best[i] = min(best[i], measure(fn))
    return [b if fns[i] is not None else None for i, b in enumerate(best)]


def fastest(rounds, budget, *fns):
    """The fastest round of each function (None for a missing one), measured in alternation."""
    return alternating(rounds, lambda fn: per_call(fn, budget), *fns)


def best_seconds(fn, number, repeat=5):
    """Seconds per call of fn(): the best of `repeat` runs of `number` calls."""
    return min(timeit.repeat(fn, number=number, repeat=repeat)) / number


def best_ns(fn, arg, number, repeat=7):
    """Nanoseconds per call of fn(arg): the best of `repeat` runs of `number` calls."""
    return best_seconds(lambda: fn(arg), number, repeat) * 1e9


def geomean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values))
