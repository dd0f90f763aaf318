// Runs every case of the JMESPath compliance suite: a "result" case must give
// that value (numbers compared by value), an "error" case must fail with an
// error of the named kind, at compile or at search time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "jmespath/json.h"
#include "jmespath/runtime.h"

namespace jmespath {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool matches_kind(const Error& error, const std::string& kind) {
  if (kind == "syntax") return !error.is_runtime();
  if (!error.is_runtime()) return false;
  if (kind == "invalid-type") return error.code() == ErrorCode::InvalidType;
  if (kind == "invalid-arity") return error.code() == ErrorCode::InvalidArity;
  if (kind == "invalid-value") return error.code() == ErrorCode::InvalidValue;
  if (kind == "unknown-function") return error.code() == ErrorCode::UnknownFunction;
  return false;
}

// Returns an empty string when the case passes, else what went wrong.
std::string run_case(const Runtime& runtime, const Value& given, const Value& test) {
  const std::string& text = test.as_object().find("expression")->as_string();
  const Value* result = test.as_object().find("result");
  const Value* error = test.as_object().find("error");
  try {
    Value got = runtime.compile(text).search(given);
    if (error) return "expected error " + error->as_string() + ", got " + to_json(got);
    if (result && !equal(got, *result))
      return "expected " + to_json(*result) + ", got " + to_json(got);
  } catch (const Error& e) {
    if (!error) return std::string("unexpected error: ") + e.what();
    if (!matches_kind(e, error->as_string())) {
      return "expected error " + error->as_string() + ", got " + e.what();
    }
  }
  return {};
}

TEST(Compliance, EveryCaseOfTheSuitePasses) {
  Runtime runtime;
  runtime.register_standard_functions();
  size_t files = 0;
  size_t checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(JMESPATH_COMPLIANCE_DIR)) {
    if (entry.path().extension() != ".json") continue;
    ++files;
    Value suites = parse_json(read_file(entry.path()));
    for (const Value& suite : suites.as_array()) {
      const Value& given = *suite.as_object().find("given");
      for (const Value& test : suite.as_object().find("cases")->as_array()) {
        std::string failure = run_case(runtime, given, test);
        EXPECT_EQ(failure, "") << entry.path().filename() << ": "
                               << test.as_object().find("expression")->as_string();
        ++checked;
      }
    }
  }
  EXPECT_GT(files, 0u) << "suite not found at " << JMESPATH_COMPLIANCE_DIR;
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace jmespath
