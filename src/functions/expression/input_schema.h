// The schema language of function inputs: eleven kinds, each a record, tried in
// declaration order when reading. Every kind but anyOf begins with a one-value
// `type` tag that makes it readable as itself and no other; undeclared keys are
// ignored, so a map with a readable `anyOf` list is an anyOf schema whatever
// else it holds. Nothing is enforced across fields: bounds may cross, `required`
// may name undeclared properties, lists may be empty. A schema is only read,
// copied and written; validation gives every field its meaning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "functions/expression/input_value.h"
#include "serde/codec.h"
#include "serde/record.h"

namespace kestrune::functions::expression {

struct InputSchema;

struct AnyOfInputSchema {
  std::vector<InputSchema> any_of;
  static constexpr std::string_view kName = "AnyOfInputSchema";
  static constexpr auto fields() {
    return std::tuple(serde::field<&AnyOfInputSchema::any_of>("anyOf"));
  }
  bool operator==(const AnyOfInputSchema&) const;
};

struct ObjectInputSchema {
  serde::BytesNamedOneValue<"ObjectInputSchemaType", "object"> type;
  std::optional<std::string> description;
  serde::IndexMap<InputSchema> properties;
  std::optional<std::vector<std::string>> required;
  static constexpr std::string_view kName = "ObjectInputSchema";
  static constexpr auto fields() {
    return std::tuple(serde::field<&ObjectInputSchema::type>("type"),
                      serde::field<&ObjectInputSchema::description>("description"),
                      serde::field<&ObjectInputSchema::properties>("properties"),
                      serde::field<&ObjectInputSchema::required>("required"));
  }
  bool operator==(const ObjectInputSchema&) const;
};

struct ArrayInputSchema {
  serde::BytesNamedOneValue<"ArrayInputSchemaType", "array"> type;
  std::optional<std::string> description;
  std::optional<uint64_t> min_items;
  std::optional<uint64_t> max_items;
  serde::Box<InputSchema> items;
  static constexpr std::string_view kName = "ArrayInputSchema";
  static constexpr auto fields() {
    return std::tuple(serde::field<&ArrayInputSchema::type>("type"),
                      serde::field<&ArrayInputSchema::description>("description"),
                      serde::field<&ArrayInputSchema::min_items>("minItems"),
                      serde::field<&ArrayInputSchema::max_items>("maxItems"),
                      serde::field<&ArrayInputSchema::items>("items"));
  }
  bool operator==(const ArrayInputSchema&) const;
};

struct StringInputSchema {
  serde::BytesNamedOneValue<"StringInputSchemaType", "string"> type;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> enum_;
  static constexpr std::string_view kName = "StringInputSchema";
  static constexpr auto fields() {
    return std::tuple(serde::field<&StringInputSchema::type>("type"),
                      serde::field<&StringInputSchema::description>("description"),
                      serde::field<&StringInputSchema::enum_>("enum"));
  }
  bool operator==(const StringInputSchema&) const = default;
};

// The integer and number kinds: their tag, a description and optional bounds.
template <class Bound, serde::FixedString TypeName, serde::FixedString Tag,
          serde::FixedString Name>
struct BoundedInputSchema {
  serde::BytesNamedOneValue<TypeName, Tag> type;
  std::optional<std::string> description;
  std::optional<Bound> minimum;
  std::optional<Bound> maximum;
  static constexpr std::string_view kName = Name.view();
  static constexpr auto fields() {
    return std::tuple(serde::field<&BoundedInputSchema::type>("type"),
                      serde::field<&BoundedInputSchema::description>("description"),
                      serde::field<&BoundedInputSchema::minimum>("minimum"),
                      serde::field<&BoundedInputSchema::maximum>("maximum"));
  }
  bool operator==(const BoundedInputSchema&) const = default;
};

using IntegerInputSchema =
    BoundedInputSchema<int64_t, "IntegerInputSchemaType", "integer", "IntegerInputSchema">;
// Bounds may be NaN or infinite; a NaN bound rejects nothing.
using NumberInputSchema =
    BoundedInputSchema<double, "NumberInputSchemaType", "number", "NumberInputSchema">;

// The boolean kind and the four media kinds carry only their tag and a description.
template <serde::FixedString TypeName, serde::FixedString Tag, serde::FixedString Name>
struct TagOnlyInputSchema {
  serde::BytesNamedOneValue<TypeName, Tag> type;
  std::optional<std::string> description;
  static constexpr std::string_view kName = Name.view();
  static constexpr auto fields() {
    return std::tuple(serde::field<&TagOnlyInputSchema::type>("type"),
                      serde::field<&TagOnlyInputSchema::description>("description"));
  }
  bool operator==(const TagOnlyInputSchema&) const = default;
};

using BooleanInputSchema =
    TagOnlyInputSchema<"BooleanInputSchemaType", "boolean", "BooleanInputSchema">;
using ImageInputSchema = TagOnlyInputSchema<"ImageInputSchemaType", "image", "ImageInputSchema">;
using AudioInputSchema = TagOnlyInputSchema<"AudioInputSchemaType", "audio", "AudioInputSchema">;
using VideoInputSchema = TagOnlyInputSchema<"VideoInputSchemaType", "video", "VideoInputSchema">;
using FileInputSchema = TagOnlyInputSchema<"FileInputSchemaType", "file", "FileInputSchema">;

struct InputSchema {
  std::variant<AnyOfInputSchema, ObjectInputSchema, ArrayInputSchema, StringInputSchema,
               IntegerInputSchema, NumberInputSchema, BooleanInputSchema, ImageInputSchema,
               AudioInputSchema, VideoInputSchema, FileInputSchema>
      value;
  static constexpr auto union_info() {
    return serde::untagged<11>(
        "InputSchema", {"AnyOf", "Object", "Array", "String", "Integer", "Number", "Boolean",
                        "Image", "Audio", "Video", "File"});
  }
  bool operator==(const InputSchema&) const = default;

  // Whether `value` matches this schema. Reads both trees only, allocates nothing,
  // and recurses no deeper than the schema.
  bool validate_input(const InputValue& value) const;
};

}  // namespace kestrune::functions::expression
