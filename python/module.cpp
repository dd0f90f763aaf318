// The extension module kestrune_sdk._native: multi-phase initialisation whose
// execution step adds the functions of one list, in its order, with `__all__`.
#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "frame.h"
#include "functions.h"

namespace kestrune::py {
namespace {

// Parameter name lists shared by the table's entries. A Params keeps a pointer to one of these, so
// each must have static storage.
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

// A function's parameters: those after the first `required` default to None.
struct Params {
  // Points at one of the static name arrays above; it is never copied.
  const char* const* names;
  int count;
  // Takes the count from the array's length and converts implicitly, so a table entry can write
  // kAgent directly. For example, kSwarm gives count 2.
  template <size_t N>
  constexpr Params(const char* const (&list)[N]) : names(list), count(static_cast<int>(N)) {}
};

// One entry per module function, in the module's order: its name, parameters,
// description and body. Everything else (the count, the text signatures, the
// argument slots) is derived from this list.
struct Function {
  const char* name;
  Params params;
  // How many leading parameters have no default. The text signature marks every later one "=None",
  // and it is passed to parse_args through the Signature.
  int required;
  const char* description;
  // Called with the parsed argument slots; the Outcome it returns decides the Python result.
  Body body;
};

// The order here fixes the order of kDefs, so it is also the order of the module's attributes and
// of `__all__`. An entry's index is the template argument of its trampoline and doc text.
constexpr Function kFunctions[] = {
    {"validate_agent", kAgent, 1,
     "Validates an Agent configuration and computes its content-addressed ID.\n\n"
     "Returns the validated Agent as a Python dict with its computed `id` field.",
     validate_agent},
    {"validate_swarm", kSwarm, 1,
     "Validates an Swarm configuration and computes its content-addressed ID.\n\n"
     "Returns the validated Swarm as a Python dict with its computed `id` field.",
     validate_swarm},
    {"prompt_id", kPrompt, 1,
     "Computes a content-addressed ID for chat messages.\n\n"
     "Returns a base62-encoded hash string uniquely identifying the prompt content.",
     prompt_id},
    {"vector_response_id", kResponse, 1,
     "Computes a content-addressed ID for a vector completion response option.\n\n"
     "Returns a base62-encoded hash string uniquely identifying the response content.",
     vector_response_id},
    {"validate_function_input", kFunctionInput, 2,
     "Validates function input against its schema.\n\n"
     "Returns True if valid, False if invalid, None for inline functions.",
     validate_function_input},
    {"compile_function_tasks", kFunctionInput, 2,
     "Compiles a Function's task expressions for a given input.",
     compile_function_tasks},
    {"compile_function_output_length", kFunctionInput, 2,
     "Computes the expected output length for a vector Function.\n\n"
     "Returns the expected output length, or None for scalar/inline functions.",
     compile_function_output_length},
    {"compile_function_input_split", kFunctionInput, 2,
     "Compiles the `input_split` expression to split input into sub-inputs.\n\n"
     "Returns a list of split inputs, or None for scalar functions.",
     compile_function_input_split},
    {"compile_function_input_merge", kFunctionInput, 2,
     "Compiles the `input_merge` expression to merge sub-inputs back into one.\n\n"
     "Returns the merged input, or None for scalar functions.",
     compile_function_input_merge},
    {"check_vector_fields", kFields, 1,
     "Validates vector function fields (output_length, input_split, input_merge).",
     check_vector_fields},
    {"check_scalar_fields", kFields, 1,
     "Validates scalar function fields (input_schema only).",
     check_scalar_fields},
    {"alpha_check_leaf_scalar_function", kFunction, 1,
     "Alpha check for a leaf scalar function (depth 0, scalar output).",
     alpha_check_leaf_scalar_function},
    {"alpha_check_branch_scalar_function", kFunctionChildren, 2,
     "Alpha check for a branch scalar function (depth > 0, scalar output).",
     alpha_check_branch_scalar_function},
    {"alpha_check_leaf_vector_function", kFunction, 1,
     "Alpha check for a leaf vector function (depth 0, vector output).",
     alpha_check_leaf_vector_function},
    {"alpha_check_branch_vector_function", kFunctionChildren, 2,
     "Alpha check for a branch vector function (depth > 0, vector output).",
     alpha_check_branch_vector_function},
    {"agent_completion_chunk_merged", kAB, 2,
     "Merges two AgentCompletionChunks via push and returns the merged result.",
     agent_completion_chunk_merged},
    {"vector_completion_chunk_merged", kAB, 2,
     "Merges two VectorCompletionChunks via push and returns the merged result.",
     vector_completion_chunk_merged},
    {"function_execution_chunk_merged", kAB, 2,
     "Merges two FunctionExecutionChunks via push and returns the merged result.",
     function_execution_chunk_merged},
    {"function_profile_computation_chunk_merged", kAB, 2,
     "Merges two FunctionProfileComputationChunks via push and returns the merged result.",
     function_profile_computation_chunk_merged},
    {"agent_completion_chunk_normalized", kA, 1,
     "Normalizes an AgentCompletionChunk by round-tripping through serde.",
     agent_completion_chunk_normalized},
    {"vector_completion_chunk_normalized", kA, 1,
     "Normalizes a VectorCompletionChunk by round-tripping through serde.",
     vector_completion_chunk_normalized},
    {"function_execution_chunk_normalized", kA, 1,
     "Normalizes a FunctionExecutionChunk by round-tripping through serde.",
     function_execution_chunk_normalized},
    {"function_profile_computation_chunk_normalized", kA, 1,
     "Normalizes a FunctionProfileComputationChunk by round-tripping through serde.",
     function_profile_computation_chunk_normalized},
    {"agent_completion_chunk_to_unary", kA, 1,
     "Converts an accumulated AgentCompletionChunk to an AgentCompletion (unary).",
     agent_completion_chunk_to_unary},
    {"vector_completion_chunk_to_unary", kA, 1,
     "Converts an accumulated VectorCompletionChunk to a VectorCompletion (unary).",
     vector_completion_chunk_to_unary},
    {"function_execution_chunk_to_unary", kA, 1,
     "Converts an accumulated FunctionExecutionChunk to a FunctionExecution (unary).",
     function_execution_chunk_to_unary},
    {"function_profile_computation_chunk_to_unary", kA, 1,
     "Converts an accumulated FunctionProfileComputationChunk to a "
     "FunctionProfileComputation (unary).",
     function_profile_computation_chunk_to_unary},
    {"normalize_agent_completion_for_tests", kA, 1,
     "Normalizes an AgentCompletion for test snapshot stability.",
     normalize_agent_completion_for_tests},
    {"normalize_vector_completion_for_tests", kA, 1,
     "Normalizes a VectorCompletion for test snapshot stability.",
     normalize_vector_completion_for_tests},
    {"normalize_function_execution_for_tests", kA, 1,
     "Normalizes a FunctionExecution for test snapshot stability.",
     normalize_function_execution_for_tests},
    {"normalize_function_profile_computation_for_tests", kA, 1,
     "Normalizes a FunctionProfileComputation for test snapshot stability.",
     normalize_function_profile_computation_for_tests},
    {"generate_agent_completion_chunk", kSeed, 0,
     "Generates a random AgentCompletionChunk. Optional seed for reproducibility.",
     generate_agent_completion_chunk},
    {"generate_vector_completion_chunk", kSeed, 0,
     "Generates a random VectorCompletionChunk. Optional seed for reproducibility.",
     generate_vector_completion_chunk},
    {"generate_function_execution_chunk", kSeed, 0,
     "Generates a random FunctionExecutionChunk. Optional seed for reproducibility.",
     generate_function_execution_chunk},
    {"generate_function_profile_computation_chunk", kSeed, 0,
     "Generates a random FunctionProfileComputationChunk. Optional seed for reproducibility.",
     generate_function_profile_computation_chunk},
};

// Checked at compile time for every entry. For example, kSeed with required 0 passes (0 ≤ 0 ≤ 1),
// while kA with required 2 would stop the build.
constexpr bool well_formed(const Function& f) { return f.required >= 0 && f.required <= f.params.count; }
static_assert(std::all_of(std::begin(kFunctions), std::end(kFunctions), well_formed),
              "a function requires more parameters than it has");

// The most arguments any function takes: the size of the argument slots.
constexpr int kMaxArity =
    std::max_element(std::begin(kFunctions), std::end(kFunctions), [](const Function& a, const Function& b) {
      // Compares parameter counts only; with this table the largest is 2, from the two-parameter
      // lists.
      return a.params.count < b.params.count;
    })->params.count;

// "name(a, b=None)\n--\n\n" then the description: Python reads the text signature
// from that first line. Writes nothing with a null `out`; gives the length.
constexpr size_t write_doc(const Function& f, char* out) {
  // n counts characters even when nothing is written. The same walk therefore measures the text
  // first and then fills a buffer of exactly that size.
  size_t n = 0;
  auto put = [&](std::string_view text) {
    for (char c : text) {
      if (out) out[n] = c;
      ++n;
    }
  };
  put(f.name);
  put("(");
  for (int i = 0; i < f.params.count; ++i) {
    if (i > 0) put(", ");
    put(f.params.names[i]);
    // Parameters from index `required` on get a default. For example,
    // generate_agent_completion_chunk with required 0 gives
    // "generate_agent_completion_chunk(seed=None)", and compile_function_tasks gives
    // "compile_function_tasks(function, input)".
    if (i >= f.required) put("=None");
  }
  // The "--" line followed by a blank line is what lets the interpreter split the signature off as
  // `__text_signature__`; without it, the whole text would read as plain docs.
  put(")\n--\n\n");
  put(f.description);
  return n;
}

template <size_t I>
constexpr auto kDoc = [] {
  // The first call only measures. The +1 and the zero-initialising `{}` leave a terminating NUL
  // after the text, which m_doc needs as a C string.
  std::array<char, write_doc(kFunctions[I], nullptr) + 1> text{};
  // Fills the array in a second pass, still at compile time. Since kDoc is a variable template,
  // each text has static storage and its data() pointer stays valid for PyMethodDef.
  write_doc(kFunctions[I], text.data());
  return text;
}();

template <size_t I>
PyObject* trampoline(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // Bound at compile time to this index's entry, so each trampoline is a distinct function with
  // its own name and parameters baked in.
  constexpr const Function& f = kFunctions[I];
  // Static, so the Signature is built once per function, not per call.
  static constexpr Signature sig{f.name, f.params.names, f.params.count, f.required};
  // Opened before parse_args and the body, because anything that reads state() (cached names, the
  // abc types) needs this module's state current. It is restored when the call returns.
  StateScope scope(module);
  // kMaxArity slots fit every function's parameters. parse_args fills the first sig.count of them.
  PyObject* slots[kMaxArity];
  // On a parse failure, null goes straight back to the interpreter and the body is not called.
  if (!parse_args(sig, args, nargs, kwnames, slots)) return nullptr;
  // The body's Outcome is handed to run, from frame.h, which gives the value returned to the
  // interpreter.
  return run([&] { return f.body(slots); });
}

// Fast call with keywords. No static bit: with it the interpreter would pass no
// `self`, and the function needs its module (for the module's state, and as its
// `__self__`).
constexpr int kFlags = METH_FASTCALL | METH_KEYWORDS;

template <size_t... I>
std::array<PyMethodDef, sizeof...(I)> make_defs(std::index_sequence<I...>) {
  // Each trampoline has the fastcall-with-keywords signature, not PyCFunction's. The cast through
  // void (*)() converts between the two pointer types, and kFlags tells the interpreter how to
  // call it.
  return {{{kFunctions[I].name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(trampoline<I>)),
            kFlags, kDoc<I>.data()}...}};
}

// Kept mutable and at namespace scope: PyCFunction_NewEx takes a non-const PyMethodDef*, and the
// definitions must outlive every function object made from them, in every interpreter.
std::array<PyMethodDef, std::size(kFunctions)> kDefs = make_defs(std::make_index_sequence<std::size(kFunctions)>{});

int add_function(PyObject* module, PyObject* modname, PyMethodDef* def) {
  // The module becomes the function's `self`, so the trampoline receives it, and modname becomes
  // its `__module__`.
  Owned function = Owned::steal(PyCFunction_NewEx(def, module, modname));
  if (function.empty()) return -1;
  // The name is read back from the function object rather than taken from def, and it must be a
  // str before it goes into `__all__` and is used as an attribute name.
  Owned name = Owned::steal(PyObject_GetAttrString(function.get(), "__name__"));
  if (name.empty()) return -1;
  if (!PyUnicode_Check(name.get())) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of 'str'", qualname_of(name.get()).c_str());
    return -1;
  }
  // The id is registered once per process. The interned str itself comes from this interpreter's
  // state, which exec_module's scope has made current.
  static const NameId all_id = name_id("__all__");
  PyObject* all_name = py::name(all_id);
  if (!all_name) return -1;
  Owned all = Owned::steal(PyObject_GetAttr(module, all_name));
  // A missing `__all__` is the expected case for the first function: only AttributeError is
  // cleared, and a new empty list is set on the module. Any other error is returned as -1.
  if (all.empty()) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
    PyErr_Clear();
    all = Owned::steal(PyList_New(0));
    if (all.empty() || PyObject_SetAttr(module, all_name, all.get()) != 0) return -1;
  } else if (!PyList_Check(all.get())) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of 'list'", qualname_of(all.get()).c_str());
    return -1;
  }
  // The failed append's own error is replaced by an internal failure.
  if (PyList_Append(all.get(), name.get()) != 0) {
    raise_internal_failure("could not append to __all__");
    return -1;
  }
  // The name is already in `__all__` before the attribute is set; the result of PyObject_SetAttr,
  // 0 or -1, is returned as is.
  return PyObject_SetAttr(module, name.get(), function.get());
}

int exec_module(PyObject* module) {
  // A null module gets SystemError when no exception is set yet, so that -1 is never returned
  // without one.
  if (!module) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    return -1;
  }
  if (!PyModule_Check(module)) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of 'module'", qualname_of(module).c_str());
    return -1;
  }
  // The state must exist before the scope opens, because StateScope reads the pointer that
  // module_state_init stores.
  if (module_state_init(module) != 0) return -1;
  StateScope scope(module);
  Owned modname = Owned::steal(PyObject_GetAttrString(module, "__name__"));
  if (modname.empty()) return -1;
  // Stops at the first failure; functions added before it stay on the module.
  for (PyMethodDef& def : kDefs) {
    if (add_function(module, modname.get(), &def) != 0) return -1;
  }
  return 0;
}

// The execution slot makes this multi-phase initialisation: the interpreter creates the module
// from kModule and then calls exec_module. The zero entry ends the array.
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

// The loader finds the entry point by the name PyInit_ plus the module name "_native", so the
// symbol needs C linkage and default visibility. PyModuleDef_Init only returns the definition, and
// the execution step runs later.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit__native() {
  return PyModuleDef_Init(&kestrune::py::kModule);
}
