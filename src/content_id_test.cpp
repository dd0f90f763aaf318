/*
 * Pins the IDs of a few short JSON texts and checks the chunked base-62 conversion against a
 * digit-by-digit one over 2000 hashes. It also checks that a 10000-byte input still gives 22
 * digits and differs from one longer by a byte.
 */
#include "content_id.h"

#include <gtest/gtest.h>
#include <xxhash.h>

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

// The chunked base-62 conversion agrees with plain repeated division.
TEST(ContentId, AgreesWithDigitByDigitConversion) {
  static constexpr char kDigits[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int i = 0; i < 2000; ++i) {
    std::string text = "input " + std::to_string(i);
    XXH128_hash_t h = XXH3_128bits(text.data(), text.size());
    unsigned __int128 n = (static_cast<unsigned __int128>(h.high64) << 64) | h.low64;
    std::string want(22, '0');
    // The reference stops once n reaches zero, leaving the untouched leading positions as '0',
    // which matches the padded output.
    for (int d = 21; d >= 0 && n != 0; --d) {
      want[static_cast<size_t>(d)] = kDigits[static_cast<unsigned>(n % 62)];
      n /= 62;
    }
    EXPECT_EQ(content_id(text), want) << text;
  }
}

TEST(ContentId, LongInputTakesTheStripedPathAndStaysTwentyTwoDigits) {
  std::string long_text(10000, 'x');
  std::string id = content_id(long_text);
  EXPECT_EQ(id.size(), 22u);
  EXPECT_NE(id, content_id(long_text + "x"));
}

}  // namespace
}  // namespace kestrune
