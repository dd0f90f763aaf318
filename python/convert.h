// Python objects to records and back, generated from the record declarations.
//
// Direct reading walks the Python object once: booleans by truthiness, integers
// through __index__, texts only from str. Unions tagged by a key, untagged unions
// and records with a flattened member read by the tree's stricter rules, from the
// Python objects in place (PyNode).
//
// A failure ends as the text in ReadState::error with the interpreter's error
// indicator clear, and so does an Exception raised by the caller's own objects.
// Two kinds of exception abort the reading instead (ReadState::aborted) and stay
// set for the caller to see unchanged: one of the caller's that passes through
// (pending_passes_through), and whatever a signal handler raises while the
// reading polls for signals.
#pragma once

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "outcome.h"
#include "py.h"
#include "decimal_readers.h"
#include "serde/codec.h"

namespace kestrune::functions::expression {
class InputText;
struct InputValue;
}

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
// Fails with the pending Python exception's text, or aborts the reading when
// the exception passes through.
bool fail_python(ReadState& st);
// Aborts the reading on the exception that is set.
inline bool abort_reading(ReadState& st) {
  st.aborted = true;
  return false;
}

// isinstance() against one of the collections.abc types (`abc` gives it),
// whose own failure goes to the unraisable hook and counts as false; an
// exception that passes through aborts instead. An aborted reading tests nothing.
bool is_instance_quiet(PyObject* obj, PyObject* (*abc)(), ReadState& st);

// Counts a visited node; every few thousand, runs pending signal handlers so that
// Ctrl-C stops a long copy. False when a handler raised: the reading aborts on
// the handler's exception, whatever it is.
inline bool poll(ReadState& st);

// The outcome of a failed reading: its error text, or the exception that aborted it.
Outcome read_failure(const ReadState& st);

template <class T>
struct PyCodec;

// A name's interned str in the current interpreter, or null with an error set.
PyObject* interned(const serde::Name& n);
// The same, given the current interpreter's names (state().names), which a
// writer looks up once: the state is a thread-local, a call to reach.
inline PyObject* interned(const serde::Name& n, const std::vector<PyObject*>& names) {
  uint32_t slot = n.cache.load(std::memory_order_relaxed);
  if (slot != 0 && slot - 1 < names.size() && names[slot - 1]) return names[slot - 1];
  return interned(n);
}

template <class T>
bool py_read(PyObject* obj, T& out, ReadState& st);
// A new reference, or null with a Python error set.
template <class T>
PyObject* py_write(const T& x);

// ---- Reading Python objects by the tree's rules ----
//
// Unions and records with a flattened member read their value by the tree's
// rules. Instead of copying it into the tree first, PyNode takes each object as
// the tree would when the reader reaches it (the same kinds, the same failures)
// and reads it in place: a variant that does not fit fails at its first
// mismatch, without the rest of the value being looked at. A value that no
// field reads (an unknown key) is still taken as the tree would take it, so that
// what fails to buffer fails here too. A failure to take a value is hard: no
// other variant is tried.
class PyNode {
 public:
  using Kind = serde::Value::Kind;
  static constexpr bool kSkipWalks = true;
  static constexpr bool kReadsTaggedInOnePass = true;
  // The most entries a dict may have for a union tagged in it to be read in one pass.
  static constexpr size_t kOnePassEntries = 32;

