// Function inputs read in one pass over the Python objects.
//
// The general reading of an input value tries its seven variants in turn on each
// node. Plain data decides its variant by its type alone: an exact str, int,
// float or bool is a leaf, and an exact dict or list that cannot be a content
// part is an object or an array. The pass reads those directly and hands each
// node that could be a part (a dict with a "type" key naming a content kind or
// given in another form, a short list whose first item may name one) to the
// general reading, which decides it as it always has. Anything else, and every
// failure, makes the pass give up: the general reading then reads the whole
// value, so every refusal and its text stay those of the general reading.
//
// The pass runs none of the caller's code: it never looks inside objects of
// other types, and a part candidate is handed over only when it holds nothing
// but plain data. Only a signal handler may run, at a periodic poll; the pass
// holds every container it is inside, so that a handler that changes the input
// frees nothing under it.
#include <algorithm>
#include <array>
#include <string_view>
#include <tuple>

#include "convert.h"
#include "functions/expression/input_value.h"
#include "native_stack/native_stack.h"

namespace kestrune::py {
namespace {

using functions::expression::InputArray;
using functions::expression::InputObject;
using functions::expression::InputText;
using functions::expression::InputValue;
using ContentPart = InputValue::ContentPart;

constexpr auto kKinds = ContentPart::union_info().variants;
// Lists at most this long may be a part's list form (the kind, its payload, and
// one more that makes it fail as one).
constexpr size_t kPartListMax = serde::detail::list_form_items<decltype(ContentPart::value)>();

// Nodes of a part candidate looked at before it is handed over; a larger one
// gives the value to the general reading whole.
constexpr size_t kPlainBudget = size_t{1} << 16;

bool names_kind(std::string_view s) { return std::find(kKinds.begin(), kKinds.end(), s) != kKinds.end(); }

// The keys and values of the dicts being read, held while their entries are
// read, each key with its text: one stack per thread, used in nesting order. A
// call that re-enters from a signal handler pushes above and pops back to where
// it found the stack.
struct HeldEntry {
  PyObject* key;
  PyObject* value;
  std::string_view text;  // the key's UTF-8, alive while the key is held
};

std::vector<HeldEntry>& held_stack() {
  // A plain pointer is read without the first-use guard of a thread-local object.
  thread_local std::vector<HeldEntry>* current = nullptr;
  if (!current) {
    thread_local std::vector<HeldEntry> owned;
    current = &owned;
  }
  return *current;
}

class Held {
 public:
  explicit Held(std::vector<HeldEntry>& stack) : stack_(stack), base_(stack.size()) {}
  ~Held() {
    // From the top, so that a finalizer that re-enters finds a consistent stack.
    while (stack_.size() > base_) {
      HeldEntry e = stack_.back();
      stack_.pop_back();
      Py_DECREF(e.value);
      Py_DECREF(e.key);
    }
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  void push(PyObject* key, PyObject* value, std::string_view text) {
    stack_.push_back({key, value, text});
    Py_INCREF(key);
    Py_INCREF(value);
  }
  // A copy: a call that re-enters may grow the stack.
  HeldEntry operator[](size_t i) const { return stack_[base_ + i]; }

 private:
  std::vector<HeldEntry>& stack_;
  size_t base_;
};

// Whether a value holds only objects of the exact built-in kinds that the tree
// classifies by type, so that reading it by the tree's rules runs no caller code.
// Looks at no more than `budget` nodes (shared items count at each place).
bool plain(PyObject* obj, int depth, size_t& budget) {
  if (depth > serde::kMaxDepth || budget == 0 || native_stack::low()) return false;
  --budget;
  PyTypeObject* type = Py_TYPE(obj);
  if (type == &PyUnicode_Type || type == &PyLong_Type || type == &PyFloat_Type || type == &PyBool_Type ||
      type == &PyBytes_Type || obj == Py_None) {
    return true;
  }
  if (type == &PyList_Type || type == &PyTuple_Type) {
    bool list = type == &PyList_Type;
    Py_ssize_t n = list ? PyList_Size(obj) : PyTuple_Size(obj);
    for (Py_ssize_t i = 0; i < n; ++i) {
      if (!plain(list ? PyList_GetItem(obj, i) : PyTuple_GetItem(obj, i), depth + 1, budget)) return false;
    }
    return true;
  }
  if (type == &PyDict_Type) {
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    while (PyDict_Next(obj, &pos, &k, &v)) {
      if (!plain(k, depth + 1, budget) || !plain(v, depth + 1, budget)) return false;
    }
    return true;
  }
  return false;
}

using Variant = decltype(InputValue::value);

// A value made where it is placed: converted into the InputValue that a
// container constructs, so that no variant is made first and moved in.
template <size_t I, class... A>
struct Make {
  std::tuple<A...> args;
  operator InputValue() const {
    return std::apply([](const A&... a) { return InputValue{Variant(std::in_place_index<I>, a...)}; }, args);
  }
};
template <size_t I, class... A>
Make<I, A...> make(A... a) {
  return Make<I, A...>{{a...}};
}

// Where the pass puts the value it reads: the argument's own, a new item of an
// array, or a new entry of an object under `key`.
struct Place {
  InputValue* top = nullptr;
  InputArray* items = nullptr;
  InputObject* map = nullptr;
  std::string_view key = {};

