"""prompt_id and vector_response_id against the pipeline a Python user would
write instead (orjson.dumps of the same value, then xxhash.xxh3_128): prompts of
1, 10 and 100 messages, plain texts alone and mixed (text and image parts, tool
calls, tool results, named users), and responses of
as many content parts.

    python3 bench/prompt_id/run.py [--so path/to/_native.abi3.so]

Both sides are timed in the same run, alternating, and the best of several
repeats is kept; the ratio is our time over the pipeline's (the targets are at
most 1.5 for prompts and 1.2 for responses, although ours also validates and
prepares).
"""
import sys
from pathlib import Path

import orjson
import xxhash

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from native import native_module  # noqa: E402
from peers import announce  # noqa: E402
from timing import alternating, best_ns  # noqa: E402

LOREM = ("The quarterly report shows revenue up 12% on strong demand in the north-east region, "
         "while costs held flat; please summarise the main drivers and flag any risks. ")


def plain_message(i):
    """The i-th message of a conversation of plain texts, user and assistant in turn."""
    return {"role": "user" if i % 2 == 0 else "assistant", "content": f"Turn {i}: " + LOREM}


def message(i):
    """The i-th message of a conversation that cycles user, assistant, tool and a named
    user's plain text."""
    if i % 4 == 3:
        return {"role": "user", "name": f"analyst_{i % 5}", "content": f"Follow-up {i}: " + LOREM}
    if i % 4 == 0:
        return {"role": "user", "content": [
            {"type": "text", "text": f"Question {i}: " + LOREM * 2},
            {"type": "image_url", "image_url": {"url": f"https://example.com/charts/{i}.png", "detail": "high"}},
        ]}
    if i % 4 == 1:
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
    announce("orjson", "xxhash")
    native = native_module(__doc__.splitlines()[0])

    def pipeline(prompt):
        return xxhash.xxh3_128(orjson.dumps(prompt)).intdigest()

    print(f"{'function':>18} {'items':>5} {'ours ns':>10} {'orjson+xxh3 ns':>15} {'ratio':>6}")
    above = []
    rows = [("prompt_id plain", native.prompt_id, lambda n: [plain_message(i) for i in range(n)], 1.5),
            ("prompt_id mixed", native.prompt_id, lambda n: [message(i) for i in range(n)], 1.5),
            ("vector_response_id", native.vector_response_id, parts, 1.2)]
    for name, fn, make, target in rows:
        for n in (1, 10, 100):
            value = make(n)
            fn(value)  # fails loudly if the value does not read
            number = max(20, 20000 // n)
            ours, theirs = alternating(3, lambda f: best_ns(f, value, number), fn, pipeline)
            ratio = ours / theirs
            if ratio > target:
                above.append(f"{name} {n}")
            print(f"{name:>18} {n:>5} {ours:>10.0f} {theirs:>15.0f} {ratio:>6.2f}")
    print("above target: " + (", ".join(above) if above else "none"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
