// Case mapping in pieces: cut anywhere, the pieces give what one ICU call over
// the whole text gives. The answers of one call against Python's str are the
// Python suite's (tests/functions/test_starlark_unicode.py).
#include "starlark/eval/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "starlark/eval/value.h"

namespace starlark {
namespace {

constexpr CaseMapping kMappings[] = {CaseMapping::lower, CaseMapping::upper, CaseMapping::title,
                                     CaseMapping::capitalize};
constexpr size_t kOneCall = SIZE_MAX;

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; i++) out += s;
  return out;
}

// Final sigma with Case_Ignorable code points around it (a combining accent,
// the apostrophe, the soft hyphen, a modifier letter that is also Cased, the
// ypogegrammeni), mappings that grow or shrink, and word starts after digits
// and marks, with the answers of one call (Python's).
struct Answers {
  const char* text;
  const char* lower;
  const char* title;
  const char* capitalize;
};
const Answers kAnswers[] = {
    {"A\u03a3\u0301 b", "a\u03c2\u0301 b", "A\u03c2\u0301 B", "A\u03c2\u0301 b"},
    {"A'\u03a3'b", "a'\u03c3'b", "A'\u03a3'B", "A'\u03c3'b"},
    {" \u02b0\u03a3", " \u02b0\u03c3", " \u02b0\u03c3", " \u02b0\u03c3"},
    {"A\u02b0'\u03a3", "a\u02b0'\u03c2", "A\u02b0'\u03a3", "A\u02b0'\u03c2"},
    {"\u03a3\u03a3\u03a3", "\u03c3\u03c3\u03c2", "\u03a3\u03c3\u03c2", "\u03a3\u03c3\u03c2"},
    {"\u00df1a\u00df", "\u00df1a\u00df", "Ss1A\u00df", "Ss1a\u00df"},
    {"\u0130i\u0307I", "i\u0307i\u0307i", "\u0130i\u0307I", "\u0130i\u0307i"},
    {"\u01c61\u01c6a2b", "\u01c61\u01c6a2b", "\u01c51\u01c5a2B", "\u01c51\u01c6a2b"},
    {"\u0345\u03a3", "\u0345\u03c3", "\u0399\u03c3", "\u0399\u03c3"},
    {"x\U00010400\u03a3\U00010428", "x\U00010428\u03c3\U00010428", "X\U00010428\u03c3\U00010428",
     "X\U00010428\u03c3\U00010428"},
};

// More of the same kinds, and runs of ASCII long enough to map apart.
const char* const kMore[] = {
    "a\u03a3",
    "A\u00ad\u03a3 \u00ad\u03a3",
    "A\u03a3\u02b0",
    "a\u0345\u03a3\u0345",
    "\ufb01 x\ufb03 \u1fb3\u0390 \u0587a",
    "\u00e9\u00e9\u00e9\u03a3 \u00e9\u00e9\u00e9\u00e9",
    "\u03a3\u0301\u0301\u0301a \u03a3\u0301\u0301\u0301. A\u0301\u0301\u0301\u03a3",
    "'''\u03a3 a'''\u03a3''' a\u00ad\u00ad\u03a3\u00ad\u00ada",
    "1\u01c52\u01c53a\u01c4b \u02b0a\u02b0A\u02b0",
    "A\u03a3'''''''''''''''''''''''''''''''''''''''''a",
    "\u00e9xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\u03a3 ab. cd'ef \u01c6",
    "\u03a3\u02b0abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\u02b0\u03a3",
    // Runs of Case_Ignorable code points, some Cased, across many cuts.
    "a\u02b0\u0301\u0345\u00ad\u02b0\u0345\u0301\u0301\u02b0\u03a3\u0345\u0301\u02b0\u00ad\u0345 "
    "\u03a3\u02b0\u0301\u0345b",
    " \u0301\u02b0\u0345\u0301\u0345\u02b0\u00ad\u03a3\u0301\u0345\u02b0\u0301\u0345\u02b0x\u0345",
    "\u00bf''''''''''''''''''''''''''''''''''''''''a''''''''''''''''''''''''''''''''''''''''\u03a3",
};

