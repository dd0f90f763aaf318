// The one instantiation of the vector completion chunk builder.
#include "vector/completions/response/arbitrary.h"

namespace kestrune::serde {

template vector::completions::response::streaming::VectorCompletionChunk
arbitrary<vector::completions::response::streaming::VectorCompletionChunk>(krandom::Builder&);

}  // namespace kestrune::serde
