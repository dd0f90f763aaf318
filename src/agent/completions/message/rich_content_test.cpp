// Appending content and the text-or-image check, which no module function
// reaches on its own; the canonical form is covered through vector_response_id.
#include "agent/completions/message/rich_content.h"

#include <gtest/gtest.h>

namespace kestrune::agent::completions::message {
namespace {

RichContentPart text(std::string t) { return {TextPart{std::move(t)}}; }
RichContentPart image(std::string url) { return {ImageUrlPart{ImageUrl{std::move(url), std::nullopt}}}; }
RichContent content(std::string t) { return {std::move(t)}; }
RichContent content(RichContentParts parts) { return {std::move(parts)}; }

TEST(RichContentPush, AppendsCopiesWithoutPreparing) {
  struct Case {
    RichContent base, other, expected;
  } cases[] = {
      {content("a"), content("b"), content("ab")},
      {content(RichContentParts{image("u")}), content(""), content(RichContentParts{image("u"), text("")})},
      {content(RichContentParts{image("u")}), content(RichContentParts{text("x"), image("v")}),
       content(RichContentParts{image("u"), text("x"), image("v")})},
      {content("x"), content(RichContentParts{}), content(RichContentParts{text("x")})},
      {content("x"), content(RichContentParts{image("u")}), content(RichContentParts{text("x"), image("u")})},
  };
  for (auto& c : cases) {
    RichContent other = c.other;
    c.base.push(other);
    EXPECT_EQ(serde::to_json(c.base), serde::to_json(c.expected));
    EXPECT_EQ(other, c.other);
  }
}

TEST(RichContentPush, PushingOntoItselfDoublesTheContent) {
  RichContent parts = content(RichContentParts{text("a"), image("u")});
  parts.push(parts);
  EXPECT_EQ(serde::to_json(parts),
            R"([{"type":"text","text":"a"},{"type":"image_url","image_url":{"url":"u"}},)"
            R"({"type":"text","text":"a"},{"type":"image_url","image_url":{"url":"u"}}])");
}

TEST(RichContentPush, PreparedAfterwardsAnEmptyPushLeavesTheOriginal) {
  RichContent x = content("x");
  x.push(content(RichContentParts{}));
  x.prepare();
  EXPECT_EQ(x, content("x"));
}

TEST(RichContentValidate, OnlyTextAndImagePartsPass) {
  auto audio = RichContentPart{InputAudioPart{InputAudio{"d", "wav"}}};
  auto input_video = RichContentPart{InputVideoPart{VideoUrl{"v"}}};
  auto video = RichContentPart{VideoUrlPart{VideoUrl{"v"}}};
  auto file = RichContentPart{FilePart{File{std::nullopt, "id", std::nullopt, std::nullopt}}};
  struct Case {
    RichContent content;
    std::optional<std::string> error;
  } cases[] = {
      {content("anything"), std::nullopt},
      {content(RichContentParts{}), std::nullopt},
      {content(RichContentParts{text("a"), image("u")}), std::nullopt},
      {content(RichContentParts{text("a"), image("u"), file, audio}),
       "part[2] has unsupported media type `file`; only text and image parts are allowed"},
      {content(RichContentParts{audio}),
       "part[0] has unsupported media type `input_audio`; only text and image parts are allowed"},
      {content(RichContentParts{image("u"), input_video}),
       "part[1] has unsupported media type `input_video`; only text and image parts are allowed"},
      {content(RichContentParts{video}),
       "part[0] has unsupported media type `video_url`; only text and image parts are allowed"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.content.validate_text_or_image_only(), c.error);
}

TEST(RichContentId, HashesTheTextAsItStands) {
  RichContent parts = content(RichContentParts{text("hi")});
  EXPECT_NE(parts.id(), "1zlJJGfHG0kCszfGisSltb");
  parts.prepare();
  EXPECT_EQ(parts.id(), "1zlJJGfHG0kCszfGisSltb");
}

}  // namespace
}  // namespace kestrune::agent::completions::message
