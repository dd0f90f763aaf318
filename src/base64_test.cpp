#include "base64.h"

#include <gtest/gtest.h>

namespace kestrune::base64 {
namespace {

TEST(Base64, EncodesWithPadding) {
  // The RFC's test vectors.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, coded] : cases) {
    EXPECT_EQ(encode(plain), coded);
    EXPECT_EQ(decode(coded), plain) << coded;
  }
}

TEST(Base64, RoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (size_t n = 0; n <= all.size(); n += 37) {
    std::string part = all.substr(0, n);
    EXPECT_EQ(decode(encode(part)), part);
  }
  EXPECT_EQ(encode("\xfb\xff"), "+/8=");
}

TEST(Base64, RejectsAnythingButTheCanonicalText) {
  const char* bad[] = {
      "Zg",        // no padding
      "Zg=",       // short padding
      "Zg===",     // too much
      "Zh==",      // leftover bits set
      "Zm9=",      // leftover bits set
      "Zm8=Zm8=",  // padding inside
      "Z===",      // a lone symbol
      "====",      // padding only
      "Zm9v\n",    // line break
      " Zm9v",     // white space
      "-_8=",      // URL-safe alphabet
      "Zm=v",      // padding before a symbol
  };
  for (const char* text : bad) EXPECT_EQ(decode(text), std::nullopt) << text;
}

}  // namespace
}  // namespace kestrune::base64
