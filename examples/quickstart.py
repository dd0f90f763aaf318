"""Calls the module's functions that work today and prints what they return."""
from kestrune_sdk import _native


def show(label, call):
    try:
        print(f"{label}: {call()!r}")
    except NotImplementedError as e:
        print(f"{label}: not available yet ({e})")
    except (ValueError, TypeError) as e:
        print(f"{label}: {type(e).__name__}: {e}")


print(f"{len(_native.__all__)} functions: {', '.join(_native.__all__[:4])}, ...")
show("prompt_id([])", lambda: _native.prompt_id([]))
show("prompt_id(one user message)", lambda: _native.prompt_id([{"role": "user", "content": "hi"}]))
show("vector_response_id('hi')", lambda: _native.vector_response_id("hi"))
show("prompt_id with a malformed message", lambda: _native.prompt_id([{"content": "hi"}]))
show("prompt_id()", lambda: _native.prompt_id())
