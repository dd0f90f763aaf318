// Content, tool messages and tool-call deltas drawn from fixed byte buffers.
// Texts take their length from the last unread byte, so each fixture ends with
// the lengths of its texts, the first text's length last.
#include "agent/completions/message/arbitrary.h"

#include <gtest/gtest.h>

#include "random/seed_bytes.h"

namespace kestrune::agent::completions::message {
namespace {

using Bytes = std::vector<uint8_t>;

template <class T>
std::string drawn(const Bytes& bytes) {
  krandom::Builder b(bytes);
  return serde::to_json(serde::arbitrary<T>(b));
}

TEST(ArbitraryContent, UsedUpBufferGivesZeroValues) {
  EXPECT_EQ(drawn<RichContent>({}), R"("")");
  EXPECT_EQ(drawn<RichContentPart>({}), R"({"type":"text","text":""})");
  EXPECT_EQ(drawn<ImageUrl>({}), R"({"url":""})");
  EXPECT_EQ(drawn<File>({}), R"({})");
  EXPECT_EQ(drawn<ToolResponseMetadata>({}), R"({})");
  EXPECT_EQ(drawn<AssistantToolCallDelta>({}), R"({"index":0})");
  EXPECT_EQ(drawn<ToolMessage>({}), R"({"content":"","tool_call_id":""})");
}

TEST(ArbitraryContent, ContentIsTextBelowHalfTheRangeElseParts) {
  EXPECT_EQ(drawn<RichContent>({0xff, 0xff, 0xff, 0x7f, 'h', 'i', 0x02}), R"("hi")");
  EXPECT_EQ(drawn<RichContent>({0x00, 0x00, 0x00, 0x80, 0x00}), R"([])");
  // Two empty text parts: the first text's length byte (0) is the last byte; the
  // second text finds one byte left, which it consumes as its length.
  EXPECT_EQ(drawn<RichContent>({0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                                0x00, 0x00, 0x00, 0x00, 0x00}),
            R"([{"type":"text","text":""},{"type":"text","text":""}])");
}

TEST(ArbitraryContent, PartKindsEachCoverASixthOfTheRange) {
  struct Case {
    Bytes bytes;
    const char* json;
  } cases[] = {
      {{0xaa, 0xaa, 0xaa, 0x2a}, R"({"type":"text","text":""})"},
      {{0xab, 0xaa, 0xaa, 0x2a}, R"({"type":"image_url","image_url":{"url":""}})"},
      {{0x56, 0x55, 0x55, 0x55}, R"({"type":"input_audio","input_audio":{"data":"","format":""}})"},
      {{0x00, 0x00, 0x00, 0x80}, R"({"type":"input_video","video_url":{"url":""}})"},
      {{0xab, 0xaa, 0xaa, 0xaa}, R"({"type":"video_url","video_url":{"url":""}})"},
      {{0xff, 0xff, 0xff, 0xff, 0x01, 'a', 0x00, 0x00, 0x00, 0x01},
       R"({"type":"file","file":{"file_data":"a"}})"},
      // image detail: a flag, then a choice among three.
      {{0xab, 0xaa, 0xaa, 0x2a, 'u', 0x01, 0x00, 0x00, 0x00, 0x00, 0x01},
       R"({"type":"image_url","image_url":{"url":"u","detail":"auto"}})"},
      {{0xab, 0xaa, 0xaa, 0x2a, 0x01, 0x56, 0x55, 0x55, 0x55, 0x00},
       R"({"type":"image_url","image_url":{"url":"","detail":"low"}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(drawn<RichContentPart>(c.bytes), c.json);
}

TEST(ArbitraryContent, ToolMessageDrawsContentIdThenMetadata) {
  Bytes bytes = {0x00, 0x00, 0x00, 0x80,              // content: parts
                 0x01,                                // a part follows
                 0xab, 0xaa, 0xaa, 0x2a,              // image_url
                 'u',                                 // its url
                 0x01, 0xff, 0xff, 0xff, 0xff,        // detail present: "high"
                 0x00,                                // no more parts
                 'c',  'd',                           // tool_call_id
                 0x01, 0x01, 0x07, 0x00, 0x00, 0x00,  // metadata with notifications 7
                 0x02, 0x01};                         // text lengths, last text first
  EXPECT_EQ(drawn<ToolMessage>(bytes),
            R"({"content":[{"type":"image_url","image_url":{"url":"u","detail":"high"}}],)"
            R"("tool_call_id":"cd","metadata":{"notifications":7}})");
  EXPECT_EQ(drawn<ToolResponseMetadata>({0x01, 0xff, 0xff, 0xff, 0xff, 0xff}),
            R"({"notifications":4294967295})");
}

TEST(ArbitraryContent, ToolCallDeltaTakesADrawForItsOneValueType) {
  Bytes bytes = {0x05, 0x00, 0x00, 0x00,        // index
                 0x01, 0xee, 0xee, 0xee, 0xee,  // type present: always "function"
                 0x01, 'i',                     // id
                 0x01, 0x00, 0x01, '{',  '}',   // function: no name, arguments
                 0x02, 0x01};
  EXPECT_EQ(drawn<AssistantToolCallDelta>(bytes),
            R"({"index":5,"type":"function","id":"i","function":{"arguments":"{}"}})");
  EXPECT_EQ(drawn<AssistantToolCallDelta>({0xff, 0xff, 0xff, 0xff}), R"({"index":4294967295})");
}

TEST(ArbitraryContent, SameSeedSameValues) {
  for (uint64_t seed : {0ull, 1ull, 0xffffffffffffffffull}) {
    std::vector<uint8_t> bytes = krandom::seed_to_bytes(seed);
    krandom::Builder a(bytes), b(bytes);
    std::vector<ToolMessage> first = krandom::draw_list(a, serde::arbitrary<ToolMessage>);
    std::vector<ToolMessage> second = krandom::draw_list(b, serde::arbitrary<ToolMessage>);
    EXPECT_EQ(first, second);
    EXPECT_EQ(a.remaining(), b.remaining());
  }
}

}  // namespace
}  // namespace kestrune::agent::completions::message
