/*
 * Turns Python objects into input for the serde reading and turns serde Values back into Python
 * objects. An object is either buffered whole into a Value tree (buffer) or classified as a PyNode
 * for reading in place, with read_tagged as a one-pass fast road for tagged unions. Both test
 * kinds in a fixed order: exact built-in types, then subclasses, then the Sequence and Mapping
 * ABCs, then dataclasses; anything else is unsupported. Failures are kept in the ReadState: a
 * Python exception becomes a hard error with its text, or aborts the reading and stays pending
 * when it must pass through.
 */
#include "convert.h"

#include <algorithm>
#include <atomic>

#include "decimal/float_conversion.h"
#include "native_stack/native_stack.h"

namespace kestrune::py {
namespace {

using serde::Value;
namespace errors = serde::errors;

// Builds the int once and shares it between threads with a compare-exchange; a thread that loses
// the race drops its own object and returns the winner's. If building fails, null comes back with
// the exception set and the slot stays empty, so a later call tries again. Cached objects are
// never released.
PyObject* cached_int(std::atomic<PyObject*>& slot, const char* digits) {
  if (PyObject* p = slot.load()) return p;
  PyObject* made = PyLong_FromString(digits, nullptr, 10);
  PyObject* expected = nullptr;
  if (made && !slot.compare_exchange_strong(expected, made)) {
    Py_DECREF(made);
    return expected;
  }
  return made;
}

// Integers beyond 64 bits: the 128-bit texts, or the interpreter's overflow.
bool fail_wide_int(PyObject* obj, bool negative, ReadState& st, std::string_view expected = "any value") {
  // The bounds are 2**128 for non-negative values and -2**127 for negative ones. An int within
  // them is reported as an invalid i128 or u128 carrying its digits. An int past them gets the
  // interpreter's own OverflowError text.
  static std::atomic<PyObject*> two_128{nullptr}, minus_two_127{nullptr};
  PyObject* bound = negative ? cached_int(minus_two_127, "-170141183460469231731687303715884105728")
                             : cached_int(two_128, "340282366920938463463374607431768211456");
  if (!bound) return fail_python(st);
  // Negative values are inside when >= -2**127, others when < 2**128. For example, 2**64 is
  // inside, so it fails as "integer `18446744073709551616` as u128".
  int inside = PyObject_RichCompareBool(obj, bound, negative ? Py_GE : Py_LT);
  if (inside < 0) return fail_python(st);
  if (!inside) return st.fail_hard(errors::python_exception("OverflowError", "int too big to convert"));
  Owned text = Owned::steal(PyObject_Str(obj));
  std::string_view digits;
  if (text.empty() || !utf8_view(text.get(), digits)) return fail_python(st);
  return st.fail_hard(errors::invalid_type(
      "integer `" + std::string(digits) + (negative ? "` as i128" : "` as u128"), expected));
}

// The smallest of 8, 16, 32 or 64 bits that holds the value: 255 gives 8 and 300 gives 16. On the
// signed side, -128 gives 8 and -129 gives 16.
uint8_t unsigned_width(uint64_t u) { return u <= 0xFF ? 8 : u <= 0xFFFF ? 16 : u <= 0xFFFFFFFF ? 32 : 64; }
uint8_t signed_width(int64_t i) { return i >= -128 ? 8 : i >= -32768 ? 16 : i >= -2147483648LL ? 32 : 64; }

// An int within the 64-bit ranges as a tree integer's kind, bits and width;
// wider ones fail, naming `expected`.
bool int_parts(PyObject* obj, Value::Kind& kind, uint64_t& bits, uint8_t& width, ReadState& st,
               std::string_view expected) {
  // Beyond long long the call sets overflow to 1 or -1 instead of raising. So a -1 result with an
  // exception set means a real failure, such as an `__index__` that raised.
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(obj, &overflow);
  if (v == -1 && PyErr_Occurred()) return fail_python(st);
  if (overflow == 0) {
    // Non-negative values that fit are unsigned and only negatives are signed. For example, 5
    // becomes kU64 with width 8.
    kind = v >= 0 ? Value::Kind::kU64 : Value::Kind::kI64;
    bits = static_cast<uint64_t>(v);
    width = v >= 0 ? unsigned_width(static_cast<uint64_t>(v)) : signed_width(v);
    return true;
  }
  if (overflow > 0) {
    // Positive overflow may still fit 64 unsigned bits: 2**63 reads as kU64 with width 64.
    unsigned long long u = PyLong_AsUnsignedLongLong(obj);
    if (!(u == static_cast<unsigned long long>(-1) && PyErr_Occurred())) {
      kind = Value::Kind::kU64;
      bits = u;
      width = 64;
      return true;
    }
    // The OverflowError from the unsigned attempt is cleared, because fail_wide_int runs its own
    // comparisons and builds its own error.
    PyErr_Clear();
  }
  return fail_wide_int(obj, overflow < 0, st, expected);
}

bool int_value(PyObject* obj, Value& out, ReadState& st, std::string_view expected) {
  Value::Kind kind;
  uint64_t bits = 0;
  uint8_t width = 64;
  if (!int_parts(obj, kind, bits, width, st, expected)) return false;
  // For kI64 the stored bits are reinterpreted as the signed value that int_parts cast from.
  out = kind == Value::Kind::kU64 ? Value::u64(bits, width) : Value::i64(static_cast<int64_t>(bits), width);
  return true;
}

bool buffer_int(PyObject* obj, Value& out, ReadState& st) { return int_value(obj, out, st, "any value"); }

// The UTF-8 view points into the Python object, so the text is copied into the Value.
bool buffer_text(PyObject* obj, Value& out, ReadState& st) {
  std::string_view s;
  if (!utf8_view(obj, s)) return fail_python(st);
  out = Value::str(std::string(s));
  return true;
}


// Entries are appended in iteration order and buffered in place. On a failure `out` is left
// untouched, and the partly built map is discarded.
bool buffer_map(PyObject* obj, Value& out, ReadState& st) {
  if (PyDict_CheckExact(obj)) {
    // Strong references only while an entry is buffered: buffering a plain dict's
    // keys and values can run Python code only inside the objects it holds.
    Value::Map map;
    serde::reserve_capped(map, static_cast<size_t>(PyDict_Size(obj)));
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    while (PyDict_Next(obj, &pos, &k, &v)) {
      // Each entry gets its own strong references, so buffering one entry cannot free the key or
      // value being read if the dict changes.
      Owned key = Owned::borrow(k), value = Owned::borrow(v);
      auto& entry = map.emplace_back();
      if (!buffer(key.get(), entry.first, st) || !buffer(value.get(), entry.second, st)) return false;
    }
    out = Value::map(std::move(map));
    return true;
  }
  // Dict subclasses, mappings and dataclasses are paired through map_entries and buffered
  // afterwards.
  Entries entries;
  if (!map_entries(obj, entries, st)) return false;
  Value::Map map;
  serde::reserve_capped(map, entries.size());
  for (auto& [k, v] : entries) {
    auto& entry = map.emplace_back();
    if (!buffer(k.get(), entry.first, st) || !buffer(v.get(), entry.second, st)) return false;
  }
  out = Value::map(std::move(map));
  return true;
}

// Returns true, with `fields` set, when the attribute exists. An AttributeError is cleared and
// means "not a dataclass" with no failure. Any other exception, or a failure to get the interned
// name, is recorded in `st` and sets `failed`, so the caller stops instead of trying the next
// kind.
bool has_dataclass_fields(PyObject* obj, Owned& fields, ReadState& st, bool& failed) {
  static const NameId id = name_id("__dataclass_fields__");
  PyObject* attr = name(id);
  if (!attr) {
    failed = !fail_python(st);
    return false;
  }
  fields = Owned::steal(PyObject_GetAttr(obj, attr));
  if (!fields.empty()) return true;
  if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
    PyErr_Clear();
    return false;
  }
  failed = !fail_python(st);
  return false;
}

// A value of no kind the reading knows, named by its type.
bool fail_unsupported(PyObject* obj, ReadState& st) {
  // Getting the qualified name may itself raise; the reading then aborts with that exception
  // pending.
  std::string type = qualname_of(obj);
  if (PyErr_Occurred()) return abort_reading(st);
  return st.fail_hard(errors::unsupported_type(type));
}

}  // namespace

