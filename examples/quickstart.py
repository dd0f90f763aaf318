"""Calls a few of the module's 35 functions and prints what they return, or the
error they raise."""
from kestrune_sdk import _native


def show(label, call):
    try:
        print(f"{label}: {call()!r}")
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


def chunk(*messages, **fields):
    return {"id": "acpl_1", "agent_instance_hierarchy": "", "agent_id": "a", "agent_full_id": "a", "created": 0,
            "messages": list(messages), "object": "agent.completion.chunk", "upstream": "openrouter", **fields}


def piece(**fields):
    return {"role": "assistant", "index": 0, "created": 0, "model": "openai/gpt-4o", "upstream_id": "gen-1", **fields}


# A streamed answer folded chunk by chunk, then turned into the unary completion.
stream = [chunk(piece(content="Hel")), chunk(piece(content="lo")),
          chunk(piece(tool_calls=[{"index": 0, "type": "function", "id": "call_1",
                                   "function": {"name": "lookup", "arguments": '{"q":'}}])),
          chunk(piece(tool_calls=[{"index": 0, "function": {"arguments": '"hi"}'}}], finish_reason="tool_calls"),
                usage={"completion_tokens": 9, "prompt_tokens": 20, "total_tokens": 29, "cost": 0.0001,
                       "total_cost": 0.0001})]
folded = stream[0]
for later in stream[1:]:
    folded = _native.agent_completion_chunk_merged(folded, later)
show("folded assistant message", lambda: folded["messages"][0])
show("agent_completion_chunk_to_unary(folded)", lambda: _native.agent_completion_chunk_to_unary(folded))
show("generate_agent_completion_chunk(seed=1)", lambda: _native.generate_agent_completion_chunk(seed=1))

# A function whose tasks are compiled for one input: a JMESPath expression picks
# the question, a Starlark expression ranks the items, and the second task is
# mapped over the items (`map` is the copy's index).
function = {
    "type": "vector.function",
    "description": "Ranks items for a question.",
    "input_schema": {"type": "object", "properties": {"question": {"type": "string"},
                                                       "items": {"type": "array", "items": {"type": "string"}}}},
    "output_length": {"$special": "input_items_output_length"},
    "input_split": {"$special": "input_items_optional_context_split"},
    "input_merge": {"$special": "input_items_optional_context_merge"},
    "tasks": [
        {"type": "scalar.function", "remote": "mock", "name": "judge",
         "input": {"question": {"$jmespath": "input.question"},
                   "ranked": {"$starlark": "sorted(input['items'], key=lambda s: len(s))"}},
         "output": {"$special": "output"}},
        {"type": "scalar.function", "remote": "mock", "name": "score",
         "map": {"$jmespath": "length(input.items)"},
         "input": {"item": {"$starlark": "input['items'][map]"}, "position": {"$jmespath": "map"}},
         "output": {"$special": "output"}},
    ],
}
question = {"question": "Which is best?", "items": ["apple pie", "fig", "banana"]}
show("validate_function_input", lambda: _native.validate_function_input(function, question))
show("compile_function_tasks", lambda: _native.compile_function_tasks(function, question))
show("compile_function_output_length", lambda: _native.compile_function_output_length(function, question))
show("compile_function_input_split", lambda: _native.compile_function_input_split(function, question))
show("check_scalar_fields(boolean input)", lambda: _native.check_scalar_fields({"input_schema": {"type": "boolean"}}))
show("check_scalar_fields(one possible input)",
     lambda: _native.check_scalar_fields({"input_schema": {"type": "string", "enum": ["only"]}}))
show("prompt_id with a malformed message", lambda: _native.prompt_id([{"content": "hi"}]))
show("prompt_id()", lambda: _native.prompt_id())
