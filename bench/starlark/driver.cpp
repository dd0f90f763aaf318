// Times whole evaluations the way the kit runs them: a fresh module, the
// `input` variable converted in, the source parsed, the module run, the
// result walked. Usage: starlark_bench <case> <source-file> <budget-ms>
// Prints the mean nanoseconds per evaluation.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "starlark/starlark.h"

using namespace starlark;

namespace {

bool ends_with(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string repeat(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += unit;
  return out;
}

// The input of the "field" case: {"order": {"qty": 3, "price": 2.5}, "user": {"id": 7}};
// of the string cases, two texts (keep in sync with run.py's TEXT_INPUT).
Value make_input(Heap& h, const std::string& name) {
  if (ends_with(name, "_ascii") || ends_with(name, "_unicode")) {
    Value input = h.dict();
    dict_put(input, h.str("t"), h.str(repeat("é日本語 héllo wörld, ça va? ", 400)));
    dict_put(input, h.str("a"), h.str(repeat("eJPN hello world, ca va? ", 400)));
    return input;
  }
  if (name != "field") return Value::none();
  Value order = h.dict(), user = h.dict(), input = h.dict();
  dict_put(order, h.str("qty"), Value::integer(3));
  dict_put(order, h.str("price"), Value::real(2.5));
  dict_put(user, h.str("id"), Value::integer(7));
  dict_put(input, h.str("order"), order);
  dict_put(input, h.str("user"), user);
  return input;
}

// Stands in for converting the result out: touches every element once.
size_t walk(Value v) {
  if (v.tag == Tag::List) {
    size_t n = 0;
    for (Value x : as_list(v)->items) n += walk(x);
    return n;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <case> <source-file> <budget-ms>\n", argv[0]);
    return 2;
  }
  std::string name = argv[1];
  std::ifstream in(argv[2]);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string source = ss.str();
  double budget = std::stod(argv[3]) / 1e3;

  Globals globals = Globals::standard();
  globals.freeze();
  auto once = [&]() -> size_t {
    Evaluation ev(globals);
    ev.define("input", make_input(ev.heap(), name));
    ev.define("output", Value::none());
    ev.define("map", Value::none());
    std::string error;
    Value v;
    if (!ev.parse(source, "expression", syntax::Dialect::kit(), &error) || !ev.run(&v, &error)) {
      std::fprintf(stderr, "%s", error.c_str());
      std::exit(1);
    }
    return walk(v);
  };
  using clock = std::chrono::steady_clock;
  size_t sink = 0, runs = 0, batch = 1;
  auto start = clock::now();
  double elapsed = 0;
  while (elapsed < budget) {
    for (size_t i = 0; i < batch; i++) sink += once();
    runs += batch;
    batch *= 2;
    elapsed = std::chrono::duration<double>(clock::now() - start).count();
  }
  std::printf("%.1f\n", elapsed / runs * 1e9);
  return sink == 0 ? 1 : 0;
}
