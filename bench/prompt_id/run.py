"""prompt_id and vector_response_id against the pipeline a Python user would
write instead (orjson.dumps of the same value, then xxhash.xxh3_128): prompts of
1, 10 and 100 messages with text, image and tool-call content, and responses of
as many content parts.

    python3 bench/prompt_id/run.py [--so path/to/_native.abi3.so]

Both sides are timed in the same run, alternating, and the best of several
repeats is kept; the ratio is our time over the pipeline's (the target is at
most 1.2, although ours also validates and prepares).
"""
import sys
from pathlib import Path

import orjson
import xxhash

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from native import native_module  # noqa: E402
from timing import alternating, best_ns  # noqa: E402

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


def parts(n):
    """A response of n content parts, text and images alternating."""
    return [{"type": "text", "text": f"Part {i}: " + LOREM} if i % 2 == 0 else
            {"type": "image_url", "image_url": {"url": f"https://example.com/charts/{i}.png", "detail": "low"}}
            for i in range(n)]


def main():
    native = native_module(__doc__.splitlines()[0])

    def pipeline(prompt):
        return xxhash.xxh3_128(orjson.dumps(prompt)).intdigest()

    print(f"{'function':>18} {'items':>5} {'ours ns':>10} {'orjson+xxh3 ns':>15} {'ratio':>6}")
    worst = 0.0
    rows = [("prompt_id", native.prompt_id, lambda n: [message(i) for i in range(n)]),
            ("vector_response_id", native.vector_response_id, parts)]
    for name, fn, make in rows:
        for n in (1, 10, 100):
            value = make(n)
            fn(value)  # fails loudly if the value does not read
            number = max(20, 20000 // n)
            ours, theirs = alternating(3, lambda f: best_ns(f, value, number), fn, pipeline)
            ratio = ours / theirs
            worst = max(worst, ratio)
            print(f"{name:>18} {n:>5} {ours:>10.0f} {theirs:>15.0f} {ratio:>6.2f}")
    print(f"worst ratio {worst:.2f} ({'within' if worst <= 1.2 else 'above'} the 1.2 target)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
