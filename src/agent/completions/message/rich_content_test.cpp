// Appending content and the text-or-image check, which no module function
// reaches on its own, and the image detail's texts, which the unions around every
// payload hide; the canonical form is covered through vector_response_id.
#include "agent/completions/message/rich_content.h"

#include <gtest/gtest.h>

#include "serde/json_parse.h"

namespace kestrune::agent::completions::message {
namespace {

// Image parts here carry no detail, so they are written with only "url".
RichContentPart text(std::string t) { return {TextPart{std::move(t)}}; }
RichContentPart image(std::string url) { return {ImageUrlPart{ImageUrl{std::move(url), std::nullopt}}}; }
RichContent content(std::string t) { return {std::move(t)}; }
RichContent content(RichContentParts parts) { return {std::move(parts)}; }

// `{"a","b"}` gives "ab". Parts plus text "" appends `text("")` unprepared. Text "x" plus any
// list, even an empty one, becomes a list led by `text("x")`.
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
    // The copy overload must leave its argument exactly as passed.
    EXPECT_EQ(other, c.other);
  }
}

// Pushing a list onto itself must append the two original parts once, giving four, not loop or
// read appended parts.
TEST(RichContentPush, PushingOntoItselfDoublesTheContent) {
  RichContent parts = content(RichContentParts{text("a"), image("u")});
  parts.push(parts);
  EXPECT_EQ(serde::to_json(parts),
            R"([{"type":"text","text":"a"},{"type":"image_url","image_url":{"url":"u"}},)"
            R"({"type":"text","text":"a"},{"type":"image_url","image_url":{"url":"u"}}])");
}

// The push leaves `[text("x")]`. `prepare` never keeps a list of exactly one text part, so it
// turns back into the plain text "x".
TEST(RichContentPush, PreparedAfterwardsAnEmptyPushLeavesTheOriginal) {
  RichContent x = content("x");
  x.push(content(RichContentParts{}));
  x.prepare();
  EXPECT_EQ(x, content("x"));
}

// Plain text and an empty list both pass. Only the first offending part is reported, with its
// position: the file at 2, not the audio at 3.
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

// The id hashes the unprepared `[text("hi")]` differently from its prepared plain-text form, so
// callers must prepare first.
TEST(RichContentId, HashesTheTextAsItStands) {
  RichContent parts = content(RichContentParts{text("hi")});
  EXPECT_NE(parts.id(), "1zlJJGfHG0kCszfGisSltb");
  parts.prepare();
  EXPECT_EQ(parts.id(), "1zlJJGfHG0kCszfGisSltb");
}

// A payload read on its own (as a template field or an expression result is)
// takes only null as a detail's unit; inside a content part an empty map too.
template <class T>
std::string read_json(std::string_view text) {
  // Value-initialised so a failed read leaves defined fields.
  T out{};
  serde::ReadState st;
  std::optional<serde::Value> v = serde::parse_json(text);
  // A parse failure is reported as "not JSON" rather than a reader error.
  if (!v) return "not JSON";
  // Gives the value written back on success, else the reader's own error text.
  return serde::read_value(*v, out, st) ? serde::to_json(out) : st.error;
}

// An empty map counts as a unit only inside a part. A map with content, a non-null scalar, two
// keys or an unknown variant name are each rejected.
TEST(ImageUrlDetail, AnEmptyMapIsAUnitOnlyInsideAContentPart) {
  struct Case {
    bool in_part;  // read as a content part, else as the payload alone
    const char* detail;
    const char* expected;  // the payload written back, or the error
  } cases[] = {
      {false, R"({"low":null})", R"({"url":"u","detail":"low"})"},
      {false, R"({"low":{}})", "invalid type: map, expected unit"},
      {false, R"({"low":1})", "invalid type: integer `1`, expected unit"},
      {false, R"({"low":null,"high":null})", "invalid value: map, expected map with a single key"},
      {true, R"({"low":{}})", R"({"url":"u","detail":"low"})"},
      {true, R"({"low":{"a":1}})", "invalid type: map, expected unit"},
      {true, R"("lo")", "unknown variant `lo`, expected one of `auto`, `low`, `high`"},
  };
  for (const auto& c : cases) {
    // Every case wraps its detail into the same payload with url "u".
    std::string payload = std::string(R"({"url":"u","detail":)") + c.detail + "}";
    std::string got = c.in_part ? read_json<RichContentPart>(R"({"type":"image_url","image_url":)" + payload + "}")
                                : read_json<ImageUrl>(payload);
    // A successful in-part read writes back the whole part, so an expected payload is wrapped in
    // the same envelope. Errors compare unchanged.
    std::string want = c.expected[0] == '{' && c.in_part
                           ? std::string(R"({"type":"image_url","image_url":)") + c.expected + "}"
                           : std::string(c.expected);
    EXPECT_EQ(got, want) << c.detail;
  }
}

}  // namespace
}  // namespace kestrune::agent::completions::message