// The cache holds the id plus one, so 0 means "not looked up yet". With relaxed ordering, the
// worst a race does is repeat the lookup.
PyObject* interned(const serde::Name& n) {
  uint32_t slot = n.cache.load(std::memory_order_relaxed);
  if (slot == 0) {
    slot = name_id(n.text) + 1;
    n.cache.store(slot, std::memory_order_relaxed);
  }
  return name(slot - 1);
}

// An exception that must pass through, or one whose text cannot be taken, aborts the reading and
// stays pending. Otherwise its text becomes the hard error.
bool fail_python(ReadState& st) {
  if (pending_passes_through()) return abort_reading(st);
  std::optional<std::string> text = take_error_text();
  if (!text) return abort_reading(st);
  return st.fail_hard(std::move(*text));
}

// On an aborted reading the pending outcome leaves the Python exception set for the caller; any
// other failure returns the recorded message.
Outcome read_failure(const ReadState& st) { return st.aborted ? Outcome::pending() : Outcome::error(st.error); }

bool fail_not_instance(PyObject* obj, const char* target, ReadState& st) {
  if (st.aborted) return false;
  // None is reported with an empty type name and a flag instead of its qualified name.
  std::string type = obj == Py_None ? "" : qualname_of(obj);
  if (PyErr_Occurred()) return abort_reading(st);
  return st.fail_hard(errors::not_an_instance(type, target, obj == Py_None));
}

