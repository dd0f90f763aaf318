// A test-only extension module: records that exercise every form of the conversion
// layer, each exposed as a function that reads its argument and writes it back.
// `json_<name>` returns the compact JSON text instead. This file holds the
// module and the conversion layer's own records; the other files of this folder
// hold the kit's record families (see conversion_testing.h).
#include "conversion_testing.h"

#include "error.h"
#include "laboratories.h"
#include "remote.h"
#include "serde/test_records.h"

namespace kestrune::py::conversion_testing {
namespace {

using serde::field;
using serde::kDefault;
using serde::kFlatten;

using serde::testing::Content;
using serde::testing::Inner;
using serde::testing::Mode;
using serde::testing::Outer;
using serde::testing::Part;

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
                      field<&Top::signed_ints>("signed_ints", kDefault),
                      field<&Top::ratio>("ratio", kDefault), field<&Top::maybe>("maybe"),
                      field<&Top::content>("content"), field<&Top::mode>("mode"),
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
  static constexpr auto union_info() {
    return serde::untagged<2>("RegistryFirst", {"Registry", "Text"});
  }
};

int exec_module(PyObject* module) {
  if (module_state_init(module) != 0) return -1;
  for (PyMethodDef* table : {kCompletionMethods, kInputMethods, kAgentMethods}) {
    if (PyModule_AddFunctions(module, table) != 0) return -1;
  }
  return 0;
}

PyModuleDef_Slot kSlots[] = {{Py_mod_exec, reinterpret_cast<void*>(exec_module)}, {0, nullptr}};

PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "_conversion_testing", "",
                       kModuleStateSize,      kRecordMethods,        kSlots,
                       module_state_traverse, module_state_clear,    module_state_free};

}  // namespace

PyMethodDef kRecordMethods[] = {
    KESTRUNE_ROUND_TRIP(top, Top),
    KESTRUNE_ROUND_TRIP(inner, Inner),
    KESTRUNE_ROUND_TRIP(outer, Outer),
    KESTRUNE_ROUND_TRIP(part, Part),
    KESTRUNE_ROUND_TRIP(content, Content),
    KESTRUNE_ROUND_TRIP(mode, Mode),
    KESTRUNE_ROUND_TRIP(value, serde::Value),
    KESTRUNE_ROUND_TRIP(parts, std::vector<Part>),
    KESTRUNE_ROUND_TRIP(numbers, Numbers),
    KESTRUNE_ROUND_TRIP(buffered, Buffered),
    KESTRUNE_ROUND_TRIP(remote_path, remote::RemotePath),
    KESTRUNE_ROUND_TRIP(optional_remote_path, std::optional<remote::RemotePath>),
    KESTRUNE_ROUND_TRIP(response_error, error::ResponseError),
    KESTRUNE_ROUND_TRIP(laboratory_image, laboratories::LaboratoryImage),
    KESTRUNE_ROUND_TRIP(registry_first, RegistryFirst),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace kestrune::py::conversion_testing

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__conversion_testing() {
  return PyModuleDef_Init(&kestrune::py::conversion_testing::kModule);
}
