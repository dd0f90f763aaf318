// Runs one quality check, seeded, with the evaluation meter on, and reports
// how much of the check its expression evaluations take.
// Usage: checks_bench <check> <definition.json> <runs>
// <check> is one of scalar_fields, vector_fields, leaf_scalar, branch_scalar,
// leaf_vector, branch_vector; a branch definition file holds
// {"function": ..., "children": ...}. Prints one line:
// <runs> <check ns> <evaluations> <evaluation ns> <verdict or "ok">
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "functions/alpha_scalar/check/branch.h"
#include "functions/alpha_scalar/check/leaf.h"
#include "functions/alpha_vector/check/branch.h"
#include "functions/alpha_vector/check/leaf.h"
#include "functions/check/check_scalar_fields.h"
#include "functions/check/check_vector_fields.h"
#include "functions/expression/compile.h"
#include "serde/codec.h"
#include "serde/json_parse.h"

using namespace kestrune;
namespace fc = functions::check;
using Verdict = std::optional<std::string>;

namespace {

// Reads v into out with serde::read_value; on failure prints the reader's error and returns false,
// so make_check returns an empty function.
template <class T>
bool read(const serde::Value& v, T& out) {
  serde::ReadState st;
  if (serde::read_value(v, out, st)) return true;
  std::fprintf(stderr, "unreadable definition: %s\n", st.error.c_str());
  return false;
}

// Keeps the function definition as an unread value until the kind decides whether it is read as a
// scalar or a vector function.
struct Branch {
  serde::Value function;
  std::optional<fc::FullChildren> children;
};

// Fails when v is not a map or has no "function". An absent or null "children" leaves children
// empty and succeeds; otherwise the result of reading the children decides.
bool read_branch(const serde::Value& v, Branch& out) {
  const serde::Value* f = v.is_map() ? v.find("function") : nullptr;
  const serde::Value* c = v.is_map() ? v.find("children") : nullptr;
  if (!f) return false;
  out.function = *f;
  if (c && !c->is_null()) {
    out.children.emplace();
    return read(*c, *out.children);
  }
  return true;
}

// The check as a function of its seed, or none when the definition does not read.
std::function<Verdict(uint64_t)> make_check(const std::string& kind, const serde::Value& v) {
  if (kind == "scalar_fields") {
    auto fields = std::make_shared<fc::ScalarFieldsValidation>();
    if (!read(v, *fields)) return {};
    return [fields](uint64_t seed) { return fc::check_scalar_fields(*fields, seed); };
  }
  if (kind == "vector_fields") {
    auto fields = std::make_shared<fc::VectorFieldsValidation>();
    if (!read(v, *fields)) return {};
    return [fields](uint64_t seed) { return fc::check_vector_fields(*fields, seed); };
  }
  if (kind == "leaf_scalar") {
    auto f = std::make_shared<functions::alpha_scalar::RemoteFunction>();
    if (!read(v, *f)) return {};
    return [f](uint64_t seed) {
      return functions::alpha_scalar::check::check_alpha_leaf_scalar_function(*f, seed);
    };
  }
  if (kind == "leaf_vector") {
    auto f = std::make_shared<functions::alpha_vector::RemoteFunction>();
    if (!read(v, *f)) return {};
    return [f](uint64_t seed) {
      return functions::alpha_vector::check::check_alpha_leaf_vector_function(*f, seed);
    };
  }
  // Every kind not handled above, including an unknown one, is first read as a branch file; an
  // unknown kind still ends in the empty function below.
  auto branch = std::make_shared<Branch>();
  if (!read_branch(v, *branch)) return {};
  // children points into the shared Branch. Each branch lambda also captures branch, which keeps
  // that object, and so the pointer, alive as long as the check.
  const fc::FullChildren* children = branch->children ? &*branch->children : nullptr;
  if (kind == "branch_scalar") {
    auto f = std::make_shared<functions::alpha_scalar::RemoteFunction>();
    if (!read(branch->function, *f)) return {};
    return [f, branch, children](uint64_t seed) {
      return functions::alpha_scalar::check::check_alpha_branch_scalar_function(*f, children, seed);
    };
  }
  if (kind == "branch_vector") {
    auto f = std::make_shared<functions::alpha_vector::RemoteFunction>();
    if (!read(branch->function, *f)) return {};
    return [f, branch, children](uint64_t seed) {
      return functions::alpha_vector::check::check_alpha_branch_vector_function(*f, children, seed);
    };
  }
  // Either branch kind returns above, so only an unknown kind reaches this line; main reports it
  // as unreadable.
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: checks_bench <check> <definition.json> <runs>\n");
    return 2;
  }
  std::ifstream in(argv[2]);
  std::stringstream text;
  text << in.rdbuf();
  std::optional<serde::Value> v = serde::parse_json(text.str());
  // The comma expression prints the message, then returns 2.
  if (!v) return std::fprintf(stderr, "not JSON: %s\n", argv[2]), 2;
  auto check = make_check(argv[1], *v);
  if (!check) return std::fprintf(stderr, "cannot read %s as %s\n", argv[2], argv[1]), 2;
  const uint64_t runs = std::stoull(argv[3]);

  auto& meter = functions::expression::evaluation_meter();
  // The meter is switched on and zeroed right before the loop, so the printed evaluation count and
  // nanoseconds cover only these runs.
  meter = {true, 0, 0};
  Verdict verdict;
  const auto start = std::chrono::steady_clock::now();
  // Seeds run from 1 to runs, and each verdict overwrites the one before, so only the last seed's
  // verdict is printed. For example, runs 3 checks seeds 1, 2 and 3 and reports seed 3; runs 0
  // checks nothing and prints ok.
  for (uint64_t seed = 1; seed <= runs; ++seed) verdict = check(seed);
  // The total spans whole checks, so the metered evaluation time is a part of it.
  const auto total = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
  // Each number is cast to the exact type its %llu or %lld specifier expects, whatever the widths
  // of uint64_t and the duration's count.
  std::printf("%llu %lld %llu %llu %s\n", static_cast<unsigned long long>(runs),
              static_cast<long long>(total), static_cast<unsigned long long>(meter.count),
              static_cast<unsigned long long>(meter.nanos), verdict ? verdict->c_str() : "ok");
  return 0;
}
