// Laboratories: reading (the env pair's exact texts), the canonical form (pairs
// and laboratories sorted, "/" and empty env dropped) and the rules.
#include "agent/laboratory.h"

#include <gtest/gtest.h>

#include "serde/json_parse.h"

namespace kestrune::agent::laboratory {
namespace {

// An inline image shared by the cases. lab() opens a laboratory with it and leaves the caller to
// add fields and close the object, so lab("}") is the bare laboratory.
constexpr std::string_view kImage = R"({"containerfile":"FROM x"})";

std::string lab(std::string_view rest) {
  return "{\"image\":" + std::string(kImage) + std::string(rest);
}

// The list as read and prepared (then " | " and the first failing rule), or the reading error.
std::string resolve(std::string_view json) {
  auto v = serde::parse_json(json);
  Laboratories labs;
  serde::ReadState st;
  // Reading errors are compared by their exact text.
  if (!v || !serde::read_value(*v, labs, st)) return st.error;
  auto out = laboratories::prepare(std::move(labs));
  // An empty list prepares to nothing, shown as absent.
  if (!out) return "absent";
  std::string text = serde::to_json(*out);
  // Validation runs on the prepared list, since the duplicate check needs it sorted.
  if (auto e = laboratories::validate(*out)) text += " | " + *e;
  return text;
}

// A null env or cwd reads as absent. The positional form takes the image alone or all three
// fields. env must be a list of two-string arrays, and a registry image with only a registry
// matches no image kind.
TEST(Laboratory, Reading) {
  struct Case {
    std::string json, expected;
  } cases[] = {
      {"[" + lab(R"(,"env":null,"cwd":null}])"), "[" + lab("}]")},
      {"[[" + std::string(kImage) + "]]", "[" + lab("}]")},
      {"[[" + std::string(kImage) + R"(,null,"/work"]])", "[" + lab(R"(,"cwd":"/work"}])")},
      {"[[]]", "invalid length 0, expected struct Laboratory with 3 elements"},
      {"[" + lab(R"(,"env":{"A":"1"}}])"), "invalid type: map, expected a sequence"},
      {"[" + lab(R"(,"env":[["A"]]}])"), "invalid length 1, expected an array of length 2"},
      {"[" + lab(R"(,"env":[[]]}])"), "invalid length 0, expected an array of length 2"},
      {"[" + lab(R"(,"env":[["A","1","x"]]}])"),
       "invalid length 3, expected 2 elements in sequence"},
      {"[" + lab(R"(,"env":[{"A":"1"}]}])"), "invalid type: map, expected an array of length 2"},
      {"[" + lab(R"(,"env":[["A",1]]}])"), "invalid type: integer `1`, expected a string"},
      {R"([{"cwd":"/"}])", "missing field `image`"},
      {R"([{"image":{"registry":"r"}}])",
       "data did not match any variant of untagged enum LaboratoryImage"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve(c.json), c.expected) << c.json;
}

// A cwd of "/" is dropped, and pairs are sorted with duplicates kept. An empty env is dropped. A
// cwd of "/" and an absent cwd become equal, so they are duplicates. A blank containerfile is
// reported ahead of the duplicate pair that is also present.
TEST(Laboratory, CanonicalFormAndRules) {
  struct Case {
    std::string json, expected;
  } cases[] = {
      {"[]", "absent"},
      {"[" + lab(R"(,"env":[["B","1"],["A","2"],["A","1"],["A","1"]],"cwd":"/"}])"),
       "[" + lab(R"(,"env":[["A","1"],["A","1"],["A","2"],["B","1"]]}])")},
      {"[" + lab(R"(,"env":[]}])"), "[" + lab("}]")},
      // Registry images after inline ones; by registry, name, then a tag before a digest.
      {R"([{"image":{"registry":"r.io","name":"n","digest":"sha256:)" + std::string(64, 'a') +
           R"("}},)"
           R"({"image":{"registry":"r.io","name":"n","tag":"z"}},)" +
           lab(R"(,"cwd":"/w"},)") + lab("}]"),
       "[" + lab("},") + lab(R"(,"cwd":"/w"},)") +
           R"({"image":{"registry":"r.io","name":"n","tag":"z"}},)" +
           R"({"image":{"registry":"r.io","name":"n","digest":"sha256:)" + std::string(64, 'a') +
           R"("}}])"},
      // env absent before present; pair by pair; a prefix first.
      {"[" + lab(R"(,"env":[["A","2"]]},)") + lab(R"(,"env":[["A","1"],["B","1"]]},)") +
           lab(R"(,"env":[["A","1"]]},)") + lab("}]"),
       "[" + lab("},") + lab(R"(,"env":[["A","1"]]},)") + lab(R"(,"env":[["A","1"],["B","1"]]},)") +
           lab(R"(,"env":[["A","2"]]}])")},
      {"[" + lab(R"(,"cwd":"/"},)") + lab("}]"),
       "[" + lab("},") + lab("}]") + " | `laboratories` contains duplicate entries"},
      {"[" + lab("},") + lab(R"(},{"image":{"containerfile":" "}}])"),
       R"([{"image":{"containerfile":" "}},)" + lab("},") + lab("}]") +
           " | `laboratories` image: containerfile must not be empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve(c.json), c.expected) << c.json;
}

}  // namespace
}  // namespace kestrune::agent::laboratory
