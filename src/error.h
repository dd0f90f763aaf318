// The error a service response reports: a numeric code and a message that may
// be any JSON value (a text or a structured body). A plain owned value; the
// records that carry it decide where it stands and how it merges.
#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>

#include "serde/record.h"
#include "serde/value.h"

namespace kestrune::error {

struct ResponseError {
  uint16_t code = 0;
  serde::Value message;  // objects keep their key order
  static constexpr std::string_view kName = "ResponseError";
  static constexpr auto fields() {
    return std::tuple(serde::field<&ResponseError::code>("code"),
                      serde::field<&ResponseError::message>("message"));
  }
  bool operator==(const ResponseError&) const = default;
};

}  // namespace kestrune::error
