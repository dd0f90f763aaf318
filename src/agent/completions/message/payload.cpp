// Normalisation and the part-context reading rule of the payload records.
#include "agent/completions/message/payload.h"

namespace kestrune::agent::completions::message {

bool PartDetailCodec::read(const serde::Value& v, std::optional<ImageUrlDetail>& out, serde::ReadState& st) {
  // Unlike the agents' names, a detail given as bare bytes is no name (as a
  // one-entry map's key it is).
  if (v.kind() == serde::Value::Kind::kBytes) {
    return st.fail(serde::errors::invalid_type(serde::found::kBytes, "string or map"));
  }
  if (v.is_map() && v.as_map().size() == 1) {
    const auto& [key, data] = v.as_map()[0];
    if (data.is_map() && data.as_map().empty()) {
      serde::Value unit = serde::Value::map({{key, serde::Value::null()}});
      return serde::read_value(unit, out, st);
    }
  }
  return serde::read_value(v, out, st);
}

void File::prepare() {
  for (auto* field : {&file_data, &file_id, &filename, &file_url}) {
    if (*field && (*field)->empty()) field->reset();
  }
}

}  // namespace kestrune::agent::completions::message
