// Python objects to records and back, generated from the record declarations.
//
// Direct reading walks the Python object once: booleans by truthiness, integers
// through __index__, texts only from str. Unions tagged by a key, untagged unions
// and records with a flattened member first copy the object into the value tree
// (`buffer`) and read from it by the tree's stricter rules.
//
// Every failure, including an exception raised by the caller's own objects, ends
// as the text in ReadState::error with the interpreter's error indicator clear.
#pragma once

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "py.h"
#include "decimal_readers.h"
#include "serde/codec.h"

namespace kestrune::py {

using serde::ReadState;

// Copies a Python value into the tree, by the buffered classification rules.
bool buffer(PyObject* obj, serde::Value& out, ReadState& st);

// A mapping's entries, taken up front: a dataclass instance's fields, or keys() and
// values() of a dict or collections.abc.Mapping. The references are strong.
using Entries = std::vector<std::pair<Owned, Owned>>;
bool map_entries(PyObject* obj, Entries& out, ReadState& st);
// Where a sequence's items come from: by index below `len` (a list, tuple or
// Sequence, whose length is taken first), or from `iter` (a set). `exact`: a
// plain list or tuple, whose length can size an allocation; another
// sequence's __len__ is only the caller's claim.
struct ItemSource {
  Owned iter;
  Py_ssize_t len = 0;
  bool exact = false;
};
bool open_items(PyObject* obj, ItemSource& src, ReadState& st);

// Calls fn(item) for each item in turn, holding the item for the call; stops at
// the first false.
template <class Fn>
bool for_each_item(PyObject* obj, const ItemSource& src, ReadState& st, Fn&& fn);
// A sequence's items, all taken first.
bool sequence_items(PyObject* obj, std::vector<Owned>& out, ReadState& st);

// Fails with the type-test text ("'int' object is not an instance of 'str'").
bool fail_not_instance(PyObject* obj, const char* target, ReadState& st);
// Fails with the pending Python exception's text; KeyboardInterrupt, SystemExit
// and MemoryError stay pending instead and abort the whole reading.
bool fail_python(ReadState& st);

// isinstance() whose own failure goes to the unraisable hook and counts as false
// (the three exceptions above abort instead).
bool is_instance_quiet(PyObject* obj, PyObject* type, ReadState& st);

// Counts a visited node; every few thousand, runs pending signal handlers so that
// Ctrl-C stops a long copy. False when a handler raised (the reading aborts).
inline bool poll(ReadState& st);

// The result of a failed reading: ValueError with its text, or the pending
// exception that aborted it.
PyObject* read_failure(const ReadState& st);

template <class T>
struct PyCodec;

template <class T>
bool py_read(PyObject* obj, T& out, ReadState& st);
// A new reference, or null with a Python error set.
template <class T>
PyObject* py_write(const T& x);

namespace detail {

template <class F>
bool py_read_field(PyObject* obj, typename F::Type& member, ReadState& st) {
  if constexpr (requires { F::Codec::py_read(obj, member, st); }) {
    return F::Codec::py_read(obj, member, st);
  } else {
    return py_read(obj, member, st);
  }
}

template <class T>
bool py_read_record(PyObject* obj, T& out, ReadState& st) {
  Entries entries;
  if (!map_entries(obj, entries, st)) return false;
  constexpr size_t n = serde::field_count<T>();
  bool seen[n + 1] = {};
  for (auto& [key, value] : entries) {
    if (!poll(st)) return false;
    if (!PyUnicode_Check(key.get())) return st.fail(serde::errors::dict_keys_must_be_str());
    std::string_view name;
    if (!utf8_view(key.get(), name)) return fail_python(st);
    int idx = serde::field_index<T>(name);
    if (idx < 0) continue;
    if (seen[idx]) return st.fail(serde::errors::duplicate_field(name));
    seen[idx] = true;
    bool ok = true;
    serde::visit_field<T>(idx, [&](const auto& f) {
      using F = std::decay_t<decltype(f)>;
      ok = py_read_field<F>(value.get(), out.*(f.member), st);
    });
    if (!ok) return false;
  }
  return serde::detail::finish_record(out, seen, st);
}

// The variant an externally tagged value names: a str, or a mapping of one entry
// whose str key names it (`data` is then its value, held by `entries`); -1 with
// the error set.
template <size_t N>
int py_external_variant(PyObject* obj, const std::array<std::string_view, N>& variants, Entries& entries,
                        PyObject*& data, ReadState& st) {
  PyObject* name_obj = obj;
  data = nullptr;
  if (!PyUnicode_Check(obj)) {
    if (!PyDict_Check(obj) && !is_instance_quiet(obj, mapping_abc(), st)) {
      return st.fail(serde::errors::enum_str_or_dict()), -1;
    }
    if (!map_entries(obj, entries, st)) return -1;
    if (entries.size() != 1) return st.fail(serde::errors::enum_one_key()), -1;
    name_obj = entries[0].first.get();
    data = entries[0].second.get();
    if (!PyUnicode_Check(name_obj)) return fail_not_instance(name_obj, "str", st), -1;
  }
  std::string_view name;
  if (!utf8_view(name_obj, name)) return fail_python(st), -1;
  for (size_t i = 0; i < N; ++i) {
    if (variants[i] == name) return static_cast<int>(i);
  }
  return st.fail(serde::errors::unknown_variant(name, variants)), -1;
}

// Read directly, a name's data is not looked at.
template <class T>
bool py_read_enum(PyObject* obj, T& out, ReadState& st) {
  Entries entries;
  PyObject* data = nullptr;
  int idx = py_external_variant(obj, T::kValues, entries, data, st);
  if (idx < 0) return false;
  out = T::at(static_cast<size_t>(idx));
  return true;
}

template <class T>
bool py_read_external(PyObject* obj, T& out, ReadState& st) {
  using V = decltype(out.value);
  constexpr auto info = T::union_info();
  Entries entries;
  PyObject* data = nullptr;
  int idx = py_external_variant(obj, info.variants, entries, data, st);
  if (idx < 0) return false;
  bool ok = false;
  serde::visit_alternative<V>(idx, [&](auto i) {
    using Alt = std::variant_alternative_t<i.value, V>;
    Alt alt{};
    if constexpr (std::is_same_v<Alt, serde::Unit>) {
      ok = true;
    } else {
      ok = data ? py_read(data, alt, st)
                : st.fail(serde::errors::invalid_type("unit variant", "newtype variant"));
    }
    if (ok) out.value.template emplace<i.value>(std::move(alt));
  });
  return ok;
}

}  // namespace detail

template <class T>
constexpr bool is_internal_union() {
  if constexpr (serde::UnionType<T>) {
    return T::union_info().kind == serde::UnionKind::kInternal;
  } else {
    return false;
  }
}

// ---- Strict direct reading ----
//
// Buffered values are read by the tree's rules, but copying a large argument into
// the tree first dominates the cost of the ID functions. When the value is made
// of exact dicts (with str keys), lists, tuples, strs and ints only, the same rules
// are applied straight to the objects. Whatever this reader is not sure to read
// exactly as the tree would (another type, bytes, an unknown or positional key, a
// missing field, a field codec that does not declare kStrictAsType, any failure)
// answers kBail, and the caller reads
// through the tree, which also gives the exact error text. kMismatch is answered
// only where the tree reader is certain to fail too, so that an untagged union
// may go on to its next variant. No Python code runs while these objects are
// read, so borrowed references stay valid.
enum class Strict : uint8_t { kOk, kMismatch, kBail };

template <class T>
Strict strict_read(PyObject* obj, T& out, ReadState& st, int depth);

namespace strict {

inline bool text(PyObject* obj, std::string_view& out) {
  if (utf8_view(obj, out)) return true;
  PyErr_Clear();
  return false;
}

// Whether an object of an exact built-in kind could be anything but a sequence
// or a map to the tree; used to tell a certain mismatch from a doubtful one.
inline bool is_scalar(PyObject* obj) {
  return obj == Py_None || PyBool_Check(obj) || PyLong_CheckExact(obj) || PyFloat_CheckExact(obj) ||
         PyUnicode_CheckExact(obj);
}

// Reads a record's fields from an exact dict's entries, passing over the tag key
// of an internally tagged union.
template <class T>
Strict record_entries(PyObject* dict, T& out, std::string_view skip, ReadState& st, int depth) {
  constexpr size_t n = serde::field_count<T>();
  bool seen[n + 1] = {};
  Py_ssize_t pos = 0;
  PyObject *key, *value;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    std::string_view name;
    if (!PyUnicode_CheckExact(key) || !text(key, name)) return Strict::kBail;
    if (!skip.empty() && name == skip) continue;
    int idx = serde::field_index<T>(name);
    if (idx < 0) return Strict::kBail;  // the tree would still copy its value
    seen[idx] = true;
    Strict r = Strict::kBail;
    serde::visit_field<T>(idx, [&](const auto& f) {
      using F = std::decay_t<decltype(f)>;
      if constexpr (std::is_void_v<typename F::Codec> || requires { F::Codec::kStrictAsType; }) {
        r = strict_read(value, out.*(f.member), st, depth + 1);
      }
    });
    if (r != Strict::kOk) return Strict::kBail;
  }
  bool complete = true;
  serde::for_each_field<T>([&](const auto& f, auto i) {
    if (!seen[i.value] && !serde::may_be_missing(f)) complete = false;
  });
  return complete ? Strict::kOk : Strict::kBail;
}

template <class T>
Strict record(PyObject* obj, T& out, ReadState& st, int depth) {
  // A rule across the fields is the tree reader's to check.
  if constexpr (serde::has_flatten<T>() || requires(const T& t) { t.read_check(); }) {
    return Strict::kBail;
  } else {
    if (PyDict_CheckExact(obj)) return record_entries(obj, out, {}, st, depth);
    return is_scalar(obj) ? Strict::kMismatch : Strict::kBail;
  }
}

template <class T>
Strict internal(PyObject* obj, T& out, ReadState& st, int depth) {
  using V = decltype(out.value);
  constexpr auto info = T::union_info();
  if (!PyDict_CheckExact(obj)) return is_scalar(obj) ? Strict::kMismatch : Strict::kBail;
  // Found by walking the entries: a lookup could call a foreign key's __eq__.
  PyObject* tag = nullptr;
  Py_ssize_t pos = 0;
  PyObject *key, *value;
  std::string_view name;
  while (!tag && PyDict_Next(obj, &pos, &key, &value)) {
    if (!PyUnicode_CheckExact(key) || !text(key, name)) return Strict::kBail;
    if (name == info.tag) tag = value;
  }
  if (!tag || !PyUnicode_CheckExact(tag) || !text(tag, name)) return Strict::kBail;
  int idx = -1;
  for (size_t i = 0; i < info.variants.size(); ++i) {
    if (info.variants[i] == name) idx = static_cast<int>(i);
  }
  Strict r = Strict::kBail;
  serde::visit_alternative<V>(idx < 0 ? info.variants.size() : static_cast<size_t>(idx), [&](auto i) {
    using Alt = std::variant_alternative_t<i.value, V>;
    if constexpr (serde::RecordType<Alt> && !serde::has_flatten<Alt>()) {
      r = record_entries(obj, out.value.template emplace<i.value>(), info.tag, st, depth);
    }
  });
  return r;
}

template <class T>
Strict untagged(PyObject* obj, T& out, ReadState& st, int depth) {
  using V = decltype(out.value);
  Strict r = Strict::kMismatch;
  for (size_t i = 0; i < std::variant_size_v<V> && r == Strict::kMismatch; ++i) {
    serde::visit_alternative<V>(i, [&](auto k) { r = strict_read(obj, out.value.template emplace<k.value>(), st, depth); });
  }
  return r;
}

template <class T>
Strict external(PyObject* obj, T& out) {
  using V = decltype(out.value);
  constexpr auto info = T::union_info();
  std::string_view name;
  if (!PyUnicode_CheckExact(obj) || !text(obj, name)) return Strict::kBail;
  Strict r = Strict::kBail;
  for (size_t i = 0; i < info.variants.size(); ++i) {
    if (info.variants[i] != name) continue;
    serde::visit_alternative<V>(i, [&](auto k) {
      if constexpr (std::is_same_v<std::variant_alternative_t<k.value, V>, serde::Unit>) {
        out.value.template emplace<k.value>();
        r = Strict::kOk;
      }
    });
  }
  return r;
}

template <class T>
Strict enumeration(PyObject* obj, T& out) {
  std::string_view name;
  if (!PyUnicode_CheckExact(obj) || !text(obj, name)) return Strict::kBail;
  for (size_t i = 0; i < T::kValues.size(); ++i) {
    if (T::kValues[i] == name) {
      out = T::at(i);
      return Strict::kOk;
    }
  }
  return Strict::kBail;
}

template <class T>
struct Leaf {
  static Strict read(PyObject*, T&, ReadState&, int) { return Strict::kBail; }
};

template <>
struct Leaf<std::string> {
  static Strict read(PyObject* obj, std::string& out, ReadState&, int) {
    std::string_view s;
    if (PyUnicode_CheckExact(obj)) {
      if (!text(obj, s)) return Strict::kBail;
      out.assign(s);
      return Strict::kOk;
    }
    if (PyList_CheckExact(obj) || PyTuple_CheckExact(obj) || PyDict_CheckExact(obj)) return Strict::kMismatch;
    return Strict::kBail;
  }
};

template <>
struct Leaf<uint64_t> {
  static Strict read(PyObject* obj, uint64_t& out, ReadState&, int) {
    if (!PyLong_CheckExact(obj)) return Strict::kBail;
    unsigned long long v = PyLong_AsUnsignedLongLong(obj);
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
      PyErr_Clear();
      return Strict::kBail;
    }
    out = v;
    return Strict::kOk;
  }
};

