// A test-only extension module: records that exercise every form of the conversion
// layer, each exposed as a function that reads its argument and writes it back.
// `json_<name>` returns the compact JSON text instead.
#include "agent/agent_forms.h"
#include "agent/claude_agent_sdk/agent.h"
#include "agent/codex_sdk/agent.h"
#include "agent/completions/response/unary/agent_completion.h"
#include "agent/mock/agent.h"
#include "agent/openrouter/agent.h"
#include "agent/script/agent.h"
#include "convert.h"
#include "error.h"
#include "frame.h"
#include "functions/expression/input_schema.h"
#include "functions/expression/input_value.h"
#include "functions/expression/expression.h"
#include "functions/expression/params.h"
#include "laboratories.h"
#include "remote.h"
#include "serde/test_records.h"
#include "vector/completions/response/vote.h"

namespace kestrune::py {
namespace {

using serde::field;
using serde::kDefault;
using serde::kFlatten;
using serde::kWriteNull;

using serde::testing::Content;
using serde::testing::Image;
using serde::testing::Inner;
using serde::testing::Mode;
using serde::testing::Outer;
using serde::testing::Part;
using serde::testing::Text;

struct Top {
  std::string text;
  bool flag = false;
  uint64_t count = 0;
  uint16_t code = 0;
  std::vector<int64_t> signed_ints;
  double ratio = 0;
  std::optional<std::string> maybe;
  std::optional<Content> content;
  std::optional<Mode> mode;
  std::optional<serde::Value> extra;
  std::optional<serde::IndexMap<uint64_t>> names;
  static constexpr std::string_view kName = "Top";
  static constexpr auto fields() {
    return std::tuple(field<&Top::text>("text"), field<&Top::flag>("flag", kDefault),
                      field<&Top::count>("count", kDefault), field<&Top::code>("code", kDefault),
                      field<&Top::signed_ints>("signed_ints", kDefault), field<&Top::ratio>("ratio", kDefault),
                      field<&Top::maybe>("maybe"), field<&Top::content>("content"), field<&Top::mode>("mode"),
                      field<&Top::extra>("extra"), field<&Top::names>("names"));
  }
};

struct Numbers {
  kdecimal::Decimal one;
  std::optional<std::vector<kdecimal::Decimal>> list;
  std::optional<std::vector<std::vector<kdecimal::Decimal>>> lists;
  static constexpr std::string_view kName = "Numbers";
  static constexpr auto fields() {
    return std::tuple(field<&Numbers::one>("one"), field<&Numbers::list>("list"),
                      field<&Numbers::lists>("lists"));
  }
};

struct Empty {
  static constexpr std::string_view kName = "Empty";
  static constexpr auto fields() { return std::tuple(); }
};

// A flattened member makes the whole record buffered, so its fields are read by
// the tree's rules.
struct Buffered {
  std::optional<Part> part;
  std::optional<std::vector<std::vector<kdecimal::Decimal>>> lists;
  Empty rest;
  static constexpr std::string_view kName = "Buffered";
  static constexpr auto fields() {
    return std::tuple(field<&Buffered::part>("part"), field<&Buffered::lists>("lists"),
                      field<&Buffered::rest>("rest", kFlatten));
  }
};

// A record with a rule across its fields, as the first variant a union tries.
struct RegistryFirst {
  std::variant<laboratories::RegistryLaboratoryImage, std::string> value;
  static constexpr auto union_info() { return serde::untagged<2>("RegistryFirst", {"Registry", "Text"}); }
};

// An agent completion chunk flattened beside a key of the holder's own, as the
// per-agent completions of vector completions hold one.
struct WithChunk {
  uint64_t index = 0;
  agent::completions::response::streaming::AgentCompletionChunk chunk;
  static constexpr std::string_view kName = "WithChunk";
  static constexpr auto fields() {
    return std::tuple(field<&WithChunk::index>("index"), field<&WithChunk::chunk>("chunk", kFlatten));
  }
};

// A unary agent completion flattened into a holder with an `error` of its own,
// as the reasoning summaries of function executions hold one.
struct WithCompletion {
  agent::completions::response::unary::AgentCompletion completion;
  std::optional<error::ResponseError> error;
  static constexpr std::string_view kName = "WithCompletion";
  static constexpr auto fields() {
    return std::tuple(field<&WithCompletion::completion>("completion", kFlatten),
                      field<&WithCompletion::error>("error"));
  }
};

template <class T, bool Json>
PyObject* round_trip(PyObject* module, PyObject* arg) {
  StateScope scope(module);
  return run([&]() -> Outcome {
    T record{};
    ReadState st;
    if (!py_read(arg, record, st)) return read_failure(st);
    if constexpr (Json) {
      std::string text = serde::to_json(record);
      return Outcome::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    } else {
      return Outcome::steal(py_write(record));
    }
  });
}

// An input value read only by the general reading, which the one pass must match.
PyObject* general_input_value(PyObject* module, PyObject* arg) {
  StateScope scope(module);
  return run([&]() -> Outcome {
    functions::expression::InputValue value;
    ReadState st;
    if (!py_read_input_value_general(arg, value, st)) return read_failure(st);
    return Outcome::steal(py_write(value));
  });
}

// Agent kinds and their attachments as the agent unions hand them over: the
// argument buffered first, then read by the tree's rules.
template <class T>
PyObject* buffered_round_trip(PyObject* module, PyObject* arg) {
  StateScope scope(module);
  return run([&]() -> Outcome {
    serde::Value tree;
    T record{};
    ReadState st;
    if (!buffer(arg, tree, st) || !serde::read_value(tree, record, st)) return read_failure(st);
    return Outcome::steal(py_write(record));
  });
}

// A kind's definition resolved the way validate_agent resolves it.
template <class Base, class Agent>
PyObject* resolve_kind(PyObject* module, PyObject* arg) {
  StateScope scope(module);
  return run([&]() -> Outcome {
    serde::Value tree;
    Base base{};
    ReadState st;
    if (!buffer(arg, tree, st) || !serde::read_value(tree, base, st)) return read_failure(st);
    base.prepare();
    if (auto error = base.validate()) return Outcome::error(std::move(*error));
    return Outcome::steal(py_write(Agent::make(std::move(base))));
  });
}

// (schema, value) -> whether the value matches the schema.
PyObject* validate_input(PyObject* module, PyObject* args) {
  StateScope scope(module);
  return run([&]() -> Outcome {
    PyObject *schema_obj, *value_obj;
    if (!PyArg_UnpackTuple(args, "validate_input", 2, 2, &schema_obj, &value_obj)) return Outcome::pending();
    functions::expression::InputSchema schema;
    functions::expression::InputValue value;
    ReadState st;
    if (!py_read(schema_obj, schema, st) || !py_read(value_obj, value, st)) return read_failure(st);
    return Outcome::steal(PyBool_FromLong(schema.validate_input(value)));
  });
}

#define KIND(name, ns)                                                                             \
  {#name "_agent_base", buffered_round_trip<ns::agent::AgentBase>, METH_O, nullptr},               \
      {#name "_agent", buffered_round_trip<ns::agent::Agent>, METH_O, nullptr}, {                  \
    "resolve_" #name, resolve_kind<ns::agent::AgentBase, ns::agent::Agent>, METH_O, nullptr        \
  }

#define ROUND_TRIP(name, T)                                    \
  {#name, round_trip<T, false>, METH_O, nullptr}, {            \
    "json_" #name, round_trip<T, true>, METH_O, nullptr        \
  }

PyMethodDef kMethods[] = {
    ROUND_TRIP(top, Top),
    ROUND_TRIP(inner, Inner),
    ROUND_TRIP(outer, Outer),
    ROUND_TRIP(part, Part),
    ROUND_TRIP(content, Content),
    ROUND_TRIP(mode, Mode),
    ROUND_TRIP(value, serde::Value),
    ROUND_TRIP(parts, std::vector<Part>),
    ROUND_TRIP(numbers, Numbers),
    ROUND_TRIP(buffered, Buffered),
    ROUND_TRIP(remote_path, remote::RemotePath),
    ROUND_TRIP(optional_remote_path, std::optional<remote::RemotePath>),
    ROUND_TRIP(response_error, error::ResponseError),
    ROUND_TRIP(laboratory_image, laboratories::LaboratoryImage),
    ROUND_TRIP(registry_first, RegistryFirst),
    ROUND_TRIP(usage, agent::completions::response::Usage),
    ROUND_TRIP(agent_completion, agent::completions::response::unary::AgentCompletion),
    ROUND_TRIP(with_chunk, WithChunk),
    ROUND_TRIP(with_completion, WithCompletion),
    {"buffered_upstream_usage", buffered_round_trip<agent::completions::response::UpstreamUsage>, METH_O, nullptr},
    {"buffered_vote", buffered_round_trip<vector::completions::response::vote::Vote>, METH_O, nullptr},
    {"buffered_logprobs", buffered_round_trip<agent::completions::response::Logprobs>, METH_O, nullptr},
    ROUND_TRIP(input_value, functions::expression::InputValue),
    {"general_input_value", general_input_value, METH_O, nullptr},
    {"buffered_input_value", buffered_round_trip<functions::expression::InputValue>, METH_O, nullptr},
    ROUND_TRIP(input_schema, functions::expression::InputSchema),
    {"object_input_schema", buffered_round_trip<functions::expression::ObjectInputSchema>, METH_O, nullptr},
    {"validate_input", validate_input, METH_VARARGS, nullptr},
    ROUND_TRIP(expression, functions::expression::Expression),
    ROUND_TRIP(special, functions::expression::Special),
    {"buffered_expression", buffered_round_trip<functions::expression::Expression>, METH_O, nullptr},
    {"buffered_special", buffered_round_trip<functions::expression::Special>, METH_O, nullptr},
    ROUND_TRIP(text_field, functions::expression::WithExpression<std::string>),
    ROUND_TRIP(optional_text_field, functions::expression::WithExpression<std::optional<std::string>>),
    ROUND_TRIP(task_output, functions::expression::TaskOutputOwned),
    {"mcp_server", buffered_round_trip<agent::mcp::McpServer>, METH_O, nullptr},
    {"laboratory", buffered_round_trip<agent::laboratory::Laboratory>, METH_O, nullptr},
    {"client_kestrune_mcp", buffered_round_trip<agent::client_kestrune_mcp::ClientKestruneMcp>, METH_O, nullptr},
    KIND(openrouter, agent::openrouter),
    KIND(claude_agent_sdk, agent::claude_agent_sdk),
    KIND(codex_sdk, agent::codex_sdk),
    KIND(mock, agent::mock),
    KIND(script, agent::script),
    {nullptr, nullptr, 0, nullptr},
};

int exec_module(PyObject* module) { return module_state_init(module); }

PyModuleDef_Slot kSlots[] = {{Py_mod_exec, reinterpret_cast<void*>(exec_module)}, {0, nullptr}};

PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "_conversion_testing", "",     kModuleStateSize,
                       kMethods,              kSlots,                module_state_traverse, module_state_clear,
                       module_state_free};

}  // namespace
}  // namespace kestrune::py

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__conversion_testing() {
  return PyModuleDef_Init(&kestrune::py::kModule);
}