  template <class M>
  InputValue& operator()(const M& m) const {
    if (items) return items->emplace_back(m);
    if (map) return map->append_new(key, m);
    *top = m;
    return *top;
  }
};

class OnePass {
 public:
  explicit OnePass(ReadState& st) : st_(st), held_(held_stack()), stack_floor_(native_stack::floor()) {}

  // Reads `obj` at nesting `depth` into the value that `put` places and
  // returns; false when the pass gives up on the value.
  bool node(PyObject* obj, int depth, const Place& put) {
    // A leaf counts as the level it stands at, as it does on the general road.
    if (depth > serde::kMaxDepth) return false;
    PyTypeObject* type = Py_TYPE(obj);
    Read r = leaf(obj, type, put);
    if (r != Read::kContainer) return r == Read::kDone;
    return container(obj, type, depth, put);
  }

 private:
  // Keep in sync with InputValue's variant order.
  static constexpr size_t kObject = 1, kArray = 2, kString = 3, kInteger = 4, kNumber = 5, kBoolean = 6;

  bool clear() {
    PyErr_Clear();
    return false;
  }

  enum class Read {
    kDone,       // a leaf, placed
    kContainer,  // no leaf: a container, or a value the pass gives up on
    kGiveUp,     // a leaf the pass gives up on
  };

  // A long str, with its count of code points: out of line, where asking
  // CPython costs a short one nothing.
  template <class Put>
  [[gnu::noinline]] Read counted_text(PyObject* obj, std::string_view s, const Put& put) {
    put(make<kString>(s, long_text_length(obj, s)));
    return Read::kDone;
  }