// The ABC getter may return null and the instance check may raise. An exception that must pass
// through aborts the reading. Any other exception is reported as unraisable and counted as "not an
// instance", so classification goes on to the next kind.
bool is_instance_quiet(PyObject* obj, PyObject* (*abc)(), ReadState& st) {
  if (st.aborted) return false;
  PyObject* type = abc();
  int r = type ? PyObject_IsInstance(obj, type) : -1;
  if (r < 0) {
    if (pending_passes_through()) return abort_reading(st);
    PyErr_WriteUnraisable(obj);
    return false;
  }
  return r == 1;
}

// Three roads. An exact dict yields its entries with references held. A dataclass pairs the
// `__dataclass_fields__` keys with values from `__dict__`. Any other dict subclass or Mapping
// pairs keys() with values().
bool map_entries(PyObject* obj, Entries& out, ReadState& st) {
  if (PyDict_CheckExact(obj)) {
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    serde::reserve_capped(out, static_cast<size_t>(PyDict_Size(obj)));
    while (PyDict_Next(obj, &pos, &key, &value)) out.emplace_back(Owned::borrow(key), Owned::borrow(value));
    return true;
  }
  Owned fields;
  bool failed = false;
  if (has_dataclass_fields(obj, fields, st, failed)) {
    static const NameId dict_id = name_id("__dict__");
    if (!PyDict_Check(fields.get())) return fail_not_instance(fields.get(), "dict", st);
    PyObject* dict_name = name(dict_id);
    Owned values = Owned::steal(dict_name ? PyObject_GetAttr(obj, dict_name) : nullptr);
    if (values.empty()) return fail_python(st);
    if (!PyDict_Check(values.get())) return fail_not_instance(values.get(), "dict", st);
    // The keys are copied first and held: looking one up runs its own __eq__,
    // which may change either dict.
    Owned keys = Owned::steal(PyDict_Keys(fields.get()));
    if (keys.empty()) return fail_python(st);
    Py_ssize_t n = PyList_Size(keys.get());
    serde::reserve_capped(out, static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
      Owned key = Owned::borrow(PyList_GetItem(keys.get(), i));
      PyObject* value = PyDict_GetItemWithError(values.get(), key.get());
      if (!value) {
        // A declared field missing from `__dict__` fails as a KeyError naming it, unless the
        // lookup already raised its own error.
        if (!PyErr_Occurred()) PyErr_SetObject(PyExc_KeyError, key.get());
        return fail_python(st);
      }
      out.emplace_back(std::move(key), Owned::borrow(value));
    }
    return true;
  }
  if (failed) return false;
  // Dict subclasses skip the ABC test; everything else must be a Mapping.
  if (!PyDict_Check(obj) && !is_instance_quiet(obj, mapping_abc, st)) return fail_not_instance(obj, "Mapping", st);
  Owned keys = Owned::steal(PyMapping_Keys(obj));
  if (keys.empty()) return fail_python(st);
  Owned values = Owned::steal(PyMapping_Values(obj));
  if (values.empty()) return fail_python(st);
  Py_ssize_t len = PyMapping_Size(obj);
  if (len < 0) return fail_python(st);
  std::vector<Owned> ks, vs;
  if (!sequence_items(keys.get(), ks, st) || !sequence_items(values.get(), vs, st)) return false;
  // Pairs only as many entries as the shortest of len(), keys() and values(). A mapping whose len
  // is 3 but whose values() yields 2 gives 2 entries, not a failure.
  size_t n = std::min({static_cast<size_t>(len), ks.size(), vs.size()});
  for (size_t i = 0; i < n; ++i) out.emplace_back(std::move(ks[i]), std::move(vs[i]));
  return true;
}

bool open_items(PyObject* obj, ItemSource& src, ReadState& st) {
  // A bytearray is a Sequence to Python, never a list here.
  if (PyByteArray_Check(obj)) return fail_not_instance(obj, "bytes", st);
  // Lists, tuples and Sequences are read by index with their reported length. Only exact lists and
  // tuples are marked exact, because only their length is relied on for reserving storage.
  if (PyList_Check(obj) || PyTuple_Check(obj) || is_instance_quiet(obj, sequence_abc, st)) {
    src.len = PySequence_Size(obj);
    if (src.len < 0) return fail_python(st);
    src.exact = PyList_CheckExact(obj) || PyTuple_CheckExact(obj);
    return true;
  }
  // A failed ABC test may have aborted the reading, and that must not turn into a "not a Sequence"
  // error.
  if (st.aborted) return false;
  // Sets and frozensets have no index, so they are iterated instead.
  if (PyAnySet_Check(obj)) {
    src.iter = Owned::steal(PyObject_GetIter(obj));
    return !src.iter.empty() || fail_python(st);
  }
  return fail_not_instance(obj, "Sequence", st);
}