  // Takes `obj` at nesting `depth` (1 for an argument), failing as buffering would.
  static bool make(PyObject* obj, int depth, PyNode& out, ReadState& st);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::kNull; }
  bool is_list() const { return kind_ == Kind::kList; }
  bool is_map() const { return kind_ == Kind::kMap; }
  bool as_bool() const { return u_ != 0; }
  uint64_t as_u64() const { return u_; }
  int64_t as_i64() const { return static_cast<int64_t>(u_); }
  double as_f64() const { return f_; }
  uint8_t width() const { return width_; }
  std::string_view text() const { return text_; }
  // A long str's length in code points (long_text_length); -1 for other kinds.
  int64_t code_points() const { return kind_ == Kind::kStr ? long_text_length(obj_.get(), text_) : -1; }

  template <class Fn>
  bool each_item(ReadState& st, Fn&& fn) const;
  template <class Fn>
  bool each_entry(ReadState& st, Fn&& fn) const;
  bool items(std::vector<PyNode>& out, size_t& total, size_t max, ReadState& st) const;
  template <class C>
  bool entries(C& out, ReadState& st) const;
  size_t size_hint() const;
  bool skip(ReadState& st) const;
  // A union tagged by `tag` read in one pass over a plain dict: an exact dict
  // of at most kOnePassEntries entries whose keys are exact strs and whose values
  // are of the exact built-in kinds (taking them runs no code of the caller's),
  // with an exact str at `tag` that names one of `variants`. `read` reads the
  // variant at a position from the other entries, taking each as it reaches it.
  // 1 read; 0 failed, with the failure that taking every entry first would
  // report; -1 not a plain dict tagged so, and nothing taken or reported.
  using ReadVariant = bool (*)(void* out, int idx, const serde::detail::TaggedRest<PyNode>& rest, ReadState& st);
  template <size_t K>
  int read_tagged(std::string_view tag, const std::array<std::string_view, K>& variants, ReadState& st,
                  ReadVariant read, void* out) const {
    return read_tagged(tag, variants.data(), K, st, read, out);
  }
  int read_tagged(std::string_view tag, const std::string_view* variants, size_t count, ReadState& st,
                  ReadVariant read, void* out) const;
  // Whether the whole value could be taken as a copy takes it: every node is
  // visited (depth bounds the walk, polling lets Ctrl-C stop it), but a range
  // is settled by its first and last items, since the others lie between them.
  bool take_all(ReadState& st) const;

  PyNode() = default;
  PyNode(const PyNode& o)
      : obj_(Owned::borrow(o.obj_.get())), kind_(o.kind_), width_(o.width_), depth_(o.depth_), u_(o.u_),
        f_(o.f_), text_(o.text_) {}
  PyNode(PyNode&&) noexcept = default;
  PyNode& operator=(PyNode&&) noexcept = default;
  PyNode& operator=(const PyNode& o) {
    if (this != &o) *this = PyNode(o);
    return *this;
  }

 private:
  // Takes obj_ (already held) at nesting `depth`.
  bool classify(int depth, ReadState& st);
  // Takes a map entry's key, then its value.
  static bool take_entry(PyObject* k, PyObject* v, int depth, PyNode& key, PyNode& value, ReadState& st);
  // Whether a range's items can all be taken, judged by its ends alone.
  bool range_takes_whole(ReadState& st) const;

  Owned obj_;
  Kind kind_ = Kind::kNull;
  uint8_t width_ = 64;
  int depth_ = 0;
  uint64_t u_ = 0;
  double f_ = 0;
  std::string_view text_;  // a str's UTF-8 or a bytes object's data, held by obj_
};

template <class Fn>
bool PyNode::each_item(ReadState& st, Fn&& fn) const {
  PyObject* obj = obj_.get();
  auto visit = [&](PyObject* item) {
    PyNode node;
    return make(item, depth_ + 1, node, st) && fn(static_cast<const PyNode&>(node));
  };
  if (PyList_CheckExact(obj) || PyTuple_CheckExact(obj)) {
    // The length is taken first; a list that the caller's code shortens
    // meanwhile fails on the missing item.
    bool list = PyList_CheckExact(obj);
    Py_ssize_t n = list ? PyList_Size(obj) : PyTuple_Size(obj);
    for (Py_ssize_t i = 0; i < n; ++i) {
      Owned item = Owned::borrow(list ? PyList_GetItem(obj, i) : PyTuple_GetItem(obj, i));
      if (item.empty()) return fail_python(st);
      if (!visit(item.get())) return false;
    }
    return true;
  }
  ItemSource src;
  return open_items(obj, src, st) && for_each_item(obj, src, st, visit);
}