TEST(CaseMapping, OneCallGivesPythonsAnswers) {
  for (const Answers& a : kAnswers) {
    EXPECT_EQ(map_case(a.text, false, CaseMapping::lower, kOneCall), a.lower) << a.text;
    EXPECT_EQ(map_case(a.text, false, CaseMapping::title, kOneCall), a.title) << a.text;
    EXPECT_EQ(map_case(a.text, false, CaseMapping::capitalize, kOneCall), a.capitalize) << a.text;
  }
}

TEST(CaseMapping, PiecesOfAnySizeGiveWhatOneCallGives) {
  std::vector<std::string_view> texts(std::begin(kMore), std::end(kMore));
  for (const Answers& a : kAnswers) texts.push_back(a.text);
  // Pieces of one byte cut at every code point; the others at every offset.
  for (std::string_view text : texts) {
    for (CaseMapping how : kMappings) {
      std::string whole = map_case(text, false, how, kOneCall);
      for (size_t piece = 1; piece <= 9; piece++)
        EXPECT_EQ(map_case(text, false, how, piece), whole)
            << text << " mapping " << static_cast<int>(how) << " in pieces of " << piece;
    }
  }
}

TEST(CaseMapping, ContextCrossesAnyNumberOfCaseIgnorables) {
  // A million of them between a sigma and what decides it: the cuts fall
  // among them, far from both.
  const std::string accents = repeat("\u0301", 1 << 20), modifiers = repeat("\u02b0", 1 << 20);
  struct Case {
    std::string text, want;
    CaseMapping how;
  } cases[] = {
      {"A\u03a3" + accents + "b", "a\u03c3" + accents + "b", CaseMapping::lower},
      {"A\u03a3" + accents + " b", "a\u03c2" + accents + " b", CaseMapping::lower},
      {"A\u03a3" + accents, "a\u03c2" + accents, CaseMapping::lower},
      {"A" + accents + "\u03a3", "a" + accents + "\u03c2", CaseMapping::lower},
      {" " + accents + "\u03a3", " " + accents + "\u03c3", CaseMapping::lower},
      {"A" + accents + "\u03a3b", "A" + accents + "\u03a3b", CaseMapping::title},
      {"A" + modifiers + "\u03a3", "A" + modifiers + "\u03c2", CaseMapping::title},
      {" " + modifiers + "\u03a3", " " + modifiers + "\u03c3", CaseMapping::title},
      {"A" + modifiers + "\u03a3" + modifiers + "a", "A" + modifiers + "\u03c3" + modifiers + "a",
       CaseMapping::capitalize},
  };
  for (const Case& c : cases) {
    for (size_t piece : {kCasePieceBytes, size_t(4099)})
      EXPECT_TRUE(map_case(c.text, false, c.how, piece) == c.want)
          << c.text.substr(0, 8) << " in pieces of " << piece;
  }
}

// The work that mapping charges to the running evaluation (as the count of
// its polls of the cancel check).
int64_t polls_of_lower(const std::string& text) {
  Heap heap;
  ActiveHeap active(heap);
  int64_t polls = 0;
  heap.set_cancel_check([&] { return ++polls < 0; });
  map_case(text, false, CaseMapping::lower);
  return polls;
}

TEST(CaseMapping, WorkStaysLinearAmongCaseIgnorables) {
  // One scan finds the context after all the cuts among a run of accents, not
  // one scan per cut: four times the text, about four times the work.
  int64_t once = polls_of_lower("A\u03a3" + repeat("\u0301", 1 << 20) + "b");
  int64_t four = polls_of_lower("A\u03a3" + repeat("\u0301", 1 << 22) + "b");
  EXPECT_LT(four, 6 * once) << once << " then " << four;
}

}  // namespace
}  // namespace starlark