  // An exact str, int, float or bool, placed by `put`. Kept inline in the
  // containers' loops, so that a leaf costs no call of the recursive reader.
  template <class Put>
  [[gnu::always_inline]] Read leaf(PyObject* obj, PyTypeObject* type, const Put& put) {
    if (type == &PyUnicode_Type) {
      std::string_view s;
      if (!utf8_view(obj, s)) return give_up();
      if (long_text(s)) [[unlikely]]
        return counted_text(obj, s, put);
      put(make<kString>(s, int64_t{-1}));
      return Read::kDone;
    }
    if (type == &PyLong_Type) {
      int overflow = 0;
      long long v = PyLong_AsLongLongAndOverflow(obj, &overflow);
      if (overflow == 0) {
        if (v == -1 && PyErr_Occurred()) return give_up();
        put(make<kInteger>(static_cast<int64_t>(v)));
        return Read::kDone;
      }
      if (overflow < 0) return Read::kGiveUp;
      // Above the signed range: the nearest number, as the integer variant refuses it.
      unsigned long long u = PyLong_AsUnsignedLongLong(obj);
      if (u == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return give_up();
      put(make<kNumber>(static_cast<double>(u)));
      return Read::kDone;
    }
    if (type == &PyFloat_Type) {
      put(make<kNumber>(PyFloat_AsDouble(obj)));
      return Read::kDone;
    }
    if (type == &PyBool_Type) {
      put(make<kBoolean>(obj == Py_True));
      return Read::kDone;
    }
    return Read::kContainer;
  }

  Read give_up() {
    PyErr_Clear();
    return Read::kGiveUp;
  }

  // A value that is no leaf: a dict, list or tuple is read, anything else given up on.
  [[gnu::noinline]] bool container(PyObject* obj, PyTypeObject* type, int depth, const Place& put) {
    // Past the bound, or where a thread's small stack runs short, the general
    // reading refuses the value; at the bound, it refuses a container that holds
    // anything, whose items (leaves too) stand past it.
    if (depth >= serde::kMaxDepth && !empty_at_bound(obj, type, depth)) return false;
    if (stack_low()) return false;
    if (type == &PyDict_Type) return dict(obj, depth, put);
    if (type == &PyList_Type || type == &PyTuple_Type) return list(obj, type == &PyList_Type, depth, put);
    return false;
  }

  // Whether a container at `depth`, the bound or past it, reads: only an empty
  // dict, list or tuple at the bound does. A value of another type is not asked
  // its size, which would run its code. Kept out of the loops that never get here.
  [[gnu::cold, gnu::noinline]] static bool empty_at_bound(PyObject* obj, PyTypeObject* type, int depth) {
    if (depth > serde::kMaxDepth) return false;
    if (type == &PyDict_Type) return PyDict_Size(obj) == 0;
    if (type == &PyList_Type) return PyList_Size(obj) == 0;
    return type == &PyTuple_Type && PyTuple_Size(obj) == 0;
  }

  // As native_stack::low(), with the thread's stack floor read once per pass.
  bool stack_low() const {
    return stack_floor_ != 0 && native_stack::here() < stack_floor_ + native_stack::kReserve;
  }

  // A handler that raises at a poll aborts the reading: no second try.
  bool tick() { return poll(st_); }

  // The general reading of one node, which decides whether it is a part.
  bool general(PyObject* obj, int depth, const Place& put) {
    size_t budget = kPlainBudget;
    if (!plain(obj, depth, budget)) return false;
    InputValue& out = put(make<kBoolean>(false));
    ++st_.quiet;
    PyNode node;
    bool ok = PyNode::make(obj, depth, node, st_) && serde::read_node(node, out, st_);
    --st_.quiet;
    return ok;
  }

  // Whether a "type" value, or the first item of a short list, might name a content kind.
  static bool may_name_kind(PyObject* tag) {
    PyTypeObject* type = Py_TYPE(tag);
    if (type == &PyFloat_Type || type == &PyBool_Type || type == &PyDict_Type || type == &PyList_Type ||
        type == &PyTuple_Type) {
      return false;
    }
    if (type != &PyUnicode_Type) return true;
    std::string_view s;
    if (!utf8_view(tag, s)) {
      PyErr_Clear();
      return true;
    }
    return names_kind(s);
  }

  bool dict(PyObject* obj, int depth, const Place& put) {
    Owned hold = Owned::borrow(obj);
    // Keys and values are taken first, with no caller code running, so that the
    // keys are distinct and a handler that changes the dict frees nothing read.
    Held held(held_);
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    size_t n = 0;
    while (PyDict_Next(obj, &pos, &k, &v)) {
      std::string_view key;
      if (Py_TYPE(k) != &PyUnicode_Type) return false;
      if (!utf8_view(k, key)) return clear();
      if (key == ContentPart::union_info().tag && may_name_kind(v)) return general(obj, depth, put);
      held.push(k, v, key);
      ++n;
    }
    auto& map = std::get<kObject>(put(make<kObject>()).value);
    serde::reserve_capped(map.entries, n);
    for (size_t i = 0; i < n; ++i) {
      if (!tick()) return false;
      HeldEntry e = held[i];
      PyTypeObject* type = Py_TYPE(e.value);
      Read r = leaf(e.value, type, [&](const auto& m) -> InputValue& { return map.append_new(e.text, m); });
      if (r == Read::kGiveUp) return false;
      if (r == Read::kContainer && !container(e.value, type, depth + 1, Place{.map = &map, .key = e.text}))
        return false;
    }
    return true;
  }

  bool list(PyObject* obj, bool is_list, int depth, const Place& put) {
    Owned hold = Owned::borrow(obj);
    Py_ssize_t n = is_list ? PyList_Size(obj) : PyTuple_Size(obj);
    if (n >= 1 && static_cast<size_t>(n) <= kPartListMax &&
        may_name_kind(is_list ? PyList_GetItem(obj, 0) : PyTuple_GetItem(obj, 0))) {
      return general(obj, depth, put);
    }
    auto& items = std::get<kArray>(put(make<kArray>()).value);
    serde::reserve_capped(items, static_cast<size_t>(n));
    Place add{.items = &items};
    for (Py_ssize_t i = 0; i < n; ++i) {
      if (!tick()) return false;
      // Fetched after the poll: a handler may have shortened the list.
      PyObject* item = is_list ? PyList_GetItem(obj, i) : PyTuple_GetItem(obj, i);
      if (!item) return clear();
      PyTypeObject* type = Py_TYPE(item);
      Read r = leaf(item, type, [&](const auto& m) -> InputValue& { return items.emplace_back(m); });
      if (r == Read::kGiveUp) return false;
      if (r == Read::kContainer && !container(item, type, depth + 1, add)) return false;
    }
    return true;
  }

  ReadState& st_;
  std::vector<HeldEntry>& held_;
  uintptr_t stack_floor_;
};

}  // namespace

PyObject* PyCodec<InputText>::write(const InputText& x) {
  return PyCodec<std::string>::write(x.text());
}

bool py_read_input_value(PyObject* obj, InputValue& out, ReadState& st) {
  OnePass pass(st);
  if (pass.node(obj, st.depth + 1, Place{.top = &out})) return true;
  if (st.aborted) return false;
  st.error.clear();
  st.hard = false;
  out = InputValue{};
  return py_read_input_value_general(obj, out, st);
}

bool py_read_input_value_general(PyObject* obj, InputValue& out, ReadState& st) {
  return read_in_place(obj, st, [&](const PyNode& node) { return serde::read_node(node, out, st); });
}

}  // namespace kestrune::py