template <>
struct Leaf<bool> {
  static Strict read(PyObject* obj, bool& out, ReadState&, int) {
    if (!PyBool_Check(obj)) return Strict::kBail;
    out = obj == Py_True;
    return Strict::kOk;
  }
};

// The tree holds an int as a 64-bit integer and converts it; wider ints bail.
template <>
struct Leaf<double> {
  static Strict read(PyObject* obj, double& out, ReadState&, int) {
    if (PyFloat_CheckExact(obj)) {
      out = PyFloat_AsDouble(obj);
      return Strict::kOk;
    }
    if (!PyLong_CheckExact(obj)) return Strict::kBail;
    long long v = PyLong_AsLongLong(obj);
    if (v == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return Strict::kBail;
    }
    out = static_cast<double>(v);
    return Strict::kOk;
  }
};

// Other integer kinds within their range; the tree accepts them alike.
template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, uint64_t>)
struct Leaf<I> {
  static Strict read(PyObject* obj, I& out, ReadState&, int) {
    if (!PyLong_CheckExact(obj)) return Strict::kBail;
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(obj, &overflow);
    if (v == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return Strict::kBail;
    }
    if (overflow != 0 || v < std::numeric_limits<I>::min() || v > std::numeric_limits<I>::max()) {
      return Strict::kBail;
    }
    out = static_cast<I>(v);
    return Strict::kOk;
  }
};