bool sequence_items(PyObject* obj, std::vector<Owned>& out, ReadState& st) {
  ItemSource src;
  if (!open_items(obj, src, st)) return false;
  // Storage is reserved only for exact lists and tuples; other sequences grow as items come.
  if (src.exact) serde::reserve_capped(out, static_cast<size_t>(src.len));
  return for_each_item(obj, src, st, [&](PyObject* item) {
    out.push_back(Owned::borrow(item));
    return true;
  });
}

// Buffers each item as it is taken, so that a long or endless sequence fails at
// its first bad item.
bool buffer_sequence(PyObject* obj, Value& out, ReadState& st) {
  ItemSource src;
  if (!open_items(obj, src, st)) return false;
  Value::List list;  // sized by what is read, not by the caller's length
  if (!for_each_item(obj, src, st, [&](PyObject* item) { return buffer(item, list.emplace_back(), st); })) {
    return false;
  }
  out = Value::list(std::move(list));
  return true;
}

bool buffer(PyObject* obj, Value& out, ReadState& st) {
  // The guard counts this level of nesting against the depth bound for as long as the buffering
  // below it runs.
  serde::DepthGuard guard(st);
  // A thread with a small stack may run out before the depth bound.
  if (!guard.ok() || st.stack_low()) return st.fail_hard(errors::recursion_limit());
  // poll lets a pending signal or an earlier abort stop a long buffering here.
  if (!poll(st)) return false;
  if (obj == Py_None) {
    out = Value::null();
    return true;
  }
  // Bools are tested before ints because bool is an int subclass; True must not buffer as 1.
  if (PyBool_Check(obj)) {
    out = Value::boolean(obj == Py_True);
    return true;
  }
  if (PyLong_Check(obj)) return buffer_int(obj, out, st);
  if (PyList_Check(obj) || PyTuple_Check(obj)) return buffer_sequence(obj, out, st);
  if (PyDict_Check(obj)) return buffer_map(obj, out, st);
  if (PyUnicode_Check(obj)) return buffer_text(obj, out, st);
  if (PyBytes_Check(obj)) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    // The bytes are copied, so the Value does not depend on the Python object staying alive.
    if (PyBytes_AsStringAndSize(obj, &data, &size) != 0) return fail_python(st);
    out = Value::bytes(std::string(data, static_cast<size_t>(size)));
    return true;
  }
  // A bytearray fails as "not bytes" here so that the Sequence test below never reads it as a list
  // of ints.
  if (PyByteArray_Check(obj)) return fail_not_instance(obj, "bytes", st);
  if (PyFloat_Check(obj)) {
    out = Value::f64(PyFloat_AsDouble(obj));
    return true;
  }
  // Past the concrete types, sets and Sequences buffer as lists and Mappings as maps.
  if (PyAnySet_Check(obj) || is_instance_quiet(obj, sequence_abc, st)) return buffer_sequence(obj, out, st);
  if (is_instance_quiet(obj, mapping_abc, st)) return buffer_map(obj, out, st);
  if (st.aborted) return false;
  Owned fields;
  bool failed = false;
  // A dataclass buffers as a map; buffer_map reaches its fields through map_entries, which looks
  // up `__dataclass_fields__` again.
  if (has_dataclass_fields(obj, fields, st, failed)) return buffer_map(obj, out, st);
  if (failed) return false;
  return fail_unsupported(obj, st);
}

bool PyNode::make(PyObject* obj, int depth, PyNode& out, ReadState& st) {
  // The node holds its own reference, so the text views it takes stay valid for as long as the
  // node lives.
  out.obj_ = Owned::borrow(obj);
  return out.classify(depth, st);
}

