#include "agent/agent_forms.h"

namespace kestrune {

KESTRUNE_AGENT_TREE_FORMS()

}  // namespace kestrune
