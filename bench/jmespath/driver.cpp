// Times the engine on the cases of benchmarks.json and prints one JSON line
// per case: nanoseconds per compile, per search with a compiled expression,
// per compile and search (what the kit does for every evaluation), and per
// document-text-to-result round (parse JSON, compile, search, write JSON).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "jmespath/json.h"
#include "jmespath/runtime.h"

namespace {

using Clock = std::chrono::steady_clock;

// Repeats `body` until at least `budget` has passed; returns ns per call.
template <class F>
double time_per_call(F&& body, std::chrono::milliseconds budget) {
  size_t runs = 0;
  size_t batch = 1;
  auto start = Clock::now();
  Clock::duration elapsed{};
  while (elapsed < budget) {
    for (size_t i = 0; i < batch; ++i) body();
    runs += batch;
    batch *= 2;
    elapsed = Clock::now() - start;
  }
  return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(runs);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: jmespath_bench <benchmarks.json> [budget_ms]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::chrono::milliseconds budget(argc > 2 ? std::atoi(argv[2]) : 200);

  jmespath::Runtime runtime;
  runtime.register_standard_functions();
  jmespath::Value suites = jmespath::parse_json(buffer.str());
  volatile size_t sink = 0;
  for (const jmespath::Value& suite : suites.as_array()) {
    const jmespath::Value& given = *suite.as_object().find("given");
    std::string given_text = jmespath::to_json(given);
    for (const jmespath::Value& test : suite.as_object().find("cases")->as_array()) {
      const std::string& text = test.as_object().find("expression")->as_string();
      jmespath::Expression expression = runtime.compile(text);
      double compile_ns =
          time_per_call([&] { sink = sink + runtime.compile(text).text().size(); }, budget);
      double search_ns =
          time_per_call([&] { sink = sink + expression.search(given).is_null(); }, budget);
      double full_ns = time_per_call(
          [&] { sink = sink + runtime.compile(text).search(given).is_null(); }, budget);
      double round_ns = time_per_call(
          [&] {
            jmespath::Value doc = jmespath::parse_json(given_text);
            sink = sink + jmespath::to_json(runtime.compile(text).search(doc)).size();
          },
          budget);
      jmespath::Object line;
      line.insert("expression", jmespath::Value::string(text));
      line.insert("compile_ns", jmespath::Value::floating(compile_ns));
      line.insert("search_ns", jmespath::Value::floating(search_ns));
      line.insert("full_ns", jmespath::Value::floating(full_ns));
      line.insert("text_round_ns", jmespath::Value::floating(round_ns));
      std::cout << jmespath::to_json(jmespath::Value::object(std::move(line))) << "\n";
    }
  }
  return 0;
}
