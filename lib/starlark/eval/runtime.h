// Callables and the evaluation thread: user functions (closures over the
// syntax tree), native builtins declared by signature, bound methods, and
// the per-evaluation state (heap, call stack, cancellation polling).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "starlark/eval/ops.h"
#include "starlark/syntax/ast.h"

namespace starlark {

struct Thread;
struct ModuleEnv;

// A parsed parameter list of a builtin, from text such as "x, base?, /" or
// "*args, key?, reverse?". `?` marks an optional parameter, `/` ends the
// positional-only ones, a bare `*` starts the keyword-only ones.
struct Signature {
  std::vector<std::string> names;
  std::vector<bool> optional;
  size_t positional_only = 0;  // leading parameters that cannot be named
  size_t positional = 0;       // parameters that may be given by position
  bool has_args = false;
  bool has_kwargs = false;
  static Signature parse(std::string_view text);
};

constexpr size_t kMaxBuiltinParams = 6;

// Arguments bound to a builtin's signature. An absent optional is Unbound.
struct Args {
  Value v[kMaxBuiltinParams];
  std::vector<Value> rest;                      // *args
  std::vector<std::pair<Value, Value>> kwrest;  // **kwargs: (string, value)
  bool has(size_t i) const { return v[i].tag != Tag::Unbound; }
};

using BuiltinBody = Value (*)(Thread& t, Value self, Args& a);
using NativeBody = std::function<Value(Thread& t, Args& a)>;

// A native function or method. Static builtins live in tables for the
// process lifetime; embedder functions are owned by their Globals.
struct Builtin final : Object {
  std::string name;
  Signature sig;
  BuiltinBody body = nullptr;
  NativeBody native;  // used when body is null
  std::string doc;
  Builtin() { gc_ = kForeign; }
  size_t footprint() const override { return sizeof *this; }
};

struct MethodObj final : Object {
  const Builtin* fn;
  Value self;
  MethodObj(const Builtin* f, Value s) : fn(f), self(s) {}
  void trace(Marker& m) const override { m.mark(self); }
  size_t footprint() const override { return sizeof *this; }
};

struct CellObj final : Object {
  Value v;
  CellObj() { v.tag = Tag::Unbound; }
  void trace(Marker& m) const override { m.mark(v); }
  size_t footprint() const override { return sizeof *this; }
};

struct FunctionObj final : Object {
  const syntax::Function* fn;
  ModuleEnv* module;
  std::vector<Value> defaults;  // one per parameter; Unbound when required
  std::vector<CellObj*> free;   // captured cells, by Free binding index
  bool simple = false;          // plain positional parameters only, no annotations
  std::string_view name() const { return fn->name; }
  void trace(Marker& m) const override {
    for (Value v : defaults) m.mark(v);
    for (const CellObj* c : free) m.mark(c);
  }
  size_t footprint() const override {
    return sizeof *this + ListObj::values_bytes(defaults) + free.capacity() * sizeof(CellObj*);
  }
};

inline FunctionObj* as_function(Value v) {
  return static_cast<FunctionObj*>(v.o);
}
inline Builtin* as_builtin(Value v) {
  return static_cast<Builtin*>(v.o);
}
inline MethodObj* as_method(Value v) {
  return static_cast<MethodObj*>(v.o);
}
inline CellObj* as_cell(Value v) {
  return static_cast<CellObj*>(v.o);
}
inline Value unbound() {
  Value v;
  v.tag = Tag::Unbound;
  return v;
}

// Module variables by global slot, plus the predeclared values it uses.
struct ModuleEnv {
  const syntax::Module* module = nullptr;
  std::vector<Value> globals;
  std::vector<Value> predeclared;
  // The string of each literal (by StringLit::index), made at its first
  // evaluation and kept by the module rather than a heap (kForeign): a
  // literal in a loop is counted and indexed once, not at every step.
  std::vector<std::unique_ptr<StringObj>> strings;
};

// A keyword argument. `key` is the string value the name was read from when
// it came from a **dict (the name's text lives in it); None when the name is
// written in the source.
struct NamedArg {
  std::string_view name;
  Value value;
  Value key;
};

// One running function body, or the module's top level. Frames link up
// from the innermost, so that a collection finds their slots.
struct Frame {
  Frame* prev = nullptr;
  Value* slots = nullptr;
  uint32_t nslots = 0;
  FunctionObj* closure = nullptr;  // null at top level
  ModuleEnv* env = nullptr;
  std::string_view name;
  Value result;  // the return value
};

// The state of one run of a module: the call stack, the root stack, the
// native stack budget. Safe points (a statement, a loop step, a call) are
// where a collection may run; every value the evaluator or a native holds
// across one lives in a frame, in the module, or on the root stack.
struct Thread {
  Heap& heap;
  size_t depth = 0;  // active frames, the module's included
  size_t max_depth = 50;
  // Work of one evaluator step (a statement, a loop iteration or a call),
  // in the heap's units.
  static constexpr int64_t kStepWork = 8;

