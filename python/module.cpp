// The extension module kestrune_sdk._native: multi-phase initialisation whose
// execution step adds the 35 functions, in a fixed order, with `__all__`.
#include <array>
#include <optional>

#include "frame.h"
#include "functions.h"

namespace kestrune::py {
namespace {

struct Function {
  const char* name;
  const char* doc;  // "name(params)\n--\n\n" then the description
  Signature sig;
  Body body;
};

constexpr const char* kAgent[] = {"agent"};
constexpr const char* kSwarm[] = {"swarm", "remote_agents"};
constexpr const char* kPrompt[] = {"prompt"};
constexpr const char* kResponse[] = {"response"};
constexpr const char* kFunctionInput[] = {"function", "input"};
constexpr const char* kFields[] = {"fields"};
constexpr const char* kFunction[] = {"function"};
constexpr const char* kFunctionChildren[] = {"function", "children"};
constexpr const char* kAB[] = {"a", "b"};
constexpr const char* kA[] = {"a"};
constexpr const char* kSeed[] = {"seed"};

template <size_t N>
constexpr Signature sig(const char* name, const char* const (&params)[N], int required) {
  return {name, params, static_cast<int>(N), required};
}

// Functions whose operations have not landed yet still parse their arguments
// (and the seed) so that every TypeError text holds.
template <size_t I>
PyObject* pending(PyObject* const* slots);

#define KESTRUNE_DOC(sigline, text) sigline "\n--\n\n" text

const std::array<Function, 35> kFunctions = {{
    {"validate_agent",
     KESTRUNE_DOC("validate_agent(agent)",
                  "Validates an Agent configuration and computes its content-addressed ID.\n\n"
                  "Returns the validated Agent as a Python dict with its computed `id` field."),
     sig("validate_agent", kAgent, 1), validate_agent},
    {"validate_swarm",
     KESTRUNE_DOC("validate_swarm(swarm, remote_agents=None)",
                  "Validates an Swarm configuration and computes its content-addressed ID.\n\n"
                  "Returns the validated Swarm as a Python dict with its computed `id` field."),
     sig("validate_swarm", kSwarm, 1), validate_swarm},
    {"prompt_id",
     KESTRUNE_DOC("prompt_id(prompt)",
                  "Computes a content-addressed ID for chat messages.\n\n"
                  "Returns a base62-encoded hash string uniquely identifying the prompt content."),
     sig("prompt_id", kPrompt, 1), prompt_id},
    {"vector_response_id",
     KESTRUNE_DOC("vector_response_id(response)",
                  "Computes a content-addressed ID for a vector completion response option.\n\n"
                  "Returns a base62-encoded hash string uniquely identifying the response content."),
     sig("vector_response_id", kResponse, 1), vector_response_id},
    {"validate_function_input",
     KESTRUNE_DOC("validate_function_input(function, input)",
                  "Validates function input against its schema.\n\n"
                  "Returns True if valid, False if invalid, None for inline functions."),
     sig("validate_function_input", kFunctionInput, 2), validate_function_input},
    {"compile_function_tasks",
     KESTRUNE_DOC("compile_function_tasks(function, input)",
                  "Compiles a Function's task expressions for a given input."),
     sig("compile_function_tasks", kFunctionInput, 2), compile_function_tasks},
    {"compile_function_output_length",
     KESTRUNE_DOC("compile_function_output_length(function, input)",
                  "Computes the expected output length for a vector Function.\n\n"
                  "Returns the expected output length, or None for scalar/inline functions."),
     sig("compile_function_output_length", kFunctionInput, 2), compile_function_output_length},
    {"compile_function_input_split",
     KESTRUNE_DOC("compile_function_input_split(function, input)",
                  "Compiles the `input_split` expression to split input into sub-inputs.\n\n"
                  "Returns a list of split inputs, or None for scalar functions."),
     sig("compile_function_input_split", kFunctionInput, 2), compile_function_input_split},
    {"compile_function_input_merge",
     KESTRUNE_DOC("compile_function_input_merge(function, input)",
                  "Compiles the `input_merge` expression to merge sub-inputs back into one.\n\n"
                  "Returns the merged input, or None for scalar functions."),
     sig("compile_function_input_merge", kFunctionInput, 2), compile_function_input_merge},
    {"check_vector_fields",
     KESTRUNE_DOC("check_vector_fields(fields)",
                  "Validates vector function fields (output_length, input_split, input_merge)."),
     sig("check_vector_fields", kFields, 1), check_vector_fields},
    {"check_scalar_fields",
     KESTRUNE_DOC("check_scalar_fields(fields)", "Validates scalar function fields (input_schema only)."),
     sig("check_scalar_fields", kFields, 1), check_scalar_fields},
    {"alpha_check_leaf_scalar_function",
     KESTRUNE_DOC("alpha_check_leaf_scalar_function(function)",
                  "Alpha check for a leaf scalar function (depth 0, scalar output)."),
     sig("alpha_check_leaf_scalar_function", kFunction, 1),
     alpha_check_leaf_scalar_function},
    {"alpha_check_branch_scalar_function",
     KESTRUNE_DOC("alpha_check_branch_scalar_function(function, children)",
                  "Alpha check for a branch scalar function (depth > 0, scalar output)."),
     sig("alpha_check_branch_scalar_function", kFunctionChildren, 2),
     alpha_check_branch_scalar_function},
    {"alpha_check_leaf_vector_function",
     KESTRUNE_DOC("alpha_check_leaf_vector_function(function)",
                  "Alpha check for a leaf vector function (depth 0, vector output)."),
     sig("alpha_check_leaf_vector_function", kFunction, 1),
     alpha_check_leaf_vector_function},
    {"alpha_check_branch_vector_function",
     KESTRUNE_DOC("alpha_check_branch_vector_function(function, children)",
                  "Alpha check for a branch vector function (depth > 0, vector output)."),
     sig("alpha_check_branch_vector_function", kFunctionChildren, 2),
     alpha_check_branch_vector_function},
    {"agent_completion_chunk_merged",
     KESTRUNE_DOC("agent_completion_chunk_merged(a, b)",
                  "Merges two AgentCompletionChunks via push and returns the merged result."),
     sig("agent_completion_chunk_merged", kAB, 2), agent_completion_chunk_merged},
    {"vector_completion_chunk_merged",
     KESTRUNE_DOC("vector_completion_chunk_merged(a, b)",
                  "Merges two VectorCompletionChunks via push and returns the merged result."),
     sig("vector_completion_chunk_merged", kAB, 2), vector_completion_chunk_merged},
    {"function_execution_chunk_merged",
     KESTRUNE_DOC("function_execution_chunk_merged(a, b)",
                  "Merges two FunctionExecutionChunks via push and returns the merged result."),
     sig("function_execution_chunk_merged", kAB, 2), pending<17>},
    {"function_profile_computation_chunk_merged",
     KESTRUNE_DOC("function_profile_computation_chunk_merged(a, b)",
                  "Merges two FunctionProfileComputationChunks via push and returns the merged result."),
     sig("function_profile_computation_chunk_merged", kAB, 2), pending<18>},
    {"agent_completion_chunk_normalized",
     KESTRUNE_DOC("agent_completion_chunk_normalized(a)",
                  "Normalizes an AgentCompletionChunk by round-tripping through serde."),
     sig("agent_completion_chunk_normalized", kA, 1), agent_completion_chunk_normalized},
    {"vector_completion_chunk_normalized",
     KESTRUNE_DOC("vector_completion_chunk_normalized(a)",
                  "Normalizes a VectorCompletionChunk by round-tripping through serde."),
     sig("vector_completion_chunk_normalized", kA, 1), vector_completion_chunk_normalized},
    {"function_execution_chunk_normalized",
     KESTRUNE_DOC("function_execution_chunk_normalized(a)",
                  "Normalizes a FunctionExecutionChunk by round-tripping through serde."),
     sig("function_execution_chunk_normalized", kA, 1), pending<21>},
    {"function_profile_computation_chunk_normalized",
     KESTRUNE_DOC("function_profile_computation_chunk_normalized(a)",
                  "Normalizes a FunctionProfileComputationChunk by round-tripping through serde."),
     sig("function_profile_computation_chunk_normalized", kA, 1), pending<22>},
    {"agent_completion_chunk_to_unary",
     KESTRUNE_DOC("agent_completion_chunk_to_unary(a)",
                  "Converts an accumulated AgentCompletionChunk to an AgentCompletion (unary)."),
     sig("agent_completion_chunk_to_unary", kA, 1), agent_completion_chunk_to_unary},
    {"vector_completion_chunk_to_unary",
     KESTRUNE_DOC("vector_completion_chunk_to_unary(a)",
                  "Converts an accumulated VectorCompletionChunk to a VectorCompletion (unary)."),
     sig("vector_completion_chunk_to_unary", kA, 1), vector_completion_chunk_to_unary},
    {"function_execution_chunk_to_unary",
     KESTRUNE_DOC("function_execution_chunk_to_unary(a)",
                  "Converts an accumulated FunctionExecutionChunk to a FunctionExecution (unary)."),
     sig("function_execution_chunk_to_unary", kA, 1), pending<25>},
    {"function_profile_computation_chunk_to_unary",
     KESTRUNE_DOC("function_profile_computation_chunk_to_unary(a)",
                  "Converts an accumulated FunctionProfileComputationChunk to a "
                  "FunctionProfileComputation (unary)."),
     sig("function_profile_computation_chunk_to_unary", kA, 1), pending<26>},
    {"normalize_agent_completion_for_tests",
     KESTRUNE_DOC("normalize_agent_completion_for_tests(a)",
                  "Normalizes an AgentCompletion for test snapshot stability."),
     sig("normalize_agent_completion_for_tests", kA, 1), normalize_agent_completion_for_tests},
    {"normalize_vector_completion_for_tests",
     KESTRUNE_DOC("normalize_vector_completion_for_tests(a)",
                  "Normalizes a VectorCompletion for test snapshot stability."),
     sig("normalize_vector_completion_for_tests", kA, 1), normalize_vector_completion_for_tests},
    {"normalize_function_execution_for_tests",
     KESTRUNE_DOC("normalize_function_execution_for_tests(a)",
                  "Normalizes a FunctionExecution for test snapshot stability."),
     sig("normalize_function_execution_for_tests", kA, 1), pending<29>},
    {"normalize_function_profile_computation_for_tests",
     KESTRUNE_DOC("normalize_function_profile_computation_for_tests(a)",
                  "Normalizes a FunctionProfileComputation for test snapshot stability."),
     sig("normalize_function_profile_computation_for_tests", kA, 1), pending<30>},
    {"generate_agent_completion_chunk",
     KESTRUNE_DOC("generate_agent_completion_chunk(seed=None)",
                  "Generates a random AgentCompletionChunk. Optional seed for reproducibility."),
     sig("generate_agent_completion_chunk", kSeed, 0), generate_agent_completion_chunk},
    {"generate_vector_completion_chunk",
     KESTRUNE_DOC("generate_vector_completion_chunk(seed=None)",
                  "Generates a random VectorCompletionChunk. Optional seed for reproducibility."),
     sig("generate_vector_completion_chunk", kSeed, 0), generate_vector_completion_chunk},
    {"generate_function_execution_chunk",
     KESTRUNE_DOC("generate_function_execution_chunk(seed=None)",
                  "Generates a random FunctionExecutionChunk. Optional seed for reproducibility."),
     sig("generate_function_execution_chunk", kSeed, 0), pending<33>},
    {"generate_function_profile_computation_chunk",
     KESTRUNE_DOC("generate_function_profile_computation_chunk(seed=None)",
                  "Generates a random FunctionProfileComputationChunk. Optional seed for reproducibility."),
     sig("generate_function_profile_computation_chunk", kSeed, 0), pending<34>},
}};

template <size_t I>
PyObject* pending(PyObject* const* slots) {
  const Function& f = kFunctions[I];
  if (f.sig.params == kSeed) {
    std::optional<uint64_t> seed;
    if (!read_seed(slots[0], seed)) return nullptr;
  }
  return raise_not_implemented(f.name);
}

template <size_t I>
PyObject* trampoline(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const Function& f = kFunctions[I];
  StateScope scope(module);
  PyObject* slots[2];
  if (!parse_args(f.sig, args, nargs, kwnames, slots)) return nullptr;
  return guarded([&] { return f.body(slots); });
}

// Fast call with keywords. No static bit: with it the interpreter would pass no
// `self`, and the function needs its module (for the module's state, and as its
// `__self__`).
constexpr int kFlags = METH_FASTCALL | METH_KEYWORDS;

template <size_t... I>
std::array<PyMethodDef, sizeof...(I)> make_defs(std::index_sequence<I...>) {
  return {{{kFunctions[I].name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(trampoline<I>)),
            kFlags, kFunctions[I].doc}...}};
}

std::array<PyMethodDef, 35> kDefs = make_defs(std::make_index_sequence<35>{});

int add_function(PyObject* module, PyObject* modname, PyMethodDef* def) {
  Owned function = Owned::steal(PyCFunction_NewEx(def, module, modname));
  if (function.empty()) return -1;
  Owned name = Owned::steal(PyObject_GetAttrString(function.get(), "__name__"));
  if (name.empty()) return -1;
  if (!PyUnicode_Check(name.get())) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of 'str'", qualname_of(name.get()).c_str());
    return -1;
  }
  static const NameId all_id = name_id("__all__");
  PyObject* all_name = py::name(all_id);
  if (!all_name) return -1;
  Owned all = Owned::steal(PyObject_GetAttr(module, all_name));
  if (all.empty()) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
    PyErr_Clear();
    all = Owned::steal(PyList_New(0));
    if (all.empty() || PyObject_SetAttr(module, all_name, all.get()) != 0) return -1;
  } else if (!PyList_Check(all.get())) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of 'list'", qualname_of(all.get()).c_str());
    return -1;
  }
  if (PyList_Append(all.get(), name.get()) != 0) {
    raise_internal_failure("could not append to __all__");
    return -1;
  }
  return PyObject_SetAttr(module, name.get(), function.get());
}

int exec_module(PyObject* module) {
  if (!module) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    return -1;
  }
  if (!PyModule_Check(module)) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of 'module'", qualname_of(module).c_str());
    return -1;
  }
  if (module_state_init(module) != 0) return -1;
  StateScope scope(module);
  Owned modname = Owned::steal(PyObject_GetAttrString(module, "__name__"));
  if (modname.empty()) return -1;
  for (PyMethodDef& def : kDefs) {
    if (add_function(module, modname.get(), &def) != 0) return -1;
  }
  return 0;
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

// The cached interpreter objects live in module state, one set per interpreter.
PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "_native",           "",
    kModuleStateSize,      nullptr,             kSlots,
    module_state_traverse, module_state_clear,  module_state_free,
};

}  // namespace
}  // namespace kestrune::py

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__native() {
  return PyModuleDef_Init(&kestrune::py::kModule);
}
