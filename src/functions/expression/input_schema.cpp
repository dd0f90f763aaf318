/*
 * Decides whether an InputValue matches an InputSchema by walking both trees together.
 * validate_input hands the schema to matches, which dispatches on the schema's kind through
 * std::visit to one helper per kind. Object, array and anyOf schemas call matches again for each
 * declared property, element or alternative. Integer and number kinds each accept both numeric
 * representations, converting between them before the bounds are compared. The media kinds match
 * only a rich content part holding one of the listed part variants.
 */
#include "functions/expression/input_schema.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrune::functions::expression {

bool AnyOfInputSchema::operator==(const AnyOfInputSchema&) const = default;
bool ObjectInputSchema::operator==(const ObjectInputSchema&) const = default;
bool ArrayInputSchema::operator==(const ArrayInputSchema&) const = default;

namespace {

namespace message = agent::completions::message;

// An integral finite number as a signed 64-bit integer, saturating at both ends.
int64_t saturate(double x) {
  // 2^63 is exactly representable as a double. Anything at or above it would overflow int64, while
  // -2^63 itself converts exactly, so only values below it clamp to the minimum.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (x >= kTwo63) return std::numeric_limits<int64_t>::max();
  if (x < -kTwo63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}

bool in_bounds(int64_t v, const IntegerInputSchema& s) {
  // An absent bound accepts every value, and both present bounds are inclusive.
  return (!s.minimum || v >= *s.minimum) && (!s.maximum || v <= *s.maximum);
}

// Comparisons with NaN are false on either side, so NaN rejects nothing.
bool in_bounds(double x, const NumberInputSchema& s) {
  return !(s.minimum && *s.minimum > x) && !(s.maximum && x > *s.maximum);
}

template <class... Parts>
bool is_part(const InputValue& v) {
  // A value that is not a content part never matches; the fold asks whether the part holds any one
  // of the listed alternatives.
  const auto* part = v.get_if<message::RichContentPart>();
  return part && (std::holds_alternative<Parts>(part->value) || ...);
}

bool matches(const InputSchema& schema, const InputValue& value);

bool matches_object(const ObjectInputSchema& s, const InputValue& value) {
  const auto* object = value.get_if<InputObject>();
  if (!object) return false;
  // Only declared properties are walked. Undeclared members of the value are never checked, and a
  // required name with no property entry can never fail.
  for (const auto& [name, property] : s.properties.entries) {
    if (const InputValue* member = object->find(name)) {
      if (!matches(property, *member)) return false;
    } else if (s.required &&
               std::find(s.required->begin(), s.required->end(), name) != s.required->end()) {
      return false;
    }
  }
  return true;
}

bool matches_array(const ArrayInputSchema& s, const InputValue& value) {
  const auto* array = value.get_if<InputArray>();
  if (!array) return false;
  uint64_t n = array->size();
  // With minItems 3 and maxItems 1, no length passes; an empty array that passes the bounds
  // matches even if items matches nothing.
  if ((s.min_items && n < *s.min_items) || (s.max_items && n > *s.max_items)) return false;
  return std::all_of(array->begin(), array->end(),
                     [&](const InputValue& item) { return matches(*s.items, item); });
}

bool matches_string(const StringInputSchema& s, const InputValue& value) {
  const auto* text = value.get_if<InputText>();
  if (!text) return false;
  // Without enum any text matches. An empty enum matches nothing, because find then returns end.
  return !s.enum_ || std::find(s.enum_->begin(), s.enum_->end(), text->text()) != s.enum_->end();
}

bool matches_integer(const IntegerInputSchema& s, const InputValue& value) {
  if (const auto* i = value.get_if<int64_t>()) return in_bounds(*i, s);
  const auto* x = value.get_if<double>();
  // A double counts only if it is finite and integral before saturating. For example, -1e300
  // becomes INT64_MIN, which fails a minimum of -9223372036854775807, and 1e19 passes when there
  // is no maximum.
  return x && std::isfinite(*x) && *x == std::trunc(*x) && in_bounds(saturate(*x), s);
}

bool matches_number(const NumberInputSchema& s, const InputValue& value) {
  if (const auto* x = value.get_if<double>()) return in_bounds(*x, s);
  const auto* i = value.get_if<int64_t>();
  // The integer is converted to double before comparison, so very large integers may round to a
  // neighbouring value.
  return i && in_bounds(static_cast<double>(*i), s);
}

bool matches(const InputSchema& schema, const InputValue& value) {
  return std::visit(
      [&](const auto& s) -> bool {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, AnyOfInputSchema>) {
          // An empty any_of yields false, so it matches no value.
          return std::any_of(s.any_of.begin(), s.any_of.end(), [&](const InputSchema& alternative) {
            return matches(alternative, value);
          });
        } else if constexpr (std::is_same_v<S, ObjectInputSchema>) {
          return matches_object(s, value);
        } else if constexpr (std::is_same_v<S, ArrayInputSchema>) {
          return matches_array(s, value);
        } else if constexpr (std::is_same_v<S, StringInputSchema>) {
          return matches_string(s, value);
        } else if constexpr (std::is_same_v<S, IntegerInputSchema>) {
          return matches_integer(s, value);
        } else if constexpr (std::is_same_v<S, NumberInputSchema>) {
          return matches_number(s, value);
        } else if constexpr (std::is_same_v<S, BooleanInputSchema>) {
          // Only the boolean alternative counts; the integers 0 and 1 do not.
          return value.get_if<bool>() != nullptr;
        } else if constexpr (std::is_same_v<S, ImageInputSchema>) {
          return is_part<message::ImageUrlPart>(value);
        } else if constexpr (std::is_same_v<S, AudioInputSchema>) {
          return is_part<message::InputAudioPart>(value);
        } else if constexpr (std::is_same_v<S, VideoInputSchema>) {
          // Video accepts either of two part variants.
          return is_part<message::InputVideoPart, message::VideoUrlPart>(value);
        } else {
          static_assert(std::is_same_v<S, FileInputSchema>);
          return is_part<message::FilePart>(value);
        }
      },
      schema.value);
}

}  // namespace

bool InputSchema::validate_input(const InputValue& value) const {
  return matches(*this, value);
}

}  // namespace kestrune::functions::expression
