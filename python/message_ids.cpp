// Content IDs of messages: a prompt's, and a candidate response's.
#include "agent/completions/message/prompt.h"
#include "convert.h"
#include "functions.h"

namespace kestrune::py {
namespace {
// Wraps the bytes as a new str. On a conversion failure the outcome is pending and carries the
// exception the C API left set.
Outcome to_str(const std::string& s) {
  return Outcome::steal(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}
}  // namespace

Outcome prompt_id(PyObject* const* slots) {
  namespace message = agent::completions::message;
  std::vector<message::Message> prompt;
  ReadState st;
  if (!py_read(slots[0], prompt, st)) return read_failure(st);
  // prepare runs before id, so the ID is computed over the prepared messages rather than over them
  // as read.
  message::prompt::prepare(prompt);
  return to_str(message::prompt::id(prompt));
}

Outcome vector_response_id(PyObject* const* slots) {
  agent::completions::message::RichContent response;
  ReadState st;
  if (!py_read(slots[0], response, st)) return read_failure(st);
  // As with prompts, the response is prepared before its ID is taken.
  response.prepare();
  return to_str(response.id());
}

}  // namespace kestrune::py
