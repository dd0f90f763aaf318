#include "agent_inline.h"

namespace kestrune {

KESTRUNE_PY_AGENT_FORMS()

}  // namespace kestrune