// A float by the decimal conversion, an int within the signed 64-bit range
// exactly; whatever does not convert is left to the tree for its error text.
template <>
struct Leaf<kdecimal::Decimal> {
  static Strict read(PyObject* obj, kdecimal::Decimal& out, ReadState& st, int) {
    if (PyFloat_CheckExact(obj)) {
      ReadState quiet;
      return serde::decimal_from_float(PyFloat_AsDouble(obj), out, quiet) ? Strict::kOk : Strict::kBail;
    }
    int64_t v = 0;
    if (Leaf<int64_t>::read(obj, v, st, 0) != Strict::kOk) return Strict::kBail;
    out = kdecimal::Decimal::from_i64(v);
    return Strict::kOk;
  }
};

template <class T>
struct Leaf<std::optional<T>> {
  static Strict read(PyObject* obj, std::optional<T>& out, ReadState& st, int depth) {
    if (obj == Py_None) {
      out.reset();
      return Strict::kOk;
    }
    return strict_read(obj, out.emplace(), st, depth);
  }
};

template <class T>
struct Leaf<std::vector<T>> {
  static Strict read(PyObject* obj, std::vector<T>& out, ReadState& st, int depth) {
    bool list = PyList_CheckExact(obj);
    if (!list && !PyTuple_CheckExact(obj)) return is_scalar(obj) || PyDict_CheckExact(obj) ? Strict::kMismatch : Strict::kBail;
    Py_ssize_t n = list ? PyList_Size(obj) : PyTuple_Size(obj);
    out.clear();
    out.reserve(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* item = list ? PyList_GetItem(obj, i) : PyTuple_GetItem(obj, i);
      if (!poll(st) || !item || strict_read(item, out.emplace_back(), st, depth + 1) != Strict::kOk) {
        return Strict::kBail;
      }
    }
    return Strict::kOk;
  }
};

}  // namespace strict

