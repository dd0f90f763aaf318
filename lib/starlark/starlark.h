// The embedding interface of the Starlark interpreter.
//
// A Globals is built once (standard builtins plus the embedder's native
// functions), frozen, and shared read-only by any number of evaluations. An
// Evaluation owns one heap, one parsed module and its variables; every value
// it creates dies with it, so results are converted before it is dropped.
// Errors come back as rendered text, never as exceptions.
//
// While run() runs, values nothing refers to are freed: the roots are the
// module's variables, the values given to define() and keep(), and what the
// evaluation itself holds. A value the embedder made and holds only in C++
// must be defined or kept before run(). The value run() returns, and all
// others, stay until the Evaluation is dropped: nothing is freed after run().
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "starlark/eval/runtime.h"
#include "starlark/syntax/parser.h"

namespace starlark {

class Globals {
 public:
  // The standard builtins of the language.
  static Globals standard();
  // An environment with no names at all.
  Globals() = default;
  Globals(Globals&&) = default;
  Globals& operator=(Globals&&) = default;

  // Adds a native function, replacing an entry of the same name. `params`
  // uses the builtin signature syntax ("x, /" for one positional parameter).
  void add_native(std::string name, std::string_view params, std::string doc, NativeBody body);
  void set_doc(std::string doc) { doc_ = std::move(doc); }
  const std::string& doc() const { return doc_; }
  void freeze() { frozen_ = true; }
  bool frozen() const { return frozen_; }

  // Puts a value under `name`, replacing an entry of that name. The value
  // must outlive this environment (a builtin of the tables or of another
  // environment that lives as long).
  void set(std::string name, Value v);

  std::optional<Value> lookup(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::vector<std::pair<std::string, Value>> entries_;
  std::vector<std::unique_ptr<Builtin>> owned_;
  std::string doc_;
  bool frozen_ = false;
};

// A native that loops over many elements charges its work as it goes
// (t.heap.work(n), one unit per element), so that a cancellation reaches it.
//
// Values from C++: Value::none/boolean/integer/real, Heap::big (any int),
// Heap::str (of UTF-8 text: positions count its code points; borrowed_str
// takes the count where the embedder knows it), Heap::list,
// Heap::tuple, Heap::dict with dict_put. Reading
// them: Value::tag, type_name, as_int64 / to_big / int_to_double_sat, sv,
// as_list(v)->items, as_tuple(v)->items, and dict_for_each.

// Inserts or replaces d[k] = v; returns false when k is unhashable.
bool dict_put(Value d, Value k, Value v);

// Calls f(key, value) for each entry of dict d in insertion order.
template <class F>
void dict_for_each(Value d, F&& f) {
  for (const DictObj::Entry& e : as_dict(d)->entries)
    if (e.live) f(e.key, e.value);
}

// Walks over values for the embedder, outside run(). The one-argument forms
// that natives use (repr, str, equal, compare, hash in eval/ops.h) throw
// EvalError, which an evaluation turns into its error; these forms never
// throw: a value nested too deeply, unhashable or unordered gives false and
// the message in `error`.
bool repr(Value v, std::string* out, std::string* error);
bool str(Value v, std::string* out, std::string* error);
bool equal(Value a, Value b, bool* out, std::string* error);
// Three-way order of a and b, as `<` sees it.
bool compare(Value a, Value b, int* out, std::string* error);
bool hash(Value v, uint64_t* out, std::string* error);

class Evaluation {
 public:
  explicit Evaluation(const Globals& globals);
  ~Evaluation();
  Evaluation(const Evaluation&) = delete;
  Evaluation& operator=(const Evaluation&) = delete;

  Heap& heap() { return heap_; }

  // Defines a module variable before the module runs (in definition order).
  // The value stays alive for the whole evaluation, even once the module
  // assigns the variable something else.
  void define(std::string name, Value v);
  // Keeps a value the embedder holds alive through run().
  void keep(Value v) { kept_.push_back(v); }
  // The most memory the module's values may hold, in bytes (default 1 GiB:
  // room for inputs of hundreds of megabytes). Needing more ends the run
  // with Failure::Memory.
  static constexpr size_t kDefaultMemoryLimit = Heap::kDefaultLimit;
  void set_memory_limit(size_t bytes) { heap_.set_limit(bytes); }
  // Bytes made between collections, at least (default 8 MiB; a collection
  // also waits until the heap has doubled since the last). 0 collects at
  // every safe point, which tests use to check that nothing live is freed.
  void set_collect_interval(size_t bytes) { heap_.set_collect_interval(bytes); }
  // The most memory the heap held during the evaluation so far, in bytes.
  size_t memory_peak() const { return heap_.peak_bytes(); }
  // Asked about every 16,000 units of work (one unit is about one element
  // visited or 16 bytes moved: tens of microseconds), inside long builtins
  // too; returning true stops the evaluation, whose failure() is then
  // Failure::Cancelled. The check may leave its own state (a pending signal)
  // for the embedder to act on after run() returns.
  void set_cancel_check(std::function<bool()> check) {
    heap_.set_cancel_check(std::move(check));
  }
  // Call-stack limit in frames (the module's own frame included).
  void set_max_depth(size_t frames) { max_depth_ = frames; }

  // Parses the source; on failure returns false and the rendered error.
  bool parse(std::string_view source, std::string_view file_name, const syntax::Dialect& dialect,
             std::string* error);
  // Runs the parsed module; on success sets `result` to the value of its last
  // top-level statement. On failure returns false and the rendered error
  // (traceback, message, location, source excerpt).
  bool run(Value* result, std::string* error);
  // What ended the last parse() or run() that failed; None after success.
  Failure failure() const { return failure_; }

 private:
  bool run_module(Value* result, std::string* error);

  const Globals& globals_;
  Heap heap_;
  std::unique_ptr<syntax::Module> module_;
  std::unique_ptr<ModuleEnv> env_;  // outlives run(): functions it returns refer to it
  syntax::Dialect dialect_;
  std::vector<std::pair<std::string, Value>> vars_;
  std::vector<Value> kept_;  // the defined values, then the kept ones
  size_t max_depth_ = 50;
  Failure failure_ = Failure::None;
  bool ran_ = false;  // a module runs once: resolution rewrites its tree
};

}  // namespace starlark
