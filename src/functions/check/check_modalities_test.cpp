// Modality coverage: declared media kinds, media found in compiled content, and
// the message naming what never reached a task.
#include "functions/check/check_modalities.h"

#include <gtest/gtest.h>

#include "functions/expression/test_support.h"

namespace kestrune::functions::check {
namespace {

namespace message = agent::completions::message;

using expression::testing::read_json;

// Renders the four flags in the fixed order image, audio, video, file as a letter or a dash, so
// one string comparison checks all four at once and a failure shows which one differs.
std::string flags(const Modalities& m) {
  return std::string(m.image ? "i" : "-") + (m.audio ? "a" : "-") + (m.video ? "v" : "-") +
         (m.file ? "f" : "-");
}

// Each case pairs a schema with the flags expected after walking it; the last case reaches an
// image only through an object property, then an array's items, then a one-alternative any-of.
TEST(Modalities, SchemasDeclareThroughArraysAnyOfsAndProperties) {
  struct Case {
    std::string_view schema;
    std::string_view flags;
  } cases[] = {
      {R"({"type":"string"})", "----"},
      {R"({"type":"array","items":{"type":"video"}})", "--v-"},
      {R"({"anyOf":[{"type":"file"},{"type":"image"}]})", "i--f"},
      {R"({"type":"object","properties":{"a":{"type":"audio"},"b":{"type":"array","items":{"anyOf":[{"type":"image"}]}}}})",
       "ia--"},
  };
  for (const auto& c : cases) {
    // Each case starts from all four flags false.
    Modalities m;
    collect_schema_modalities(read_json<expression::InputSchema>(c.schema), m);
    EXPECT_EQ(flags(m), c.flags) << c.schema;
  }
}

// Only structured parts count: the first message's string mentions an image and the first response
// is plain text, yet image stays unset, while audio, video and file come from parts in a user
// message, a tool message and a response.
TEST(Modalities, TasksCountOnlyContentParts) {
  auto messages = read_json<std::vector<message::Message>>(
      R"([{"role":"user","content":"an image: http://x"},
          {"role":"user","content":[{"type":"text","text":"t"},{"type":"input_audio","input_audio":{"data":"d","format":"wav"}}]},
          {"role":"assistant"},
          {"role":"tool","tool_call_id":"c","content":[{"type":"input_video","video_url":{"url":"v"}}]}])");
  auto responses =
      read_json<std::vector<message::RichContent>>(R"(["plain",[{"type":"file","file":{}}]])");
  Modalities m;
  collect_task_modalities(messages, responses, m);
  EXPECT_EQ(flags(m), "-avf");
}

// Coverage is judged only for kinds the schema declares: full coverage and declaring nothing both
// give no message, and the missing kinds are named in image, audio, video, file order after the
// code passed in.
TEST(Modalities, CoverageNamesWhatIsMissingInOrder) {
  Modalities all{true, true, true, true};
  EXPECT_EQ(check_modality_coverage(all, all, Code::kAS20), std::nullopt);
  EXPECT_EQ(check_modality_coverage(Modalities{}, Modalities{}, Code::kAS20), std::nullopt);
  EXPECT_EQ(check_modality_coverage({true, false, false, false}, {}, Code::kAS20),
            "AS20: input_schema declares multimodal type(s) [image] but no compiled task contains "
            "content parts of "
            "that type \u2014 tasks must use multimodal input, not convert it to text with str()");
  EXPECT_EQ(check_modality_coverage(all, {true, false, true, false}, Code::kAV18),
            "AV18: input_schema declares multimodal type(s) [audio, file] but no compiled task "
            "contains content "
            "parts of that type \u2014 tasks must use multimodal input, not convert it to text "
            "with str()");
}

}  // namespace
}  // namespace kestrune::functions::check