template <class T>
Strict strict_read(PyObject* obj, T& out, ReadState& st, int depth) {
  if (depth > serde::kMaxDepth) return Strict::kBail;
  if constexpr (serde::RecordType<T>) {
    return strict::record(obj, out, st, depth);
  } else if constexpr (serde::EnumType<T>) {
    return strict::enumeration(obj, out);
  } else if constexpr (serde::UnionType<T>) {
    constexpr auto kind = T::union_info().kind;
    if constexpr (kind == serde::UnionKind::kInternal) return strict::internal(obj, out, st, depth);
    if constexpr (kind == serde::UnionKind::kUntagged) return strict::untagged(obj, out, st, depth);
    if constexpr (kind == serde::UnionKind::kExternal) return strict::external(obj, out);
  } else {
    return strict::Leaf<T>::read(obj, out, st, depth);
  }
}

// A buffered value read strictly when it can be, else through the tree.
template <class T, class Slow>
bool read_buffered(PyObject* obj, T& out, ReadState& st, Slow&& slow) {
  if (strict_read(obj, out, st, st.depth) == Strict::kOk) return true;
  if (st.aborted) return false;
  out = T{};
  serde::Value tree;
  return buffer(obj, tree, st) && slow(tree);
}

template <class T>
bool py_read(PyObject* obj, T& out, ReadState& st) {
  if constexpr (is_internal_union<T>()) {
    return read_buffered(obj, out, st, [&](const serde::Value& tree) {
      return serde::detail::read_internal(tree, out, st, true);
    });
  } else if constexpr (serde::needs_buffer<T>()) {
    return read_buffered(obj, out, st, [&](const serde::Value& tree) { return serde::read_value(tree, out, st); });
  } else if constexpr (serde::RecordType<T>) {
    serde::DepthGuard guard(st);
    if (!guard.ok()) return st.fail(serde::errors::recursion_limit());
    return detail::py_read_record(obj, out, st);
  } else if constexpr (serde::EnumType<T>) {
    return detail::py_read_enum(obj, out, st);
  } else if constexpr (serde::UnionType<T>) {
    return detail::py_read_external(obj, out, st);
  } else {
    return PyCodec<T>::read(obj, out, st);
  }
}

