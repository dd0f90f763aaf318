// Any published function definition, alpha or plain: the children a branch
// check is given. Both unions are untagged and tried in order; the string tags
// of the three kinds are disjoint, so any other fault in a definition ends in
// the union's own message, not the fault's.
#pragma once

#include <variant>

#include "functions/alpha_scalar/function.h"
#include "functions/alpha_vector/function.h"
#include "functions/function.h"
#include "serde/record.h"

namespace kestrune::functions::full_function {

struct AlphaRemoteFunction {
  std::variant<alpha_scalar::RemoteFunction, alpha_vector::RemoteFunction> value;
  static constexpr auto union_info() {
    return serde::untagged<2>("AlphaRemoteFunction", {"Scalar", "Vector"});
  }
  bool operator==(const AlphaRemoteFunction&) const = default;
};

struct FullRemoteFunction {
  std::variant<AlphaRemoteFunction, function::RemoteFunction> value;
  static constexpr auto union_info() {
    return serde::untagged<2>("FullRemoteFunction", {"Alpha", "Plain"});
  }
  bool operator==(const FullRemoteFunction&) const = default;

  // The plain definition: a plain one as it is, an alpha one transpiled.
  function::RemoteFunction to_plain() &&;
};

}  // namespace kestrune::functions::full_function
