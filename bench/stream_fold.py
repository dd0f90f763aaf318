"""The measurement every response kind's benchmark makes: a stream of chunks
folded one by one with the kind's merge function, then the folded chunk turned
into the unary record and normalised for tests. Each call is compared with
orjson.loads(orjson.dumps(x)) of each of its arguments (for the fold: the
accumulated chunk and the new chunk), timed in the same run, alternating,
keeping the best of several repeats."""
import orjson

from timing import alternating, best_seconds

TARGET = 1.5


def round_trip(*values):
    for v in values:
        orjson.loads(orjson.dumps(v))


def compare(name, ours, theirs, calls, number):
    ours_s, theirs_s = alternating(3, lambda fn: best_seconds(fn, number), ours, theirs)
    ratio = ours_s / theirs_s
    print(f"{name:>40} {ours_s / calls * 1e6:>10.2f} {theirs_s / calls * 1e6:>12.2f} {ratio:>6.2f}")
    return ratio


def fold_convert_normalize(merged, to_unary, normalize, chunks, fold_number, call_number):
    """Prints one line per function and the worst ratio; returns that ratio."""
    states = [chunks[0]]  # the accumulated chunk before each merge
    for c in chunks[1:]:
        states.append(merged(states[-1], c))
    folded = states.pop()
    pairs = list(zip(states, chunks[1:]))
    unary = to_unary(folded)

    def fold():
        acc = chunks[0]
        for c in chunks[1:]:
            acc = merged(acc, c)

    def fold_peer():
        for acc, c in pairs:
            round_trip(acc, c)

    print(f"{'function':>40} {'ours µs':>10} {'orjson µs':>12} {'ratio':>6}")
    ratios = [
        compare(f"{merged.__name__} (fold)", fold, fold_peer, len(pairs), fold_number),
        compare(to_unary.__name__, lambda: to_unary(folded), lambda: round_trip(folded), 1, call_number),
        compare(normalize.__name__, lambda: normalize(unary), lambda: round_trip(unary), 1, call_number),
    ]
    worst = max(ratios)
    print(f"worst ratio {worst:.2f} ({'within' if worst <= TARGET else 'above'} the {TARGET} target)")
    return worst