bool PyNode::classify(int depth, ReadState& st) {
  PyNode& out = *this;
  PyObject* obj = obj_.get();
  // `depth` arrives from the caller, unlike the guard in buffer; a thread low on stack fails the
  // same way.
  if (depth > serde::kMaxDepth || st.stack_low()) {
    return st.fail_hard(errors::recursion_limit());
  }
  if (!poll(st)) return false;
  out.depth_ = depth;
  // The common exact types, told apart by their type object alone.
  PyTypeObject* type = Py_TYPE(obj);
  // The exact built-in types are told apart by type identity alone, which runs no Python code.
  // Subclasses fall through to the checks below.
  if (type == &PyUnicode_Type) {
    if (!utf8_view(obj, out.text_)) return fail_python(st);
    out.kind_ = Kind::kStr;
    return true;
  }
  if (type == &PyDict_Type) {
    out.kind_ = Kind::kMap;
    return true;
  }
  if (type == &PyList_Type || type == &PyTuple_Type) {
    out.kind_ = Kind::kList;
    return true;
  }
  // For ints, int_parts sets the node's kind to kU64 or kI64 along with its bits and width. An int
  // past 64 bits fails here, when the node is made.
  if (type == &PyLong_Type) return int_parts(obj, out.kind_, out.u_, out.width_, st, "any value");
  if (type == &PyFloat_Type) {
    out.kind_ = Kind::kF64;
    out.f_ = PyFloat_AsDouble(obj);
    return true;
  }
  if (obj == Py_None) {
    out.kind_ = Kind::kNull;
    return true;
  }
  if (PyBool_Check(obj)) {
    out.kind_ = Kind::kBool;
    // A bool node keeps its truth in the same field as an integer's bits.
    out.u_ = obj == Py_True;
    return true;
  }
  if (PyLong_Check(obj)) return int_parts(obj, out.kind_, out.u_, out.width_, st, "any value");
  if (PyList_Check(obj) || PyTuple_Check(obj)) {
    out.kind_ = Kind::kList;
    return true;
  }
  if (PyDict_Check(obj)) {
    out.kind_ = Kind::kMap;
    return true;
  }
  if (PyUnicode_Check(obj)) {
    if (!utf8_view(obj, out.text_)) return fail_python(st);
    out.kind_ = Kind::kStr;
    return true;
  }
  if (PyBytes_Check(obj)) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(obj, &data, &size) != 0) return fail_python(st);
    // The view points into the bytes object's buffer, which the node's reference keeps alive.
    out.text_ = std::string_view(data, static_cast<size_t>(size));
    out.kind_ = Kind::kBytes;
    return true;
  }
  if (PyByteArray_Check(obj)) return fail_not_instance(obj, "bytes", st);
  if (PyFloat_Check(obj)) {
    out.kind_ = Kind::kF64;
    out.f_ = PyFloat_AsDouble(obj);
    return true;
  }
  if (PyAnySet_Check(obj) || is_instance_quiet(obj, sequence_abc, st)) {
    out.kind_ = Kind::kList;
    return true;
  }
  if (is_instance_quiet(obj, mapping_abc, st)) {
    out.kind_ = Kind::kMap;
    return true;
  }
  // An ABC test that aborted must stop here before the dataclass lookup runs more code.
  if (st.aborted) return false;
  Owned fields;
  bool failed = false;
  if (has_dataclass_fields(obj, fields, st, failed)) {
    out.kind_ = Kind::kMap;
    return true;
  }
  if (failed) return false;
  return fail_unsupported(obj, st);
}

// After a typed read fails, takes the whole object in a fresh state, one level deeper, to learn
// whether the general road would meet an earlier failure in taking it. If everything can be taken,
// the original error stands. Otherwise the scan's error, or its abort, replaces it. The work count
// carries across.
bool rescan_failure(PyObject* obj, ReadState& st) {
  if (st.aborted) return false;
  ReadState scan;
  scan.depth = st.depth;
  scan.work = st.work;
  PyNode node;
  if (PyNode::make(obj, st.depth + 1, node, scan) && node.take_all(scan)) return false;
  st.work = scan.work;
  if (scan.aborted) {
    st.aborted = true;
    return false;
  }
  st.error.clear();
  st.hard = false;
  return st.fail_hard(std::move(scan.error));
}

// A plain list's or tuple's length, which the reading caps before it sizes
// storage (kReserveBytes): each item it holds by one pointer may read into a
// record a hundred times larger, and the reading may fail on an early item or on
// the rule that bounds the list. Another sequence's length is only its claim.
size_t PyNode::size_hint() const {
  PyObject* obj = obj_.get();
  if (PyList_CheckExact(obj)) return static_cast<size_t>(PyList_Size(obj));
  if (PyTuple_CheckExact(obj)) return static_cast<size_t>(PyTuple_Size(obj));
  // Other sequences give 0, so nothing is reserved on their claim.
  return 0;
}

namespace {

// Whether taking obj as a node runs no code of the caller's.
bool plain(PyObject* obj) {
  // Only these exact types and None qualify, because taking them never runs user-defined methods.
  PyTypeObject* type = Py_TYPE(obj);
  return type == &PyUnicode_Type || type == &PyDict_Type || type == &PyList_Type || type == &PyLong_Type ||
         type == &PyFloat_Type || type == &PyTuple_Type || type == &PyBool_Type || obj == Py_None;
}

// Strong references to up to kOnePassEntries entries of a dict, taken in order:
// only those taken are let go.
class HeldEntries {
 public:
  HeldEntries() = default;
  HeldEntries(const HeldEntries&) = delete;
  HeldEntries& operator=(const HeldEntries&) = delete;
  ~HeldEntries() {
    for (size_t i = 0; i < 2 * count_; ++i) Py_DECREF(objs_[i]);
  }
  void push(PyObject* key, PyObject* value) {
    Py_INCREF(key);
    Py_INCREF(value);
    objs_[2 * count_] = key;
    objs_[2 * count_ + 1] = value;
    ++count_;
  }
  size_t size() const { return count_; }
  PyObject* key(size_t i) const { return objs_[2 * i]; }
  PyObject* value(size_t i) const { return objs_[2 * i + 1]; }