  Frame* top = nullptr;  // the innermost frame
  ModuleEnv* env = nullptr;
  std::vector<Value> roots;                    // values held across safe points (see Roots)
  const std::vector<Value>* pinned = nullptr;  // the embedder's values

  // Native stack in use is bounded too: a tall expression in every frame
  // must not exhaust the C++ stack before the frame limit is reached.
  const char* stack_base = nullptr;
  size_t stack_budget = 0;  // bytes of native stack the evaluation may use
  // Below this address an expression goes no deeper: the rest of the stack
  // is kept for the natives and the host (null when the stack is unknown).
  const char* stack_floor = nullptr;
  static constexpr size_t kMaxNativeStack = 2u << 20;

  explicit Thread(Heap& h) : heap(h) { roots.reserve(256); }
  // Records the current position as the base and sizes the budget from the
  // thread's remaining stack (threads may have far less than the main one).
  void start_stack(const char* base);
  void check_stack() {
    char here;
    if (stack_base && static_cast<size_t>(stack_base - &here) > stack_budget)
      fail(err::kStackOverflow);
  }
  void check_expr_stack() {
    if (static_cast<const char*>(__builtin_frame_address(0)) < stack_floor) fail_stack();
  }
  // A loop step or a call: charges its work and is a safe point.
  void tick() {
    heap.work(kStepWork);
    if (heap.collection_due()) collect();
  }
  void collect();
};

// Values pushed here stay alive until the scope ends. Pointers into the
// root stack (arguments passed by the evaluator) are read by a callee before
// it pushes anything.
class Roots {
 public:
  explicit Roots(Thread& t) : t_(t), mark_(t.roots.size()) {}
  ~Roots() { t_.roots.resize(mark_); }
  Roots(const Roots&) = delete;
  Roots& operator=(const Roots&) = delete;
  // Returns the slot, which the holder may overwrite (at(i) = v).
  size_t push(Value v) {
    t_.roots.push_back(v);
    return t_.roots.size() - 1;
  }
  Value& at(size_t i) { return t_.roots[i]; }

 private:
  Thread& t_;
  size_t mark_;
};

// Calls any callable value.
Value call_value(Thread& t, Value fn, const Value* pos, size_t npos, const NamedArg* named,
                 size_t nnamed);
// Binds arguments to a builtin signature and runs it.
Value call_builtin(Thread& t, const Builtin* b, Value self, const Value* pos, size_t npos,
                   const NamedArg* named, size_t nnamed);

// Method lookup for a receiver; null when the type has no such method.
const Builtin* find_method(Value self, std::string_view name);
// Names of the receiver's methods, sorted, for dir().
std::vector<std::string_view> method_names(Value self);

// Table rows: name, signature text, body.
struct BuiltinSpec {
  const char* name;
  const char* params;
  BuiltinBody body;
};

// Builds static Builtin objects from a table (they live for the process).
std::vector<const Builtin*> make_builtins(const BuiltinSpec* specs, size_t n);

// Argument helpers for builtin bodies; failures name the function and parameter.
int64_t arg_int(const Builtin& fn, size_t i, Value v);
std::string_view arg_str(const Builtin& fn, size_t i, Value v);
[[noreturn]] void arg_type_error(const Builtin& fn, size_t i, std::string_view want, Value got);

// Iteration into a vector (fails for non-iterables).
std::vector<Value> to_vector(Value v);

}  // namespace starlark
