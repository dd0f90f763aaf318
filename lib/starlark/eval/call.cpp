// Binding call arguments to builtin signatures. All argument-count, keyword
// and parameter-type errors of builtins come from here.
#include <cstring>
#include <unordered_set>

#include "starlark/eval/runtime.h"

namespace starlark {

// Splits the text on commas, trims spaces and skips empty tokens, then reads each token as a
// marker or a parameter name. For example, "x, y?, /, *, z" gives names x, y and z with optional
// flags false, true and false. It sets positional_only to 2 and positional to 2, because z comes
// after "*".
Signature Signature::parse(std::string_view text) {
  Signature s;
  bool keyword_only = false;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find(',', i);
    if (j == std::string_view::npos) j = text.size();
    std::string_view tok = text.substr(i, j - i);
    while (!tok.empty() && tok.front() == ' ') tok.remove_prefix(1);
    while (!tok.empty() && tok.back() == ' ') tok.remove_suffix(1);
    // When no comma was found, j equals the size, so this moves i past the end and ends the loop.
    i = j + 1;
    if (tok.empty()) continue;
    if (tok == "/") {
      // "/" marks every name seen so far as positional-only, so the count is the number of names
      // before it.
      s.positional_only = s.names.size();
    } else if (tok == "*") {
      keyword_only = true;
    } else if (tok.substr(0, 2) == "**") {
      s.has_kwargs = true;
    } else if (tok[0] == '*') {
      s.has_args = true;
      keyword_only = true;
    } else {
      // A trailing '?' marks an optional parameter and is stripped before the name is stored.
      bool opt = tok.back() == '?';
      if (opt) tok.remove_suffix(1);
      s.names.emplace_back(tok);
      s.optional.push_back(opt);
      // Only names before any "*" or "*args" advance positional, so it counts the leading
      // parameters that may be filled by position.
      if (!keyword_only) s.positional = s.names.size();
    }
  }
  return s;
}

// Parses each spec's parameter text once, here, so that calls reuse the Signature rather than
// parse it again. Nothing in this function frees the returned pointers.
std::vector<const Builtin*> make_builtins(const BuiltinSpec* specs, size_t n) {
  std::vector<const Builtin*> out;
  for (size_t i = 0; i < n; i++) {
    auto* b = new Builtin();  // lives for the process, like the table it mirrors
    b->name = specs[i].name;
    b->sig = Signature::parse(specs[i].params);
    b->body = specs[i].body;
    out.push_back(b);
  }
  return out;
}

static std::string fn_name(const Builtin* b, Value self) {
  // Without a receiver, the bare builtin name is used. A method gets its receiver's type name as a
  // prefix, joined with a dot.
  if (self.tag == Tag::Unbound || self.is_none()) return b->name;
  return std::string(type_name(self)) + "." + b->name;
}

// Binds arguments in a fixed order: positional slots first, then surplus positionals, then each
// keyword, then a check for missing required parameters, and finally dispatch. Every
// argument-shape error is raised before the body runs, so bodies see only well-formed Args.
Value call_builtin(Thread& t, const Builtin* b, Value self, const Value* pos, size_t npos,
                   const NamedArg* named, size_t nnamed) {
  const Signature& sig = b->sig;
  Args a;
  size_t np = sig.names.size();
  // Marking each slot Unbound lets the keyword pass detect duplicates and the final pass detect
  // missing arguments.
  for (size_t i = 0; i < np; i++) a.v[i].tag = Tag::Unbound;
  // For example, with positional 2 and 3 arguments given, take is 2, and the third argument goes
  // to rest or triggers a too-many error.
  size_t take = npos < sig.positional ? npos : sig.positional;
  for (size_t i = 0; i < take; i++) a.v[i] = pos[i];
  if (npos > take) {
    if (!sig.has_args) fail(err::too_many_args(fn_name(b, self), sig.positional, npos));
    a.rest.assign(pos + take, pos + npos);
  }
  // The set is filled only once kwrest holds 8 entries. Shorter lists are scanned linearly
  // instead.
  std::unordered_set<std::string_view> extra_names;  // of kwrest, once it is long
  for (size_t k = 0; k < nnamed; k++) {
    std::string_view name = named[k].name;
    size_t i = 0;
    while (i < np && sig.names[i] != name) i++;
    // A positional-only name given by keyword belongs to **kwargs, if any.
    if (i < sig.positional_only && sig.has_kwargs) i = np;
    if (i == np) {
      if (!sig.has_kwargs) fail(err::unexpected_kwarg(fn_name(b, self), name));
      t.heap.work(1);
      bool repeated = false;
      // On first use, the set copies every existing kwrest name. After that, each new name is
      // inserted as it arrives, so a failed insert means the name repeats.
      if (a.kwrest.size() >= 8) {
        if (extra_names.empty())
          for (auto& [kk, vv] : a.kwrest) extra_names.insert(sv(kk));
        repeated = !extra_names.insert(name).second;
      } else {
        for (auto& [kk, vv] : a.kwrest) repeated = repeated || sv(kk) == name;
      }
      if (repeated) fail(err::duplicate_arg(fn_name(b, self), name));
      // A string key supplied by the caller is reused. Otherwise a borrowed string is made from
      // the name.
      Value key = named[k].key.tag == Tag::String ? named[k].key : t.heap.borrowed_str(name);
      a.kwrest.emplace_back(key, named[k].value);
      continue;
    }
    // Reached only when there is no **kwargs, since otherwise positional-only names were sent to
    // kwrest above.
    if (i < sig.positional_only) fail(err::positional_by_name(fn_name(b, self), name));
    // The slot may already be bound, either by position or by an earlier keyword.
    if (a.v[i].tag != Tag::Unbound) fail(err::duplicate_arg(fn_name(b, self), name));
    a.v[i] = named[k].value;
  }
  // Optional parameters that were not given stay Unbound, so bodies must check the tag before
  // using them.
  for (size_t i = 0; i < np; i++)
    if (a.v[i].tag == Tag::Unbound && !sig.optional[i])
      fail(err::missing_arg(fn_name(b, self), sig.names[i]));
  // Only body receives self; native gets just the thread and the bound arguments.
  if (b->body) return b->body(t, self, a);
  return b->native(t, a);
}

void arg_type_error(const Builtin& fn, size_t i, std::string_view want, Value got) {
  // The error names the parameter by i, so i must index sig.names.
  fail(err::want_type(fn.name, fn.sig.names[i], want, type_name(got)));
}

int64_t arg_int(const Builtin& fn, size_t i, Value v) {
  // A BigInt gets a range error rather than a type error, because it is an int that does not fit
  // in int64_t.
  if (v.tag == Tag::Int) return v.i;
  if (v.tag == Tag::BigInt) fail(err::int_arg_range(fn.name, fn.sig.names[i]));
  arg_type_error(fn, i, "int", v);
}

std::string_view arg_str(const Builtin& fn, size_t i, Value v) {
  // A non-string reports a type error; a string is returned as a view of its bytes via sv.
  if (v.tag != Tag::String) arg_type_error(fn, i, "string", v);
  return sv(v);
}

}  // namespace starlark