 private:
  PyObject* objs_[2 * PyNode::kOnePassEntries];
  size_t count_ = 0;
};

// The one pass's entries and where its walk stopped.
struct OnePass {
  const HeldEntries* entries;
  size_t count;
  size_t tag_at;
  int depth;
  ReadState* st;
  // Starts equal to `count`, which means no visited entry has failed.
  size_t failed_at;  // the entry whose reading failed, once taken
};

// A text that could not be had as UTF-8 before the one pass began: taking it
// fails again on the general road, which reports it in its place. An exception
// that passes through (exhausted memory) aborts the reading at once.
int general_road(ReadState& st) {
  if (pending_passes_through()) return abort_reading(st), 0;
  PyErr_Clear();
  return -1;
}

}  // namespace

bool PyNode::take_entry(PyObject* k, PyObject* v, int depth, PyNode& key, PyNode& value, ReadState& st) {
  key.obj_ = Owned::borrow(k);
  value.obj_ = Owned::borrow(v);
  // The value is classified only after the key has been taken.
  return key.classify(depth, st) && value.classify(depth, st);
}

// A fast road for reading a tagged union from an exact dict of at most kOnePassEntries entries,
// with exact str keys and plain values. It finds the tag entry and the variant its value names,
// then lets `read` visit every other entry. It returns 1 on success and 0 on failure, with the
// error in `st`. It returns -1 when the dict does not fit this road, so the caller reads it the
// general way.
int PyNode::read_tagged(std::string_view tag, const std::string_view* variants, size_t count, ReadState& st,
                        ReadVariant read, void* out) const {
  PyObject* obj = obj_.get();
  if (!PyDict_CheckExact(obj)) return -1;
  Py_ssize_t size = PyDict_Size(obj);
  if (size < 1 || size > static_cast<Py_ssize_t>(kOnePassEntries)) return -1;
  // Held as they are met: reading the values may run the caller's code, which
  // may change the dict. Nothing before the reading does.
  HeldEntries held;
  // `tag_at` equal to kOnePassEntries means the tag key has not been met yet.
  size_t n = 0, tag_at = kOnePassEntries;
  Py_ssize_t pos = 0;
  PyObject *k, *v;
  while (PyDict_Next(obj, &pos, &k, &v)) {
    if (n == kOnePassEntries || !PyUnicode_CheckExact(k) || !plain(v)) return -1;
    // Key names are compared only until the tag is found; later keys are held undecoded, and they
    // are decoded only when taken.
    if (tag_at == kOnePassEntries) {
      std::string_view name;
      if (!utf8_view(k, name)) return general_road(st);
      if (serde::same_text(name, tag)) tag_at = n;
    }
    held.push(k, v);
    ++n;
  }
  if (tag_at == kOnePassEntries) return -1;
  PyObject* tag_value = held.value(tag_at);
  std::string_view name;
  if (!PyUnicode_CheckExact(tag_value)) return -1;
  if (!utf8_view(tag_value, name)) return general_road(st);
  int idx = -1;
  // The first variant whose name matches wins.
  for (size_t i = 0; i < count && idx < 0; ++i) {
    if (serde::same_text(variants[i], name)) idx = static_cast<int>(i);
  }
  if (idx < 0) return -1;
  using Rest = serde::detail::TaggedRest<PyNode>;
  OnePass pass{&held, n, tag_at, depth_ + 1, &st, n};
  Rest rest(&pass, [](void* source, void* fn, Rest::Visit visit) {
    auto& p = *static_cast<OnePass*>(source);
    for (size_t i = 0; i < p.count; ++i) {
      if (i == p.tag_at) continue;
      PyNode key, value;
      if (!take_entry(p.entries->key(i), p.entries->value(i), p.depth, key, value, *p.st)) return false;
      if (!visit(fn, key, value)) {
        p.failed_at = i;
        return false;
      }
    }
    return true;
  });
  if (read(out, idx, rest, st)) return 1;
  // A failure that did not come from visiting an entry, or an abort, is reported as it stands.
  if (st.aborted || pass.failed_at == n) return 0;
  // Taking every entry first, the general road meets a later entry that cannot
  // be taken before it reads any: that failure is the one it reports.
  ReadState scan;
  scan.depth = st.depth;
  scan.work = st.work;
  // Only entries after the failed one are scanned. For example, if entry 1 fails to read but entry
  // 3's value is 2**200, the general road would have failed on taking entry 3 first, so that error
  // replaces entry 1's.
  for (size_t i = pass.failed_at + 1; i < n; ++i) {
    PyNode key, value;
    if (i == tag_at || take_entry(held.key(i), held.value(i), depth_ + 1, key, value, scan)) continue;
    st.work = scan.work;
    if (scan.aborted) return abort_reading(st), 0;
    st.error.clear();
    st.hard = false;
    st.fail_hard(std::move(scan.error));
    return 0;
  }
  st.work = scan.work;
  return 0;
}

bool PyNode::skip(ReadState& st) const { return take_all(st); }

