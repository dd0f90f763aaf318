// The vector completion functions: merging chunks, reading one back, converting
// to the unary record, normalising it for tests, and random chunks.
#include "convert.h"
#include "frame.h"
#include "functions.h"
#include "random_chunk.h"
#include "vector/completions/response/arbitrary.h"
#include "vector/completions/response/streaming/vector_completion_chunk.h"
#include "vector/completions/response/unary/vector_completion.h"

namespace kestrune::py {
namespace {

using vector::completions::response::streaming::VectorCompletionChunk;
using vector::completions::response::unary::VectorCompletion;

}  // namespace

PyObject* vector_completion_chunk_merged(PyObject* const* slots) {
  VectorCompletionChunk a, b;
  ReadState st;
  if (!py_read(slots[0], a, st) || !py_read(slots[1], b, st)) return raise_value_error(st.error);
  if (auto error = a.push(b)) return raise_value_error(*error);
  return py_write(a);
}

PyObject* vector_completion_chunk_normalized(PyObject* const* slots) {
  VectorCompletionChunk a;
  ReadState st;
  if (!py_read(slots[0], a, st)) return raise_value_error(st.error);
  return py_write(a);
}

PyObject* vector_completion_chunk_to_unary(PyObject* const* slots) {
  VectorCompletionChunk a;
  ReadState st;
  if (!py_read(slots[0], a, st)) return raise_value_error(st.error);
  return py_write(VectorCompletion::from(std::move(a)));
}

PyObject* normalize_vector_completion_for_tests(PyObject* const* slots) {
  VectorCompletion a;
  ReadState st;
  if (!py_read(slots[0], a, st)) return raise_value_error(st.error);
  a.normalize_for_tests();
  return py_write(a);
}

PyObject* generate_vector_completion_chunk(PyObject* const* slots) {
  return random_chunk<VectorCompletionChunk>(slots[0]);
}

}  // namespace kestrune::py
