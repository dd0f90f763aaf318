// Draws a free-form JSON value from the builder into a caller's value type,
// iteratively: an explicit stack of open containers replaces recursion, so a
// buffer full of "open array" flags cannot exhaust the thread's stack.
//
// Draws: a flag c; when set, a flag a picks an array (true) or an object, whose
// entries each follow a true flag (an object entry draws its key text, then its
// value); a false flag closes the container. When c is clear the value is a
// scalar chosen by a draw in [0, 3]: null, a boolean (one flag), a signed
// 32-bit integer, or a text. An empty cursor therefore yields null.
//
// Traits supplies the value type and its constructors:
//   using Value = ...;
//   static Value null(); static Value boolean(bool); static Value integer(std::int64_t);
//   static Value string(std::string); static Value array(); static Value object();
//   static void push(Value& array, Value element);
//   static void insert(Value& object, std::string key, Value value);
// insert must keep a repeated key at its first place with the latest value.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "random/builder.h"

namespace krandom {

template <class Traits>
typename Traits::Value build_json_value(Builder& builder) {
  using Value = typename Traits::Value;
  struct Open {
    Value container;
    bool is_array;
    std::string key;  // of the entry being drawn, objects only
  };
  std::vector<Open> open;
  // Begins one value: a scalar is returned complete, a container is pushed.
  auto begin = [&](Value& out) -> bool {
    if (builder.flag()) {
      bool is_array = builder.flag();
      open.push_back(Open{is_array ? Traits::array() : Traits::object(), is_array, {}});
      return false;
    }
    switch (builder.uint_in_range(0, 3)) {
      case 0: out = Traits::null(); break;
      case 1: out = Traits::boolean(builder.flag()); break;
      case 2: out = Traits::integer(builder.i32()); break;
      default: out = Traits::string(builder.text()); break;
    }
    return true;
  };

  Value done = Traits::null();
  bool complete = begin(done);
  for (;;) {
    if (complete) {
      if (open.empty()) return done;
      Open& parent = open.back();
      if (parent.is_array) {
        Traits::push(parent.container, std::move(done));
      } else {
        Traits::insert(parent.container, std::move(parent.key), std::move(done));
      }
    }
    Open& top = open.back();
    if (!builder.flag()) {
      done = std::move(top.container);
      open.pop_back();
      complete = true;
      continue;
    }
    if (!top.is_array) top.key = builder.text();
    complete = begin(done);
  }
}

}  // namespace krandom
