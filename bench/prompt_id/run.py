"""prompt_id against the pipeline a Python user would write instead
(orjson.dumps of the same list, then xxhash.xxh3_128), on realistic prompts of
1, 10 and 100 messages with text, image and tool-call content.

    python3 bench/prompt_id/run.py [--so path/to/_native.abi3.so]

Both sides are timed in the same run, alternating, and the best of several
repeats is kept; the ratio is prompt_id's time over the pipeline's (at most 1.0
means prompt_id is no slower, although it also validates and prepares).
"""
import sys
import timeit
from pathlib import Path

import orjson
import xxhash

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from native import native_module  # noqa: E402

LOREM = ("The quarterly report shows revenue up 12% on strong demand in the north-east region, "
         "while costs held flat; please summarise the main drivers and flag any risks. ")


def message(i):
    """The i-th message of a conversation that cycles user, assistant, tool."""
    if i % 3 == 0:
        return {"role": "user", "content": [
            {"type": "text", "text": f"Question {i}: " + LOREM * 2},
            {"type": "image_url", "image_url": {"url": f"https://example.com/charts/{i}.png", "detail": "high"}},
        ]}
    if i % 3 == 1:
        return {"role": "assistant", "content": "Let me look that up. " + LOREM, "tool_calls": [
            {"type": "function", "id": f"call_{i}",
             "function": {"name": "lookup_sales", "arguments": orjson.dumps(
                 {"region": "north-east", "quarter": i % 4 + 1, "metrics": ["revenue", "cost"]}).decode()}},
        ]}
    return {"role": "tool", "content": orjson.dumps(
        {"revenue": 1234567.89 + i, "cost": 654321.0, "currency": "EUR"}).decode(), "tool_call_id": f"call_{i - 1}"}


def best_ns(fn, arg, number, repeat=7):
    return min(timeit.repeat(lambda: fn(arg), number=number, repeat=repeat)) / number * 1e9


def main():
    native = native_module(__doc__.splitlines()[0])

    def pipeline(prompt):
        return xxhash.xxh3_128(orjson.dumps(prompt)).intdigest()

    print(f"{'messages':>8} {'prompt_id ns':>13} {'orjson+xxh3 ns':>15} {'ratio':>6}")
    worst = 0.0
    for n in (1, 10, 100):
        prompt = [message(i) for i in range(n)]
        native.prompt_id(prompt)  # fails loudly if the prompt does not read
        number = max(20, 20000 // n)
        ours = theirs = float("inf")
        for _ in range(3):  # alternate so both see the same machine state
            ours = min(ours, best_ns(native.prompt_id, prompt, number))
            theirs = min(theirs, best_ns(pipeline, prompt, number))
        ratio = ours / theirs
        worst = max(worst, ratio)
        print(f"{n:>8} {ours:>13.0f} {theirs:>15.0f} {ratio:>6.2f}")
    print(f"worst ratio {worst:.2f} ({'within' if worst <= 1.0 else 'above'} the 1.0 target)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