template <class Fn>
bool PyNode::each_entry(ReadState& st, Fn&& fn) const {
  PyObject* obj = obj_.get();
  auto visit = [&](PyObject* k, PyObject* v) {
    // Both are held before either is looked at: that may run the caller's code.
    PyNode key, value;
    key.obj_ = Owned::borrow(k);
    value.obj_ = Owned::borrow(v);
    return key.classify(depth_ + 1, st) && value.classify(depth_ + 1, st) &&
           fn(static_cast<const PyNode&>(key), static_cast<const PyNode&>(value));
  };
  if (PyDict_CheckExact(obj)) {
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    while (PyDict_Next(obj, &pos, &k, &v)) {
      if (!visit(k, v)) return false;
    }
    return true;
  }
  Entries entries;
  if (!map_entries(obj, entries, st)) return false;
  for (auto& [k, v] : entries) {
    if (!visit(k.get(), v.get())) return false;
  }
  return true;
}

template <class C>
bool PyNode::entries(C& out, ReadState& st) const {
  PyObject* obj = obj_.get();
  if (!PyDict_CheckExact(obj)) {
    return each_entry(st, [&](const PyNode& k, const PyNode& v) {
      out.emplace_back(k, v);
      return true;
    });
  }
  // Built in place; a plain dict's size is known.
  serde::reserve_capped(out, static_cast<size_t>(PyDict_Size(obj)));
  Py_ssize_t pos = 0;
  PyObject *k, *v;
  while (PyDict_Next(obj, &pos, &k, &v)) {
    auto& [key, value] = out.emplace_back();
    key.obj_ = Owned::borrow(k);
    value.obj_ = Owned::borrow(v);
    if (!key.classify(depth_ + 1, st) || !value.classify(depth_ + 1, st)) return false;
  }
  return true;
}

// Reads `obj` by the tree's rules in place with read(node). A failure is
// reported as copying the whole value first would report it: when the value
// cannot be taken whole, that failure (the first in order) wins over what the
// reading found. Only failures pay for the second look.
bool rescan_failure(PyObject* obj, ReadState& st);

template <class Read>
bool read_in_place(PyObject* obj, ReadState& st, Read&& read) {
  PyNode node;
  if (PyNode::make(obj, st.depth + 1, node, st) && read(static_cast<const PyNode&>(node))) return true;
  return rescan_failure(obj, st);
}

