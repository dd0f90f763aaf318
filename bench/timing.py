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


def fastest(rounds, budget, *fns):
    """The fastest round of each function (None for a missing one), measured in alternation."""
    best = [math.inf] * len(fns)
    for _ in range(rounds):
        for i, fn in enumerate(fns):
            if fn is not None:
                best[i] = min(best[i], per_call(fn, budget))
    return [b if fns[i] is not None else None for i, b in enumerate(best)]


def best_ns(fn, arg, number, repeat=7):
    """Nanoseconds per call of fn(arg): the best of `repeat` runs of `number` calls."""
    return min(timeit.repeat(lambda: fn(arg), number=number, repeat=repeat)) / number * 1e9


def geomean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values))
