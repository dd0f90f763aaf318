// Normalisation of the payload records.
#include "agent/completions/message/payload.h"

namespace kestrune::agent::completions::message {

void File::prepare() {
  for (auto* field : {&file_data, &file_id, &filename, &file_url}) {
    if (*field && (*field)->empty()) field->reset();
  }
}

}  // namespace kestrune::agent::completions::message
