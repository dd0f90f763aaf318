// The agent completion functions: merging chunks, reading one back, converting
// to the unary record, normalising it for tests, and random chunks.
#include "agent/completions/response/arbitrary.h"
#include "agent/completions/response/streaming/agent_completion_chunk.h"
#include "agent/completions/response/unary/agent_completion.h"
#include "convert.h"
#include "frame.h"
#include "functions.h"
#include "random_chunk.h"

namespace kestrune::py {
namespace {

using agent::completions::response::streaming::AgentCompletionChunk;
using agent::completions::response::unary::AgentCompletion;

}  // namespace

PyObject* agent_completion_chunk_merged(PyObject* const* slots) {
  AgentCompletionChunk a, b;
  ReadState st;
  if (!py_read(slots[0], a, st) || !py_read(slots[1], b, st)) return read_failure(st);
  if (auto error = a.push(b)) return raise_value_error(*error);
  return py_write(a);
}

PyObject* agent_completion_chunk_normalized(PyObject* const* slots) {
  AgentCompletionChunk a;
  ReadState st;
  if (!py_read(slots[0], a, st)) return read_failure(st);
  return py_write(a);
}

PyObject* agent_completion_chunk_to_unary(PyObject* const* slots) {
  AgentCompletionChunk a;
  ReadState st;
  if (!py_read(slots[0], a, st)) return read_failure(st);
  return py_write(AgentCompletion::from(std::move(a)));
}

PyObject* normalize_agent_completion_for_tests(PyObject* const* slots) {
  AgentCompletion a;
  ReadState st;
  if (!py_read(slots[0], a, st)) return read_failure(st);
  a.normalize_for_tests();
  return py_write(a);
}

PyObject* generate_agent_completion_chunk(PyObject* const* slots) {
  return random_chunk<AgentCompletionChunk>(slots[0]);
}

}  // namespace kestrune::py
