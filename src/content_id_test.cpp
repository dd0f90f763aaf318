#include "content_id.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

TEST(ContentId, KnownTexts) {
  struct Case {
    std::string text;
    std::string id;
  } cases[] = {
      {"[]", "1jwYPt2eGVqshDcHJNYU70"},
      {R"([{"role":"user","content":"hi"}])", "05YsWc3Zhfq2akRMDsFnxG"},
      {R"("hi")", "1zlJJGfHG0kCszfGisSltb"},
      {R"("")", "2TTdsD0OeOAJ9GhAniHxsS"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_id(c.text), c.id) << c.text;
}

TEST(ContentId, LongInputTakesTheStripedPathAndStaysTwentyTwoDigits) {
  std::string long_text(10000, 'x');
  std::string id = content_id(long_text);
  EXPECT_EQ(id.size(), 22u);
  EXPECT_NE(id, content_id(long_text + "x"));
}

}  // namespace
}  // namespace kestrune