// The Python form of the walk: keys and variant names are the interpreter's
// interned strs, made once per name.
PyObject* interned(const serde::Name& n);

struct PySink {
  using Result = PyObject*;  // a new reference, or null with an error set
  using Map = Owned;
  static constexpr bool kPresentOnly = false;

  Map open_map() { return Owned::steal(PyDict_New()); }
  template <class Fn>
  bool entry(Map& dict, const serde::Name& key, Fn&& value) {
    if (dict.empty()) return false;
    Owned v = Owned::steal(value());
    PyObject* k = v.empty() ? nullptr : interned(key);
    return k && PyDict_SetItem(dict.get(), k, v.get()) == 0;
  }
  PyObject* close_map(Map& dict, bool ok) { return ok ? dict.release() : nullptr; }
  PyObject* name(const serde::Name& n) {
    PyObject* s = interned(n);
    Py_XINCREF(s);
    return s;
  }
  template <class F>
  PyObject* field(const typename F::Type& member) {
    using C = typename F::Codec;
    if constexpr (!std::is_void_v<C>) {
      static_assert(requires(serde::JsonWriter& w) { C::write(member, w); } == requires { C::py_write(member); },
                    "a field codec that writes one form must write every form");
    }
    if constexpr (requires { C::py_write(member); }) {
      return C::py_write(member);
    } else {
      return py_write(member);
    }
  }
  template <class T>
  PyObject* leaf(const T& x) {
    return PyCodec<T>::write(x);
  }
};

