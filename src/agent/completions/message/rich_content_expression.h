// Content templates: message content in which any element of the part list,
// and the payload of any literal part, may be an expression evaluated when the
// task that carries the template is compiled.
//
// The shapes mirror `RichContent` and `RichContentPart` variant for variant
// (same tags, same payload keys, same positions), so compiling keeps the
// variant and plain content converts back into an all-literal template.
// Compiling evaluates depth-first in document order, stops at the first error
// and normalises nothing: `prepare` is the caller's business.
#pragma once

#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "agent/completions/message/rich_content.h"
#include "functions/expression/error.h"
#include "functions/expression/expression.h"
#include "serde/record.h"

namespace kestrune::functions::expression {
struct Params;
}

namespace kestrune::agent::completions::message {

using functions::expression::WithExpression;

// One part kind: its payload under `Key`, literal or an expression for the
// whole payload. `Plain` is the part record it compiles to.
template <serde::FixedString Name, class Plain, class Payload, serde::FixedString Key>
struct PartExpression {
  using PlainPart = Plain;
  WithExpression<Payload> payload;
  static constexpr std::string_view kName = Name.view();
  static constexpr bool kVariant = true;
  static constexpr auto fields() {
    return std::tuple(serde::field<&PartExpression::payload>(Key.view()));
  }
  bool operator==(const PartExpression&) const = default;
};

// Keep in the order of `RichContentPart`'s variants.
using TextPartExpression =
    PartExpression<"RichContentPartExpression::Text", TextPart, std::string, "text">;
using ImageUrlPartExpression =
    PartExpression<"RichContentPartExpression::ImageUrl", ImageUrlPart, ImageUrl, "image_url">;
using InputAudioPartExpression = PartExpression<"RichContentPartExpression::InputAudio",
                                                InputAudioPart, InputAudio, "input_audio">;
using InputVideoPartExpression =
    PartExpression<"RichContentPartExpression::InputVideo", InputVideoPart, VideoUrl, "video_url">;
using VideoUrlPartExpression =
    PartExpression<"RichContentPartExpression::VideoUrl", VideoUrlPart, VideoUrl, "video_url">;
using FilePartExpression =
    PartExpression<"RichContentPartExpression::File", FilePart, File, "file">;

struct RichContentPartExpression {
  std::variant<TextPartExpression, ImageUrlPartExpression, InputAudioPartExpression,
               InputVideoPartExpression, VideoUrlPartExpression, FilePartExpression>
      value;
  static constexpr auto union_info() {
    return serde::tagged<6>(
        "RichContentPartExpression", "type",
        {"text", "image_url", "input_audio", "input_video", "video_url", "file"});
  }
  bool operator==(const RichContentPartExpression&) const = default;

  // The part of the same kind with its payload evaluated; consumes the template.
  functions::expression::Result<RichContentPart> compile(
      const functions::expression::Params& params) &&;
  // The part as a template whose payload is a literal.
  static RichContentPartExpression from(RichContentPart part);
};

using RichContentPartExpressions = std::vector<WithExpression<RichContentPartExpression>>;

struct RichContentExpression {
  std::variant<std::string, RichContentPartExpressions> value;
  static constexpr auto union_info() {
    return serde::untagged<2>("RichContentExpression", {"Text", "Parts"});
  }
  bool operator==(const RichContentExpression&) const = default;

  // Text as it stands; each part element evaluated to zero, one or several
  // parts, spliced in place; consumes the template.
  functions::expression::Result<RichContent> compile(
      const functions::expression::Params& params) &&;
  // The content as a template whose every element and payload is a literal.
  static RichContentExpression from(RichContent content);
};

}  // namespace kestrune::agent::completions::message
