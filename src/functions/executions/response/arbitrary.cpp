// The one instantiation of the function execution chunk builder.
#include "functions/executions/response/arbitrary.h"

namespace kestrune::serde {

template functions::executions::response::streaming::FunctionExecutionChunk
arbitrary<functions::executions::response::streaming::FunctionExecutionChunk>(krandom::Builder&);

}  // namespace kestrune::serde