template <class T>
PyObject* py_write(const T& x) {
  PySink sink;
  return serde::walk(x, sink);
}

// ---- Leaf types ----

template <>
struct PyCodec<std::string> {
  static bool read(PyObject* obj, std::string& out, ReadState& st);
  static PyObject* write(const std::string& s) { return PyUnicode_FromStringAndSize(s.data(), s.size()); }
};

template <>
struct PyCodec<bool> {
  static bool read(PyObject* obj, bool& out, ReadState& st);
  static PyObject* write(bool b) { return PyBool_FromLong(b); }
};

// Unsigned 64-bit and signed 64-bit integers through __index__; narrower unsigned
// kinds through a signed 64-bit value checked against their range.
bool py_read_u64(PyObject* obj, uint64_t& out, ReadState& st);
bool py_read_i64(PyObject* obj, int64_t& out, ReadState& st);
bool py_read_narrow(PyObject* obj, int64_t lo, int64_t hi, int64_t& out, ReadState& st);

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct PyCodec<I> {
  static bool read(PyObject* obj, I& out, ReadState& st) {
    if constexpr (std::is_same_v<I, uint64_t>) {
      return py_read_u64(obj, out, st);
    } else if constexpr (std::is_same_v<I, int64_t>) {
      return py_read_i64(obj, out, st);
    } else {
      int64_t v = 0;
      if (!py_read_narrow(obj, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), v, st)) {
        return false;
      }
      out = static_cast<I>(v);
      return true;
    }
  }
  static PyObject* write(I i) {
    if constexpr (std::is_signed_v<I>) {
      return PyLong_FromLongLong(i);
    } else {
      return PyLong_FromUnsignedLongLong(i);
    }
  }
};

template <>
struct PyCodec<double> {
  static bool read(PyObject* obj, double& out, ReadState& st);
  static PyObject* write(double f) { return PyFloat_FromDouble(f); }
};

template <class T>
struct PyCodec<std::optional<T>> {
  static bool read(PyObject* obj, std::optional<T>& out, ReadState& st) {
    if (obj == Py_None) {
      out.reset();
      return true;
    }
    return py_read(obj, out.emplace(), st);
  }
  static PyObject* write(const std::optional<T>& x) {
    if (x) return py_write(*x);
    Py_INCREF(Py_None);
    return Py_None;
  }
};

template <class T>
struct PyCodec<std::vector<T>> {
  static bool read(PyObject* obj, std::vector<T>& out, ReadState& st) {
    serde::DepthGuard guard(st);
    if (!guard.ok()) return st.fail(serde::errors::recursion_limit());
    ItemSource src;
    if (!open_items(obj, src, st)) return false;
    out.clear();
    if (src.exact) out.reserve(static_cast<size_t>(src.len));
    return for_each_item(obj, src, st, [&](PyObject* item) { return py_read(item, out.emplace_back(), st); });
  }
  static PyObject* write(const std::vector<T>& xs) {
    Owned list = Owned::steal(PyList_New(static_cast<Py_ssize_t>(xs.size())));
    if (list.empty()) return nullptr;
    for (size_t i = 0; i < xs.size(); ++i) {
      PyObject* item = py_write(xs[i]);
      if (!item) return nullptr;
      PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);  // steals item
    }
    return list.release();
  }
};

