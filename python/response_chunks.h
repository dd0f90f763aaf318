// The bodies that every response kind's functions share: merging two chunks,
// reading a chunk back, converting a chunk to the unary record, and normalising
// a unary record for tests. Each reads its arguments in order, so the first
// bad one is reported; an operation's error (a sum that overflows) is the
// outcome and nothing partly merged is returned.
#pragma once

#include <utility>

#include "convert.h"

namespace kestrune::py {

template <class Chunk>
Outcome chunk_merged(PyObject* const* slots) {
  Chunk a, b;
  ReadState st;
  if (!py_read(slots[0], a, st) || !py_read(slots[1], b, st)) return read_failure(st);
  if (auto error = a.push(b)) return Outcome::error(std::move(*error));
  return Outcome::steal(py_write(a));
}

template <class Chunk>
Outcome chunk_normalized(PyObject* const* slots) {
  Chunk a;
  ReadState st;
  if (!py_read(slots[0], a, st)) return read_failure(st);
  return Outcome::steal(py_write(a));
}

template <class Unary, class Chunk>
Outcome chunk_to_unary(PyObject* const* slots) {
  Chunk a;
  ReadState st;
  if (!py_read(slots[0], a, st)) return read_failure(st);
  return Outcome::steal(py_write(Unary::from(std::move(a))));
}

template <class Unary>
Outcome normalized_for_tests(PyObject* const* slots) {
  Unary a;
  ReadState st;
  if (!py_read(slots[0], a, st)) return read_failure(st);
  a.normalize_for_tests();
  return Outcome::steal(py_write(a));
}

}  // namespace kestrune::py
