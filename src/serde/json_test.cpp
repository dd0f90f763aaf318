#include "serde/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "serde/errors.h"
#include "serde/value.h"

namespace kestrune::serde {
namespace {

TEST(JsonFloat, Spelling) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {100.0, "100.0"},
      {0.1, "0.1"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.25e-7, "1.25e-7"},
      {123456789.125, "123456789.125"},
      {1e15, "1000000000000000.0"},
      {9007199254740992.0, "9007199254740992.0"},
      {1e16, "1e+16"},
      {1.5e300, "1.5e+300"},
      {-2.5, "-2.5"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.30000000000000004, "0.30000000000000004"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_float(c.value), c.text) << c.text;
}

// Short decimals take a fast path; every spelling must equal the general road's.
TEST(JsonFloat, FastPathMatchesShortestSearch) {
  std::vector<double> values = {1e-7, 9.999999999999999e-8, 1e15, 999999999999999.9, 9007199254740991.0,
                                9007199254740992.0, 9007199254740993.0, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, 0.7,
                                0.95, 1.1, 123.456, 4503599627370495.5, 4503599627370496.5};
  std::mt19937_64 rng(24);
  for (int i = 0; i < 100000; ++i) {
    // Any bit pattern: every exponent, halfway cases of the search included.
    uint64_t bits = rng();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);
    // A decimal of 1 to 17 digits at 0 to 22 places, as a person would write it.
    uint64_t digits = rng() % 100000000000000000ull >> (rng() % 57);
    std::string text = std::to_string(digits);
    int places = static_cast<int>(rng() % 23);
    text = "0." + std::string(static_cast<size_t>(places), '0') + text;
    double written = std::strtod(text.c_str(), nullptr) * std::pow(10.0, static_cast<double>(rng() % 30));
    values.push_back(written);
    values.push_back(std::nextafter(written, 0.0));
    values.push_back(std::nextafter(written, 1e300));
    values.push_back(static_cast<double>(rng() >> (rng() % 64)));
  }
  for (int e = -9; e <= 17; ++e) {
    double p = std::pow(10.0, e);
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), 5 * p, 2.5 * p});
  }
  for (double v : values) {
    ASSERT_EQ(json_float(v), detail::json_float_by_to_chars(v)) << std::hexfloat << v;
    ASSERT_EQ(json_float(-v), detail::json_float_by_to_chars(-v)) << std::hexfloat << v;
  }
}

TEST(JsonString, EscapesOnlyQuoteBackslashAndControls) {
  JsonWriter w;
  w.string("\n\t\x1f\"\\/\xc3\xa9\xf0\x9f\x98\x80\x7f\b\f\r\x01");
  EXPECT_EQ(w.text(), "\"\\n\\t\\u001f\\\"\\\\/\xc3\xa9\xf0\x9f\x98\x80\x7f\\b\\f\\r\\u0001\"");
}

// The escaped form byte by byte, as the writer's wide scan must give it.
std::string escaped(std::string_view text) {
  std::string want = "\"";
  for (unsigned char c : text) {
    if (c == '"') want += "\\\"";
    else if (c == '\\') want += "\\\\";
    else if (c == '\n') want += "\\n";
    else if (c == '\t') want += "\\t";
    else if (c == '\b') want += "\\b";
    else if (c == '\f') want += "\\f";
    else if (c == '\r') want += "\\r";
    else if (c < 0x20) want += "\\u00" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    else want += static_cast<char>(c);
  }
  return want + "\"";
}

// Escapes wherever they sit, one or two at a time: in short texts, in a 16-byte
// block, and in a longer text's last bytes (read as the end of its last 16).
TEST(JsonString, EscapesAtEveryOffset) {
  for (char special : {'"', '\\', '\n', '\x01', '\x1f'}) {
    for (size_t size = 1; size <= 43; ++size) {
      for (size_t at = 0; at < size; ++at) {
        std::string text(size, 'a');
        if (size > 3) text.replace(size - 3, 3, "\xc3\xa9\x7f");
        text[at] = special;
        std::string twice = text;
        twice[(at * 7 + 3) % size] = '"';
        for (const std::string& t : {text, twice}) {
          JsonWriter w;
          w.raw('[');
          w.string(t);
          EXPECT_EQ(w.text(), "[" + escaped(t)) << static_cast<int>(special) << " at " << at << " of " << size;
        }
      }
    }
  }
}

// Texts longer than one reservation of output space, with escapes dense, sparse,
// and everywhere (each control byte grows sixfold), after other output.
TEST(JsonString, LongTextsAcrossReservations) {
  auto repeat = [](std::string_view unit, size_t n) {
    std::string out;
    while (out.size() < n) out += unit;
    return out;
  };
  const std::string texts[] = {
      repeat(R"({"revenue":1234567.89,"cost":654321.0})", 9000),
      repeat("plain text without anything to escape ", 20000),
      repeat(std::string("\x01\x02\x1f", 3), 10000),
      repeat("\xc3\xa9\\", 4097),
  };
  for (const std::string& text : texts) {
    JsonWriter w;
    w.raw("[1,");
    w.string(text);
    w.raw(']');
    EXPECT_EQ(w.text(), "[1," + escaped(text) + "]") << text.substr(0, 20);
  }
}

TEST(JsonValue, CompactTextKeepsEntryOrder) {
  Value obj = Value::map();
  obj.insert("b", Value::u64(1));
  obj.insert("a", Value::list({Value::null(), Value::boolean(true), Value::i64(-3), Value::f64(2)}));
  obj.insert("b", Value::str("x"));  // replaced in place
  EXPECT_EQ(to_json(obj), R"({"b":"x","a":[null,true,-3,2.0]})");
}

TEST(DisplayFloat, PlainNotationAsInErrorTexts) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.5, "1.5"}, {1.0, "1.0"}, {1e20, "100000000000000000000.0"}, {1e-7, "0.0000001"},
      {-0.0, "-0.0"}, {std::nan(""), "NaN"}, {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_float(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace kestrune::serde
