// The catalogue of reading errors: every text a failed conversion can show.
// Nothing else in the kit formats a reading error; keep callers on these helpers
// so the wording cannot drift.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrune::serde {

class Value;

namespace found {
// Descriptions of what a reader found, for invalid-type and invalid-value texts.
std::string boolean(bool b);
std::string unsigned_int(uint64_t u);
std::string signed_int(int64_t i);
std::string floating(double f);
std::string character(std::string_view utf8_char);
std::string string(std::string_view s);
inline constexpr std::string_view kBytes = "byte array";
inline constexpr std::string_view kUnit = "unit value";
inline constexpr std::string_view kOption = "Option value";
inline constexpr std::string_view kSequence = "sequence";
inline constexpr std::string_view kMap = "map";
// What a value of the tree is, as the texts above.
std::string of(const Value& v);
}  // namespace found

namespace errors {
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(size_t n, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
std::string unknown_variant(std::string_view value, std::span<const std::string_view> variants);
std::string no_variant_matched(std::string_view union_name);
std::string dict_keys_must_be_str();
// A failed type test; `type` empty means the object was None.
std::string not_an_instance(std::string_view type, std::string_view target, bool is_none);
std::string unsupported_type(std::string_view type);
std::string sequence_length(size_t expected, size_t got);
std::string enum_str_or_dict();
std::string enum_one_key();
std::string char_length();
// A Python exception raised by the caller's objects; no message when str() failed.
std::string python_exception(std::string_view type_qualname, std::optional<std::string_view> message);
std::string recursion_limit();
std::string decimal_conversion();
// "invalid length <n>, expected <k> element(s) in sequence": a positional form with extra items.
std::string extra_elements(size_t total, size_t expected);
}  // namespace errors

// Bytes as text, each invalid UTF-8 sequence shown as U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Shortest round-trip digits of a finite double in plain notation, ".0" after an
// integral value ("1.5", "100000000000000000000.0", "0.0000001"); "NaN", "inf", "-inf".
std::string display_float(double f);

}  // namespace kestrune::serde