// Every item of a range lies between its first and last items, so if both ends can be taken as
// nodes, every item can. This avoids walking a range of any length.
bool PyNode::range_takes_whole(ReadState& st) const {
  PyObject* obj = obj_.get();
  Py_ssize_t n = PySequence_Size(obj);
  if (n < 0) {
    // The failure is cleared here and met again, and reported, by the full walk.
    PyErr_Clear();  // the walk meets the same failure and reports it
    return false;
  }
  if (n == 0) return true;
  // The ends are taken aside: if one cannot be, the walk finds the first item
  // that cannot and reports it.
  ReadState ends;
  ends.work = st.work;
  for (Py_ssize_t i : {Py_ssize_t{0}, n - 1}) {
    Owned item = Owned::steal(PySequence_GetItem(obj, i));
    PyNode node;
    if (item.empty()) {
      PyErr_Clear();
      return false;
    }
    if (!make(item.get(), depth_ + 1, node, ends)) {
      st.work = ends.work;
      st.aborted = ends.aborted;  // an exception that aborts stays pending
      return false;
    }
  }
  st.work = ends.work;
  return true;
}

bool PyNode::take_all(ReadState& st) const {
  // Scalars were already checked when their node was classified; only lists and maps have parts
  // left to take.
  if (kind_ != Kind::kList && kind_ != Kind::kMap) return true;
  if (Py_TYPE(obj_.get()) == &PyRange_Type) {
    // When the ends of a range cannot be taken, the full walk below finds and reports the first
    // item that cannot.
    if (range_takes_whole(st)) return true;
    if (st.aborted) return false;
  }
  auto take = [&](const PyNode& n) { return n.take_all(st); };
  // Taking a node fails only hard.
  return kind_ == Kind::kList ? each_item(st, take)
                              : each_entry(st, [&](const PyNode& k, const PyNode& v) { return take(k) && take(v); });
}

// Makes nodes for at most `max` items and sets `total` to the full count. A list of 10 with max 3
// gives 3 nodes and a total of 10. An indexed sequence's total is its length and its walk is cut
// at `max`. A set is iterated to the end and counted, so a set of 5 with max 2 gives 2 nodes and a
// total of 5.
bool PyNode::items(std::vector<PyNode>& out, size_t& total, size_t max, ReadState& st) const {
  PyObject* obj = obj_.get();
  ItemSource src;
  if (!open_items(obj, src, st)) return false;
  // An indexed sequence's length counts the items not taken; a set's are counted.
  bool indexed = src.iter.empty();
  if (indexed) {
    total = static_cast<size_t>(src.len);
    src.len = std::min<Py_ssize_t>(src.len, static_cast<Py_ssize_t>(max));
  }
  size_t seen = 0;
  bool ok = for_each_item(obj, src, st, [&](PyObject* item) {
    if (seen++ >= max) return true;
    PyNode node;
    if (!make(item, depth_ + 1, node, st)) return false;
    out.push_back(std::move(node));
    return true;
  });
  if (!indexed) total = seen;
  return ok;
}

bool PyCodec<std::string>::read(PyObject* obj, std::string& out, ReadState& st) {
  // Str subclasses are accepted, and the text is copied out.
  if (!PyUnicode_Check(obj)) return fail_not_instance(obj, "str", st);
  std::string_view s;
  if (!utf8_view(obj, s)) return fail_python(st);
  out = std::string(s);
  return true;
}

bool PyCodec<bool>::read(PyObject* obj, bool& out, ReadState& st) {
  // Reads truthiness, so any object is accepted: 0 and "" read as false. Only a `__bool__` or
  // `__len__` that raises fails.
  int r = PyObject_IsTrue(obj);
  if (r < 0) return fail_python(st);
  out = r == 1;
  return true;
}

