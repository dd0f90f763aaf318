"""The module frame: registration, signatures, documentation and argument errors."""
import inspect

import pytest

from kestrune_sdk import _native

NAMES = [
    "validate_agent", "validate_swarm", "prompt_id", "vector_response_id",
    "validate_function_input", "compile_function_tasks", "compile_function_output_length",
    "compile_function_input_split", "compile_function_input_merge", "check_vector_fields",
    "check_scalar_fields", "alpha_check_leaf_scalar_function", "alpha_check_branch_scalar_function",
    "alpha_check_leaf_vector_function", "alpha_check_branch_vector_function",
    "agent_completion_chunk_merged", "vector_completion_chunk_merged",
    "function_execution_chunk_merged", "function_profile_computation_chunk_merged",
    "agent_completion_chunk_normalized", "vector_completion_chunk_normalized",
    "function_execution_chunk_normalized", "function_profile_computation_chunk_normalized",
    "agent_completion_chunk_to_unary", "vector_completion_chunk_to_unary",
    "function_execution_chunk_to_unary", "function_profile_computation_chunk_to_unary",
    "normalize_agent_completion_for_tests", "normalize_vector_completion_for_tests",
    "normalize_function_execution_for_tests", "normalize_function_profile_computation_for_tests",
    "generate_agent_completion_chunk", "generate_vector_completion_chunk",
    "generate_function_execution_chunk", "generate_function_profile_computation_chunk",
]


def test_all_lists_the_functions_in_registration_order():
    assert _native.__all__ == NAMES
    for name in NAMES:
        assert getattr(_native, name).__module__ == "kestrune_sdk._native"
        assert getattr(_native, name).__self__ is _native
    assert _native.__doc__ == ""


@pytest.mark.parametrize(
    "name, signature, doc",
    [
        ("validate_swarm", "(swarm, remote_agents=None)",
         "Validates an Swarm configuration and computes its content-addressed ID.\n\n"
         "Returns the validated Swarm as a Python dict with its computed `id` field."),
        ("prompt_id", "(prompt)",
         "Computes a content-addressed ID for chat messages.\n\n"
         "Returns a base62-encoded hash string uniquely identifying the prompt content."),
        ("alpha_check_branch_scalar_function", "(function, children)",
         "Alpha check for a branch scalar function (depth > 0, scalar output)."),
        ("agent_completion_chunk_normalized", "(a)",
         "Normalizes an AgentCompletionChunk by round-tripping through serde."),
        ("generate_vector_completion_chunk", "(seed=None)",
         "Generates a random VectorCompletionChunk. Optional seed for reproducibility."),
    ],
)
def test_signature_and_documentation(name, signature, doc):
    f = getattr(_native, name)
    assert str(inspect.signature(f)) == signature
    assert f.__text_signature__ == signature
    assert f.__doc__ == doc


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: _native.compile_function_tasks(),
         "compile_function_tasks() missing 2 required positional arguments: 'function' and 'input'"),
        (lambda: _native.compile_function_tasks({}),
         "compile_function_tasks() missing 1 required positional argument: 'input'"),
        (lambda: _native.validate_swarm(1, 2, 3),
         "validate_swarm() takes from 1 to 2 positional arguments but 3 were given"),
        (lambda: _native.generate_agent_completion_chunk(1, 2),
         "generate_agent_completion_chunk() takes from 0 to 1 positional arguments but 2 were given"),
        (lambda: _native.prompt_id(1, 2), "prompt_id() takes 1 positional arguments but 2 were given"),
        (lambda: _native.prompt_id(), "prompt_id() missing 1 required positional argument: 'prompt'"),
        (lambda: _native.prompt_id(p=1), "prompt_id() got an unexpected keyword argument 'p'"),
        (lambda: _native.prompt_id(x=1), "prompt_id() got an unexpected keyword argument 'x'"),
        (lambda: _native.prompt_id(**{"\ud800": 1}), "prompt_id() got an unexpected keyword argument '\ud800'"),
        (lambda: _native.prompt_id([], prompt=[]), "prompt_id() got multiple values for argument 'prompt'"),
        (lambda: _native.alpha_check_branch_scalar_function({}),
         "alpha_check_branch_scalar_function() missing 1 required positional argument: 'children'"),
        (lambda: _native.generate_vector_completion_chunk(seed=1.5),
         "argument 'seed': 'float' object cannot be interpreted as an integer"),
        (lambda: _native.generate_vector_completion_chunk(seed="1"),
         "argument 'seed': 'str' object cannot be interpreted as an integer"),
    ],
)
def test_argument_errors(call, text):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == text
    assert info.value.args == (text,)


@pytest.mark.parametrize("seed", [2**63, -(2**63) - 1])
def test_seed_out_of_range_passes_the_overflow_error_through(seed):
    with pytest.raises(OverflowError):
        _native.generate_vector_completion_chunk(seed=seed)


def test_seed_type_error_has_no_cause():
    with pytest.raises(TypeError) as info:
        _native.generate_agent_completion_chunk(seed=[])
    assert info.value.__cause__ is None
