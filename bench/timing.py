"""Timing shared by the benchmarks that run one side per call in Python."""
import math
import time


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


def geomean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values))
