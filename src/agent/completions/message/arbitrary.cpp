// The one instantiation of each content and message builder.
#include "agent/completions/message/arbitrary.h"

namespace kestrune::serde {

// Each explicit instantiation here matches an extern template declaration in the header, so these
// builders are compiled in this one translation unit and not in every file that includes it.
template agent::completions::message::RichContent
arbitrary<agent::completions::message::RichContent>(krandom::Builder&);
template agent::completions::message::RichContentPart
arbitrary<agent::completions::message::RichContentPart>(krandom::Builder&);
template agent::completions::message::ToolMessage
arbitrary<agent::completions::message::ToolMessage>(krandom::Builder&);
template agent::completions::message::AssistantToolCallDelta
arbitrary<agent::completions::message::AssistantToolCallDelta>(krandom::Builder&);

}  // namespace kestrune::serde
