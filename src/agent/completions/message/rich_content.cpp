// Normalisation, appending, the media check and the ID of message content.
#include "agent/completions/message/rich_content.h"

#include <type_traits>
#include <utility>

#include "content_id.h"

namespace kestrune::agent::completions::message {

void RichContentPart::normalize() {
  if (auto* image = std::get_if<ImageUrlPart>(&value)) {
    auto& detail = image->image_url.detail;
    if (detail && *detail == "auto") detail.reset();
  } else if (auto* file = std::get_if<FilePart>(&value)) {
    file->file.prepare();
  }
}

bool RichContentPart::empty() const {
  struct {
    bool operator()(const TextPart& p) const { return p.text.empty(); }
    bool operator()(const ImageUrlPart& p) const { return p.image_url.url.empty() && !p.image_url.detail; }
    bool operator()(const InputAudioPart& p) const {
      return p.input_audio.data.empty() && p.input_audio.format.empty();
    }
    bool operator()(const InputVideoPart& p) const { return p.video_url.url.empty(); }
    bool operator()(const VideoUrlPart& p) const { return p.video_url.url.empty(); }
    bool operator()(const FilePart& p) const { return p.file.empty(); }
  } is_empty;
  return std::visit(is_empty, value);
}

void RichContent::prepare() {
  auto* parts = std::get_if<RichContentParts>(&value);
  if (!parts) return;
  // Most lists are canonical once their parts are normalised; only one that must
  // lose a part, join texts or become a text is rebuilt.
  bool rebuild = parts->size() == 1 && std::holds_alternative<TextPart>((*parts)[0].value);
  bool after_text = false;
  for (RichContentPart& part : *parts) {
    part.normalize();
    bool text = std::holds_alternative<TextPart>(part.value);
    rebuild = rebuild || part.empty() || (text && after_text);
    after_text = text;
  }
  if (!rebuild) return;
  // Compacted in place: the first `kept` parts are the result so far.
  size_t kept = 0;
  for (RichContentPart& part : *parts) {
    if (part.empty()) continue;
    // A text part at the back is the pending run: every other kind was added after it.
    auto* text = std::get_if<TextPart>(&part.value);
    auto* last = kept == 0 ? nullptr : std::get_if<TextPart>(&(*parts)[kept - 1].value);
    if (text && last) {
      last->text += text->text;
      continue;
    }
    if (&(*parts)[kept] != &part) (*parts)[kept] = std::move(part);
    ++kept;
  }
  parts->erase(parts->begin() + static_cast<std::ptrdiff_t>(kept), parts->end());
  if (kept == 1) {
    if (auto* text = std::get_if<TextPart>(&(*parts)[0].value)) {
      // Taken out first: the text lives in the list that the assignment frees.
      std::string only = std::move(text->text);
      value = std::move(only);
    }
  }
}

namespace {

// `Other` is const RichContent (its texts and parts are copied) or RichContent
// (they are moved out).
template <class Other>
void append(RichContent& self, Other& other) {
  auto take = [](auto& x) -> auto&& {
    if constexpr (std::is_const_v<Other>) {
      return x;
    } else {
      return std::move(x);
    }
  };
  if (auto* text = std::get_if<std::string>(&self.value)) {
    if (auto* more = std::get_if<std::string>(&other.value)) {
      *text += *more;
      return;
    }
    auto& more = std::get<RichContentParts>(other.value);
    RichContentParts parts;
    parts.reserve(more.size() + 1);
    parts.push_back({TextPart{std::move(*text)}});
    for (auto& part : more) parts.push_back(take(part));
    self.value = std::move(parts);
    return;
  }
  auto& parts = std::get<RichContentParts>(self.value);
  if (auto* more = std::get_if<std::string>(&other.value)) {
    parts.push_back({TextPart{take(*more)}});
  } else {
    auto& extra = std::get<RichContentParts>(other.value);
    parts.reserve(parts.size() + extra.size());
    for (auto& part : extra) parts.push_back(take(part));
  }
}

}  // namespace

void RichContent::push(const RichContent& other) {
  if (&other == this) {
    RichContent copy = other;
    append(*this, copy);
    return;
  }
  append(*this, other);
}

void RichContent::push(RichContent&& other) {
  if (&other == this) {
    push(std::as_const(other));
    return;
  }
  append(*this, other);
}

std::optional<std::string> RichContent::validate_text_or_image_only() const {
  const auto* parts = std::get_if<RichContentParts>(&value);
  if (!parts) return std::nullopt;
  for (size_t i = 0; i < parts->size(); ++i) {
    const RichContentPart& part = (*parts)[i];
    if (std::holds_alternative<TextPart>(part.value) || std::holds_alternative<ImageUrlPart>(part.value)) continue;
    return "part[" + std::to_string(i) + "] has unsupported media type `" + std::string(part.tag()) +
           "`; only text and image parts are allowed";
  }
  return std::nullopt;
}

std::string RichContent::id() const { return serde::json_content_id(*this); }

}  // namespace kestrune::agent::completions::message
