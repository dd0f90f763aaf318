// How the fit of a profile went, as the service reports it. The kit carries the
// numbers and checks none of them. A default-constructed record is the all-zero
// statistics that a unary computation takes when its chunks had none.
#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>

#include "decimal/decimal.h"
#include "decimal_readers.h"
#include "random/builder.h"
#include "serde/arbitrary.h"
#include "serde/record.h"

namespace kestrune::functions::profiles::computations::response {

// Generated counts are 16-bit draws.
inline uint64_t arbitrary_count(krandom::Builder& b) {
  return b.u16();
}

struct FittingStats {
  kdecimal::Decimal loss;
  uint64_t executions = 0;
  uint64_t starts = 0;
  uint64_t rounds = 0;
  uint64_t errors = 0;
  static constexpr std::string_view kName = "FittingStats";
  static constexpr auto fields() {
    using T = FittingStats;
    using Count = serde::DrawWith<arbitrary_count>;
    return std::tuple(
        serde::field<&T::loss>("loss"), serde::field<&T::executions, Count>("executions"),
        serde::field<&T::starts, Count>("starts"), serde::field<&T::rounds, Count>("rounds"),
        serde::field<&T::errors, Count>("errors"));
  }
  bool operator==(const FittingStats&) const = default;
};

}  // namespace kestrune::functions::profiles::computations::response
