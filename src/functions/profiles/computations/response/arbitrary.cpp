// The one instantiation of the profile computation chunk builder.
#include "functions/profiles/computations/response/arbitrary.h"

namespace kestrune::serde {

template functions::profiles::computations::response::streaming::FunctionProfileComputationChunk
arbitrary<functions::profiles::computations::response::streaming::FunctionProfileComputationChunk>(
    krandom::Builder&);

}  // namespace kestrune::serde
