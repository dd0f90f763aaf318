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
agent = {"upstream": "openrouter", "model": "openai/gpt-4o", "temperature": 0.7}
show("validate_agent(openrouter agent)", lambda: _native.validate_agent(agent))
show("validate_swarm(two members)",
     lambda: _native.validate_swarm({"agents": [agent, {"upstream": "openrouter", "model": "x/y", "count": 2}]}))
show("prompt_id with a malformed message", lambda: _native.prompt_id([{"content": "hi"}]))
show("prompt_id()", lambda: _native.prompt_id())
