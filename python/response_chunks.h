// The bodies that every response kind's functions share: merging two chunks,
// reading a chunk back, converting a chunk to the unary record, and normalising
// a unary record for tests. Each reads its arguments in order, so the first
// bad one is reported; an operation's error (a sum that overflows) is raised
// as ValueError and nothing partly merged is returned.
#pragma once

#include <utility>

#include "convert.h"
#include "frame.h"

namespace kestrune::py {

template <class Chunk>
PyObject* chunk_merged(PyObject* const* slots) {
  Chunk a, b;
  ReadState st;
  if (!py_read(slots[0], a, st) || !py_read(slots[1], b, st)) return read_failure(st);
  if (auto error = a.push(b)) return raise_value_error(*error);
  return py_write(a);
}

template <class Chunk>
PyObject* chunk_normalized(PyObject* const* slots) {
  Chunk a;
  ReadState st;
  if (!py_read(slots[0], a, st)) return read_failure(st);
  return py_write(a);
}

template <class Unary, class Chunk>
PyObject* chunk_to_unary(PyObject* const* slots) {
  Chunk a;
  ReadState st;
  if (!py_read(slots[0], a, st)) return read_failure(st);
  return py_write(Unary::from(std::move(a)));
}

template <class Unary>
PyObject* normalized_for_tests(PyObject* const* slots) {
  Unary a;
  ReadState st;
  if (!py_read(slots[0], a, st)) return read_failure(st);
  a.normalize_for_tests();
  return py_write(a);
}

}  // namespace kestrune::py
