#include "agent_inline.h"

namespace kestrune {

KESTRUNE_AGENT_FORMS()

}  // namespace kestrune
