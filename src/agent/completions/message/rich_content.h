// Message content: a plain text or an ordered list of typed parts. Reading enforces
// nothing beyond the shapes; `prepare` is what makes content canonical (no empty
// part, no adjacent text parts, no "auto" detail, no empty file field, never a
// list of exactly one text part), so that equal meaning hashes equally.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "agent/completions/message/payload.h"

namespace kestrune::agent::completions::message {

// The variant records of a part: the fields that follow its "type" tag.
struct TextPart {
  std::string text;
  static constexpr std::string_view kName = "RichContentPart::Text";
  static constexpr bool kVariant = true;
  static constexpr auto fields() { return std::tuple(serde::field<&TextPart::text>("text")); }
  bool operator==(const TextPart&) const = default;
};

struct ImageUrlPart {
  ImageUrl image_url;
  static constexpr std::string_view kName = "RichContentPart::ImageUrl";
  static constexpr bool kVariant = true;
  static constexpr auto fields() { return std::tuple(serde::field<&ImageUrlPart::image_url>("image_url")); }
  bool operator==(const ImageUrlPart&) const = default;
};

struct InputAudioPart {
  InputAudio input_audio;
  static constexpr std::string_view kName = "RichContentPart::InputAudio";
  static constexpr bool kVariant = true;
  static constexpr auto fields() { return std::tuple(serde::field<&InputAudioPart::input_audio>("input_audio")); }
  bool operator==(const InputAudioPart&) const = default;
};

// Both video kinds keep their payload under "video_url"; only the tag differs.
struct InputVideoPart {
  VideoUrl video_url;
  static constexpr std::string_view kName = "RichContentPart::InputVideo";
  static constexpr bool kVariant = true;
  static constexpr auto fields() { return std::tuple(serde::field<&InputVideoPart::video_url>("video_url")); }
  bool operator==(const InputVideoPart&) const = default;
};

struct VideoUrlPart {
  VideoUrl video_url;
  static constexpr std::string_view kName = "RichContentPart::VideoUrl";
  static constexpr bool kVariant = true;
  static constexpr auto fields() { return std::tuple(serde::field<&VideoUrlPart::video_url>("video_url")); }
  bool operator==(const VideoUrlPart&) const = default;
};

struct FilePart {
  File file;
  static constexpr std::string_view kName = "RichContentPart::File";
  static constexpr bool kVariant = true;
  static constexpr auto fields() { return std::tuple(serde::field<&FilePart::file>("file")); }
  bool operator==(const FilePart&) const = default;
};

struct RichContentPart {
  std::variant<TextPart, ImageUrlPart, InputAudioPart, InputVideoPart, VideoUrlPart, FilePart> value;
  static constexpr auto union_info() {
    return serde::tagged<6>("RichContentPart", "type",
                            {"text", "image_url", "input_audio", "input_video", "video_url", "file"});
  }
  bool operator==(const RichContentPart&) const = default;

  // The part's "type" tag.
  std::string_view tag() const { return union_info().variants[value.index()]; }
  // Drops an "auto" detail and empty file fields.
  void normalize();
  // A part that carries nothing and that `RichContent::prepare` drops.
  bool empty() const;
};

using RichContentParts = std::vector<RichContentPart>;

struct RichContent {
  std::variant<std::string, RichContentParts> value;
  static constexpr auto union_info() { return serde::untagged<2>("RichContent", {"Text", "Parts"}); }
  bool operator==(const RichContent&) const = default;

  // In place and idempotent; drops only empty parts.
  void prepare();
  // Appends a copy of `other`; prepares neither side.
  void push(const RichContent& other);
  // The same, taking `other`'s texts and parts.
  void push(RichContent&& other);
  // The error text for the first part that is neither text nor image.
  std::optional<std::string> validate_text_or_image_only() const;
  // The content ID of the compact JSON text, as it stands (callers prepare first).
  std::string id() const;
};

}  // namespace kestrune::agent::completions::message
