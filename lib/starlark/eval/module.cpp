// The embedding interface: global environments, one evaluation of a module,
// and the rendering of runtime errors with their traceback.
#include <new>

#include "starlark/eval/builtins.h"
#include "starlark/eval/interp.h"
#include "starlark/resolve/resolver.h"
#include "starlark/starlark.h"

namespace starlark {

Globals Globals::standard() {
  Globals g;
  for (const Builtin* b : universe())
    g.set(b->name, Value::object(Tag::Builtin, const_cast<Builtin*>(b)));
  return g;
}

void Globals::set(std::string name, Value v) {
  // A linear search by name. Setting a name again replaces its value in place and keeps its
  // position in names().
  for (auto& [n, old] : entries_) {
    if (n == name) {
      old = v;
      return;
    }
  }
  entries_.emplace_back(std::move(name), v);
}

void Globals::add_native(std::string name, std::string_view params, std::string doc,
                         NativeBody body) {
  auto b = std::make_unique<Builtin>();
  // Name is copied here because it is moved into set below.
  b->name = name;
  b->sig = Signature::parse(params);
  b->native = std::move(body);
  b->doc = std::move(doc);
  set(std::move(name), Value::object(Tag::Builtin, b.get()));
  // The Globals owns each native Builtin, while the Value points at it without owning it.
  owned_.push_back(std::move(b));
}

std::optional<Value> Globals::lookup(std::string_view name) const {
  for (auto& [n, v] : entries_)
    if (n == name) return v;
  return std::nullopt;
}

std::vector<std::string> Globals::names() const {
  std::vector<std::string> out;
  for (auto& e : entries_) out.push_back(e.first);
  return out;
}

namespace {

// Runs a walk, turning what it throws into false and the message.
template <class F>
bool checked(F&& walk, std::string* error) {
  // An out-of-memory condition, whether bad_alloc or length_error, becomes kOutOfMemory. Any other
  // exception propagates.
  try {
    walk();
    return true;
  } catch (const EvalError& e) {
    *error = e.msg;
  } catch (const std::bad_alloc&) {
    *error = err::kOutOfMemory;
  } catch (const std::length_error&) {
    *error = err::kOutOfMemory;
  }
  return false;
}

}  // namespace

bool repr(Value v, std::string* out, std::string* error) {
  return checked([&] { *out = repr(v); }, error);
}

bool str(Value v, std::string* out, std::string* error) {
  return checked([&] { *out = str(v); }, error);
}

bool equal(Value a, Value b, bool* out, std::string* error) {
  return checked([&] { *out = equal(a, b); }, error);
}

bool compare(Value a, Value b, int* out, std::string* error) {
  // Passes "<" as the operator to compare, so an unordered type fails as it would for <.
  return checked([&] { *out = compare(a, b, "<"); }, error);
}

bool hash(Value v, uint64_t* out, std::string* error) {
  return checked([&] { *out = hash(v); }, error);
}

bool dict_put(Value d, Value k, Value v) {
  try {
    DictObj* dict = as_dict(d);
    uint64_t hk = hash(k);
    // Replaces the value of an existing key and inserts a new one otherwise. An unhashable key
    // fails in hash and returns false.
    int64_t at = dict->find(k, hk);
    if (at >= 0)
      dict->entries[at].value = v;
    else
      dict->insert_new(k, v, hk);
    return true;
  } catch (const EvalError& e) {
    if (e.kind != Failure::Error) throw;  // a cancellation is not a bad key
    return false;
  }
}

Evaluation::Evaluation(const Globals& globals) : globals_(globals) {}

Evaluation::~Evaluation() = default;

void Evaluation::define(std::string name, Value v) {
  // Each defined value is pinned through kept_, which becomes t.pinned in run_module. It survives
  // collections even after being replaced, and a redefined name leaves both values pinned.
  kept_.push_back(v);
  for (auto& [n, old] : vars_) {
    if (n == name) {
      old = v;
      return;
    }
  }
  vars_.emplace_back(std::move(name), v);
}

bool Evaluation::parse(std::string_view source, std::string_view file_name,
                       const syntax::Dialect& dialect, std::string* error) {
  syntax::ParseResult r;
  // Only bad_alloc is caught here. A syntax error comes back in r.error instead.
  try {
    r = syntax::parse_module(source, file_name, dialect);
  } catch (const std::bad_alloc&) {
    *error = err::kOutOfMemory;
    failure_ = Failure::Memory;
    return false;
  }
  if (!r.module) {
    *error = syntax::render_diagnostic(r.error.message, file_name, source, r.error.span);
    failure_ = Failure::Error;
    return false;
  }
  failure_ = Failure::None;
  module_ = std::move(r.module);
  // The dialect is saved for the resolver, which runs in run_module.
  dialect_ = dialect;
  return true;
}

namespace {

std::string_view source_line(std::string_view src, uint32_t offset) {
  // An offset past the source has no line.
  if (offset > src.size()) return {};
  // The line starts after the last newline before offset. For "ab\ncd" and offset 3, rfind finds
  // 2, so the line starts at 3. Offset 0 starts at 0.
  size_t b = src.rfind('\n', offset == 0 ? 0 : offset - 1);
  b = (b == std::string_view::npos || offset == 0) ? 0 : b + 1;
  if (offset > 0 && src[offset - 1] == '\n') b = offset;
  size_t e = src.find('\n', b);
  std::string_view line = src.substr(b, e == std::string_view::npos ? src.size() - b : e - b);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return line;
}

std::string render_eval_error(const EvalError& e, const syntax::Module& m) {
  std::string out;
  if (!e.trace.empty()) {
    out += "Traceback (most recent call last):\n";
    // The trace is walked from back to front, and the header announces the most recent call last.
    for (auto it = e.trace.rbegin(); it != e.trace.rend(); ++it) {
      out += "  * " + m.file_name + ":" + std::to_string(it->span.start.line) + ", in " +
             it->function + "\n";
      out += "      ";
      out += source_line(m.source, it->span.start.offset);
      out += "\n";
    }
  }
  // Without a position, the message stands alone, or follows the traceback as an "error: " line.
  if (!e.located) return out.empty() ? e.msg : out + "error: " + e.msg + "\n";
  return out + syntax::render_diagnostic(e.msg, m.file_name, m.source, e.span);
}

}  // namespace

bool Evaluation::run(Value* result, std::string* error) {
  // Set to Error first, so a false return from run_module that caught nothing still reports a
  // plain error. A memory exception escaping it becomes Memory.
  failure_ = Failure::Error;
  try {
    if (!run_module(result, error)) return false;
    failure_ = Failure::None;
    return true;
  } catch (const std::bad_alloc&) {
    *error = err::kOutOfMemory;
  } catch (const std::length_error&) {
    *error = err::kOutOfMemory;
  }
  failure_ = Failure::Memory;
  return false;
}

bool Evaluation::run_module(Value* result, std::string* error) {
  // An Evaluation runs one parsed module, once.
  if (!module_ || ran_) {
    *error = ran_ ? "module already evaluated" : "no module parsed";
    return false;
  }
  ran_ = true;
  resolve::Environment env;
  for (auto& [n, v] : vars_) env.module_vars.push_back(n);
  const Globals* g = &globals_;
  env.is_predeclared = [g](std::string_view name) { return g->lookup(name).has_value(); };
  if (auto err = resolve::resolve_module(*module_, env, dialect_)) {
    *error = syntax::render_diagnostic(*err, *module_);
    return false;
  }
  env_ = std::make_unique<ModuleEnv>();
  ModuleEnv& menv = *env_;
  menv.module = module_.get();
  menv.globals.assign(module_->globals.size(), unbound());
  // The first global slots are filled from vars_, in the order the names were given to
  // env.module_vars. Every other slot starts unbound.
  for (size_t i = 0; i < vars_.size() && i < menv.globals.size(); i++)
    menv.globals[i] = vars_[i].second;
  for (std::string_view name : module_->predeclared) {
    std::optional<Value> v = globals_.lookup(name);
    // A predeclared name missing from the globals gets None.
    menv.predeclared.push_back(v ? *v : Value::none());
  }
  Thread t(heap_);
  t.max_depth = max_depth_;
  t.pinned = &kept_;
  ActiveHeap active(heap_);
  // The budget holds while the module runs, not while the embedder reads
  // the result.
  struct Running {
    // Clears the running flag on every exit from run_module, exceptions included.
    Heap& h;
    ~Running() { h.set_running(false); }
  } running{heap_};
  try {
    // Set inside the try, after running exists, so the flag is always reset.
    heap_.set_running(true);
    *result = exec_module(t, menv);
    return true;
  } catch (const EvalError& e) {
    *error = render_eval_error(e, *module_);
    // The kind of failure (error, cancellation, memory) comes from the exception.
    failure_ = e.kind;
  } catch (const std::bad_alloc&) {
    *error = err::kOutOfMemory;
    failure_ = Failure::Memory;
  } catch (const std::length_error&) {
    *error = err::kOutOfMemory;
    failure_ = Failure::Memory;
  } catch (const std::exception& e) {
    // A native function's own failure: report it rather than unwind further.
    *error = e.what();
  }
  return false;
}

}  // namespace starlark
