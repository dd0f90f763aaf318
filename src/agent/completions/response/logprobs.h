// Token log-probabilities of one assistant message: per-token entries for its
// content and for its refusal, each with the most likely alternatives. Every
// absent member is written as null in every form, never left out. `bytes` is a
// plain list of byte values; nothing relates it to `token`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "decimal/decimal.h"
#include "decimal_readers.h"
#include "serde/record.h"

namespace kestrune::agent::completions::response {

struct TopLogprob {
  std::string token;
  std::optional<std::vector<uint8_t>> bytes;
  std::optional<kdecimal::Decimal> logprob;  // absent only by an explicit null
  static constexpr std::string_view kName = "TopLogprob";
  static constexpr auto fields() {
    using T = TopLogprob;
    return std::tuple(
        serde::field<&T::token>("token"), serde::field<&T::bytes>("bytes", serde::kWriteNull),
        serde::field<&T::logprob>("logprob", serde::kWriteNull | serde::kKeyRequired));
  }
  bool operator==(const TopLogprob&) const = default;
};

struct Logprob {
  std::string token;
  std::optional<std::vector<uint8_t>> bytes;
  kdecimal::Decimal logprob;
  std::vector<TopLogprob> top_logprobs;
  static constexpr std::string_view kName = "Logprob";
  static constexpr auto fields() {
    using T = Logprob;
    return std::tuple(
        serde::field<&T::token>("token"), serde::field<&T::bytes>("bytes", serde::kWriteNull),
        serde::field<&T::logprob>("logprob"), serde::field<&T::top_logprobs>("top_logprobs"));
  }
  bool operator==(const Logprob&) const = default;
};

struct Logprobs {
  std::optional<std::vector<Logprob>> content;
  std::optional<std::vector<Logprob>> refusal;
  static constexpr std::string_view kName = "Logprobs";
  static constexpr auto fields() {
    using T = Logprobs;
    return std::tuple(serde::field<&T::content>("content", serde::kWriteNull),
                      serde::field<&T::refusal>("refusal", serde::kWriteNull));
  }
  bool operator==(const Logprobs&) const = default;

  // Appends copies of the later lists' entries; a list present only in `later`
  // is copied, an empty one included. `later` must be another record.
  void push(const Logprobs& later);
};

}  // namespace kestrune::agent::completions::response