namespace detail {

// A field codec reads by the tree's rules (`read`, generic over the node), and
// may add its own direct reading (`py_read`); either way it is honoured here.
template <class F>
bool py_read_field(PyObject* obj, typename F::Type& member, ReadState& st) {
  using C = typename F::Codec;
  if constexpr (requires { C::py_read(obj, member, st); }) {
    return C::py_read(obj, member, st);
  } else if constexpr (requires(const PyNode& n) { C::read(n, member, st); }) {
    return read_in_place(obj, st, [&](const PyNode& node) { return C::read(node, member, st); });
  } else {
    static_assert(!requires(const serde::TreeNode& n) { C::read(n, member, st); },
                  "a field codec must read any node, not the tree only");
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
    if (!PyDict_Check(obj) && !is_instance_quiet(obj, mapping_abc, st)) {
      return st.fail(serde::errors::enum_str_or_dict()), -1;
    }
    if (!map_entries(obj, entries, st)) return -1;
    if (entries.size() != 1) return st.fail(serde::errors::enum_one_key()), -1;
    name_obj = entries[0].first.get();
    data = entries[0].second.get();
    if (!PyUnicode_Check(name_obj)) return st.fail(serde::errors::dict_keys_must_be_str()), -1;
  }
  std::string_view name;
  if (!utf8_view(name_obj, name)) return fail_python(st), -1;
  for (size_t i = 0; i < N; ++i) {
    if (serde::same_text(variants[i], name)) return static_cast<int>(i);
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

// A function input: in one pass where it is plainly valid, else by the tree's
// rules (the general reading, which alone makes the error texts).
bool py_read_input_value(PyObject* obj, functions::expression::InputValue& out, ReadState& st);
bool py_read_input_value_general(PyObject* obj, functions::expression::InputValue& out, ReadState& st);

template <class T>
bool py_read(PyObject* obj, T& out, ReadState& st) {
  if constexpr (std::is_same_v<T, functions::expression::InputValue>) {
    return py_read_input_value(obj, out, st);
  } else if constexpr (serde::needs_buffer<T>()) {
    return read_in_place(obj, st, [&](const PyNode& node) {
      if constexpr (is_internal_union<T>()) {
        return serde::detail::read_internal(node, out, st, true);
      } else {
        return serde::read_node(node, out, st);
      }
    });
  } else if constexpr (serde::RecordType<T>) {
    serde::DepthGuard guard(st);
    if (!guard.ok()) return st.fail_hard(serde::errors::recursion_limit());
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

struct PySink {
  using Result = PyObject*;  // a new reference, or null with an error set
  using Map = Owned;
  static constexpr serde::Absent kAbsent = serde::Absent::kAsDeclared;

  const std::vector<PyObject*>& names = state().names;

  Map open_map() { return Owned::steal(PyDict_New()); }
  template <class Fn>
  bool entry(Map& dict, const serde::Name& key, Fn&& value) {
    if (dict.empty()) return false;
    Owned v = Owned::steal(value());
    PyObject* k = v.empty() ? nullptr : interned(key, names);
    return k && PyDict_SetItem(dict.get(), k, v.get()) == 0;
  }
  PyObject* close_map(Map& dict, bool ok) { return ok ? dict.release() : nullptr; }
  PyObject* name(const serde::Name& n) {
    PyObject* s = interned(n, names);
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

// Written as a string (python/input_value.cpp); read as one of an input's
// variants, through the node's reader.
template <>
struct PyCodec<functions::expression::InputText> {
  static PyObject* write(const functions::expression::InputText& x);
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

// A Python list of the items of any indexable list of records.
template <class List>
PyObject* write_list(const List& xs) {
  Owned list = Owned::steal(PyList_New(static_cast<Py_ssize_t>(xs.size())));
  if (list.empty()) return nullptr;
  for (size_t i = 0; i < xs.size(); ++i) {
    PyObject* item = py_write(xs[i]);
    if (!item) return nullptr;
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);  // steals item
  }
  return list.release();
}

template <class T>
struct PyCodec<std::vector<T>> {
  static bool read(PyObject* obj, std::vector<T>& out, ReadState& st) {
    serde::DepthGuard guard(st);
    if (!guard.ok()) return st.fail(serde::errors::recursion_limit());
    ItemSource src;
    if (!open_items(obj, src, st)) return false;
    out.clear();
    if (src.exact) serde::reserve_capped(out, static_cast<size_t>(src.len));
    return for_each_item(obj, src, st, [&](PyObject* item) { return py_read(item, out.emplace_back(), st); });
  }
  static PyObject* write(const std::vector<T>& xs) { return write_list(xs); }
};

template <class T>
struct PyCodec<serde::SharedList<T>> {
  static bool read(PyObject* obj, serde::SharedList<T>& out, ReadState& st) {
    serde::DepthGuard guard(st);
    if (!guard.ok()) return st.fail(serde::errors::recursion_limit());
    ItemSource src;
    if (!open_items(obj, src, st)) return false;
    out.clear();
    return for_each_item(obj, src, st, [&](PyObject* item) {
      T x{};
      if (!py_read(item, x, st)) return false;
      std::string key = serde::to_json(x);
      out.push_back(std::move(x), std::move(key));
      return true;
    });
  }
  static PyObject* write(const serde::SharedList<T>& xs) { return write_list(xs); }
};

template <class T>
struct PyCodec<serde::Box<T>> {
  static bool read(PyObject* obj, serde::Box<T>& out, ReadState& st) { return py_read(obj, *out, st); }
  static PyObject* write(const serde::Box<T>& x) { return py_write(*x); }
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
  return abort_reading(st);
}

}  // namespace kestrune::py