bool py_read_u64(PyObject* obj, uint64_t& out, ReadState& st) {
  // PyNumber_Index accepts ints and objects with `__index__` but rejects floats. A negative value
  // then fails in the unsigned conversion with OverflowError.
  Owned index = Owned::steal(PyNumber_Index(obj));
  if (index.empty()) return fail_python(st);
  unsigned long long u = PyLong_AsUnsignedLongLong(index.get());
  if (u == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return fail_python(st);
  out = u;
  return true;
}

bool py_read_i64(PyObject* obj, int64_t& out, ReadState& st) {
  Owned index = Owned::steal(PyNumber_Index(obj));
  if (index.empty()) return fail_python(st);
  long long v = PyLong_AsLongLong(index.get());
  if (v == -1 && PyErr_Occurred()) return fail_python(st);
  out = v;
  return true;
}

bool py_read_narrow(PyObject* obj, int64_t lo, int64_t hi, int64_t& out, ReadState& st) {
  if (!py_read_i64(obj, out, st)) return false;
  // The range check follows the 64-bit read, and its message matches the interpreter's own for
  // out-of-range conversions.
  if (out < lo || out > hi) {
    return st.fail_hard(errors::python_exception("OverflowError", "out of range integral type conversion attempted"));
  }
  return true;
}

bool PyCodec<double>::read(PyObject* obj, double& out, ReadState& st) {
  // PyFloat_AsDouble also accepts ints and objects with `__float__`. A genuine -1.0 with no
  // exception set is a valid result.
  out = PyFloat_AsDouble(obj);
  return !(out == -1.0 && PyErr_Occurred()) || fail_python(st);
}

bool PyCodec<kdecimal::Decimal>::read(PyObject* obj, kdecimal::Decimal& out, ReadState& st) {
  constexpr std::string_view expected = serde::Codec<kdecimal::Decimal>::kExpecting;
  // Bools are rejected first because bool is an int subclass.
  if (PyBool_Check(obj)) return st.fail_hard(errors::invalid_type(serde::found::boolean(obj == Py_True), expected));
  if (PyLong_Check(obj)) {
    Value v;
    // Ints go through a tree Value, so they obey the same rules and errors as a decimal read from
    // a tree.
    return int_value(obj, v, st, expected) && serde::Codec<kdecimal::Decimal>::read(serde::TreeNode(v), out, st);
  }
  if (PyFloat_Check(obj)) return serde::decimal_from_float(PyFloat_AsDouble(obj), out, st);
  // Anything else is named as the tree would name it, without reading inside it.
  std::string found;
  if (obj == Py_None) {
    found = serde::found::kUnit;
  } else if (PyUnicode_Check(obj)) {
    std::string_view text;
    if (!utf8_view(obj, text)) return fail_python(st);
    found = serde::found::string(text);
  } else if (PyBytes_Check(obj)) {
    found = serde::found::kBytes;
  } else if (PyByteArray_Check(obj)) {
    return fail_not_instance(obj, "bytes", st);
  } else if (PyList_Check(obj) || PyTuple_Check(obj) || PyAnySet_Check(obj)) {
    found = serde::found::kSequence;
  } else if (PyDict_Check(obj)) {
    found = serde::found::kMap;
  } else if (is_instance_quiet(obj, sequence_abc, st)) {
    found = serde::found::kSequence;
  } else if (is_instance_quiet(obj, mapping_abc, st)) {
    found = serde::found::kMap;
  } else if (st.aborted) {
    return false;
  } else {
    Owned fields;
    bool failed = false;
    if (has_dataclass_fields(obj, fields, st, failed)) {
      found = serde::found::kMap;
    } else {
      return !failed && fail_unsupported(obj, st);
    }
  }
  return st.fail_hard(errors::invalid_type(found, expected));
}

PyObject* PyCodec<kdecimal::Decimal>::write(const kdecimal::Decimal& d) {
  // A decimal is written back as a Python float through to_f64.
  return PyFloat_FromDouble(kdecimal::to_f64(d));
}

bool PyCodec<serde::Value>::read(PyObject* obj, serde::Value& out, ReadState& st) {
  // The Value is read in place through a PyNode rather than buffered.
  return read_in_place(obj, st, [&](const PyNode& node) { return serde::Codec<serde::Value>::read(node, out, st); });
}

PyObject* PyCodec<serde::Value>::write(const serde::Value& v) {
  switch (v.kind()) {
    case Value::Kind::kNull: Py_INCREF(Py_None); return Py_None;
    case Value::Kind::kBool: return PyBool_FromLong(v.as_bool());
    case Value::Kind::kU64: return PyLong_FromUnsignedLongLong(v.as_u64());
    case Value::Kind::kI64: return PyLong_FromLongLong(v.as_i64());
    case Value::Kind::kF64: return PyFloat_FromDouble(v.as_f64());
    case Value::Kind::kStr:
    case Value::Kind::kBytes: return PyUnicode_FromStringAndSize(v.as_str().data(), v.as_str().size());
    case Value::Kind::kList: {
      Owned list = Owned::steal(PyList_New(static_cast<Py_ssize_t>(v.as_list().size())));
      if (list.empty()) return nullptr;
      for (size_t i = 0; i < v.as_list().size(); ++i) {
        PyObject* item = write(v.as_list()[i]);
        if (!item) return nullptr;
        // PyList_SetItem steals the item's reference. On an early return, releasing the list also
        // frees the items already set and tolerates the slots still empty.
        PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);
      }
      return list.release();
    }
    case Value::Kind::kMap: {
      Owned dict = Owned::steal(PyDict_New());
      if (dict.empty()) return nullptr;
      for (const auto& [k, item] : v.as_map()) {
        Owned key = Owned::steal(write(k));
        Owned value = Owned::steal(write(item));
        // A written key that is unhashable, such as a list or a dict, makes PyDict_SetItem fail,
        // and null is returned with its exception set. A repeated key keeps the later value.
        if (key.empty() || value.empty() || PyDict_SetItem(dict.get(), key.get(), value.get()) != 0) {
          return nullptr;
        }
      }
      return dict.release();
    }
  }
  return nullptr;
}

}  // namespace kestrune::py
