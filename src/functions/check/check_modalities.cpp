/*
 * Finds which media kinds (image, audio, video, file) an input schema can carry and which ones
 * compiled tasks actually send as content parts. It then names any kind that is declared but never
 * reached. Both walks set flags in a Modalities value the caller passes in, and the leaf check
 * gathers tasks over all inputs before checking coverage.
 */
#include "functions/check/check_modalities.h"

#include "functions/check/messages.h"

namespace kestrune::functions::check {

namespace chat = agent::completions::message;
using namespace expression;

void collect_schema_modalities(const InputSchema& schema, Modalities& out) {
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        // Arrays, anyOf alternatives and object properties are walked recursively; schema kinds
        // not listed here add nothing.
        if constexpr (std::is_same_v<S, ArrayInputSchema>) {
          collect_schema_modalities(*s.items, out);
        } else if constexpr (std::is_same_v<S, AnyOfInputSchema>) {
          for (const auto& alternative : s.any_of) collect_schema_modalities(alternative, out);
        } else if constexpr (std::is_same_v<S, ObjectInputSchema>) {
          for (const auto& [name, property] : s.properties.entries)
            collect_schema_modalities(property, out);
        } else if constexpr (std::is_same_v<S, ImageInputSchema>) {
          out.image = true;
        } else if constexpr (std::is_same_v<S, AudioInputSchema>) {
          out.audio = true;
        } else if constexpr (std::is_same_v<S, VideoInputSchema>) {
          out.video = true;
        } else if constexpr (std::is_same_v<S, FileInputSchema>) {
          out.file = true;
        }
      },
      schema.value);
}

namespace {

void collect_content(const chat::RichContent& content, Modalities& out) {
  // Only a list of parts can hold media; any other content form adds nothing.
  const auto* parts = std::get_if<chat::RichContentParts>(&content.value);
  if (!parts) return;
  for (const auto& part : *parts) {
    std::visit(
        [&](const auto& p) {
          using P = std::decay_t<decltype(p)>;
          if constexpr (std::is_same_v<P, chat::ImageUrlPart>) out.image = true;
          if constexpr (std::is_same_v<P, chat::InputAudioPart>) out.audio = true;
          // Both video part kinds count as video.
          if constexpr (std::is_same_v<P, chat::InputVideoPart> ||
                        std::is_same_v<P, chat::VideoUrlPart>) {
            out.video = true;
          }
          if constexpr (std::is_same_v<P, chat::FilePart>) out.file = true;
        },
        part.value);
  }
}

}  // namespace

void collect_task_modalities(const std::vector<chat::Message>& messages,
                             const std::vector<chat::RichContent>& responses, Modalities& out) {
  for (const auto& m : messages) {
    std::visit(
        [&](const auto& x) {
          using X = std::decay_t<decltype(x)>;
          // Assistant content is optional and is skipped when absent; the other message kinds
          // always have content.
          if constexpr (std::is_same_v<X, chat::AssistantMessage>) {
            if (x.content) collect_content(*x.content, out);
          } else {
            collect_content(x.content, out);
          }
        },
        m.value);
  }
  for (const auto& response : responses) collect_content(response, out);
}

std::optional<std::string> check_modality_coverage(const Modalities& schema,
                                                   const Modalities& tasks, Code code) {
  std::string missing;
  // Adds each declared but unreached kind in the order image, audio, video, file. Declaring image
  // and file with only image reached gives "file".
  auto note = [&](bool declared, bool reached, std::string_view name) {
    if (!declared || reached) return;
    if (!missing.empty()) missing += ", ";
    missing += name;
  };
  note(schema.image, tasks.image, "image");
  note(schema.audio, tasks.audio, "audio");
  note(schema.video, tasks.video, "video");
  note(schema.file, tasks.file, "file");
  if (missing.empty()) return std::nullopt;
  return message(code, {missing});
}

}  // namespace kestrune::functions::check