// A fixed pair: read from a two-item sequence, written as a tuple.
template <class A, class B>
struct PyCodec<std::pair<A, B>> {
  static bool read(PyObject* obj, std::pair<A, B>& out, ReadState& st) {
    constexpr std::string_view kExpecting = serde::Codec<std::pair<A, B>>::kExpecting;
    ItemSource src;
    if (!open_items(obj, src, st)) return false;
    // Only the first two items are taken from an indexed sequence; its length counts the rest.
    std::vector<Owned> items;
    size_t total = 0;
    bool indexed = src.iter.empty();
    if (indexed) {
      total = static_cast<size_t>(src.len);
      src.len = std::min<Py_ssize_t>(src.len, 2);
    }
    if (!for_each_item(obj, src, st, [&](PyObject* item) {
          items.push_back(Owned::borrow(item));
          return true;
        })) {
      return false;
    }
    if (!indexed) total = items.size();
    if (items.empty()) return st.fail(serde::errors::invalid_length(0, kExpecting));
    if (!py_read(items[0].get(), out.first, st)) return false;
    if (items.size() < 2) return st.fail(serde::errors::invalid_length(1, kExpecting));
    if (!py_read(items[1].get(), out.second, st)) return false;
    return total == 2 || st.fail(serde::errors::extra_elements(total, 2));
  }
  static PyObject* write(const std::pair<A, B>& p) {
    Owned first = Owned::steal(py_write(p.first));
    Owned second = Owned::steal(py_write(p.second));
    if (first.empty() || second.empty()) return nullptr;
    return PyTuple_Pack(2, first.get(), second.get());
  }
};

template <class T>
struct PyCodec<serde::IndexMap<T>> {
  static bool read(PyObject* obj, serde::IndexMap<T>& out, ReadState& st) {
    serde::DepthGuard guard(st);
    if (!guard.ok()) return st.fail(serde::errors::recursion_limit());
    Entries entries;
    if (!map_entries(obj, entries, st)) return false;
    for (auto& [key, value] : entries) {
      std::string k;
      T x{};
      if (!PyCodec<std::string>::read(key.get(), k, st) || !py_read(value.get(), x, st)) return false;
      out.insert(std::move(k), std::move(x));
    }
    return true;
  }
  static PyObject* write(const serde::IndexMap<T>& m) {
    Owned dict = Owned::steal(PyDict_New());
    if (dict.empty()) return nullptr;
    for (const auto& [k, x] : m.entries) {
      Owned key = Owned::steal(PyUnicode_FromStringAndSize(k.data(), k.size()));
      Owned value = Owned::steal(py_write(x));
      if (key.empty() || value.empty() || PyDict_SetItem(dict.get(), key.get(), value.get()) != 0) {
        return nullptr;
      }
    }
    return dict.release();
  }
};

template <>
struct PyCodec<serde::Value> {
  static bool read(PyObject* obj, serde::Value& out, ReadState& st);
  static PyObject* write(const serde::Value& v);
};

// Numbers only: bools, texts and containers fail naming "a number".
template <>
struct PyCodec<kdecimal::Decimal> {
  static bool read(PyObject* obj, kdecimal::Decimal& out, ReadState& st);
  static PyObject* write(const kdecimal::Decimal& d);
};

template <>
struct PyCodec<serde::Unit> {
  static bool read(PyObject*, serde::Unit&, ReadState&) { return true; }
  static PyObject* write(const serde::Unit&) {
    Py_INCREF(Py_None);
    return Py_None;
  }
};

template <class Fn>
bool for_each_item(PyObject* obj, const ItemSource& src, ReadState& st, Fn&& fn) {
  if (src.iter.empty()) {
    for (Py_ssize_t i = 0; i < src.len; ++i) {
      if (!poll(st)) return false;
      Owned item = Owned::steal(PySequence_GetItem(obj, i));
      if (item.empty()) return fail_python(st);
      if (!fn(item.get())) return false;
    }
    return true;
  }
  for (;;) {
    Owned item = Owned::steal(PyIter_Next(src.iter.get()));
    if (item.empty()) return !PyErr_Occurred() || fail_python(st);
    if (!poll(st) || !fn(item.get())) return false;
  }
}

inline bool poll(ReadState& st) {
  if ((++st.work & 0xFFF) != 0 || PyErr_CheckSignals() == 0) return true;
  return fail_python(st);
}

}  // namespace kestrune::py
