// Unicode classes and case mappings by ICU (see unicode.h). A string maps in
// pieces that need no context from one another: long runs of ASCII without
// ICU, the rest by one ICU call each.
#include "starlark/eval/unicode.h"

#include <unicode/brkiter.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/uchriter.h>
#include <unicode/uset.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <new>

#include "starlark/eval/bulk.h"
#include "starlark/eval/strings.h"

namespace starlark {

bool cp_space_beyond_ascii(uint32_t c) {
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

namespace {

// Calls f(c) for each code point c of a binary property, from ICU's set of
// them; false when ICU has no set.
template <class F>
bool each_with(UProperty property, F&& f) {
  UErrorCode err = U_ZERO_ERROR;
  const USet* set = u_getBinaryPropertySet(property, &err);
  if (U_FAILURE(err)) return false;
  for (int32_t i = 0, n = uset_getItemCount(set); i < n; i++) {
    UChar32 lo, hi;
    if (uset_getItem(set, i, &lo, &hi, nullptr, 0, &err) != 0) continue;  // a string, not a range
    for (UChar32 c = lo; c <= hi; c++) f(c);
  }
  return true;
}

}  // namespace

bool space_lead(unsigned char b) {
  // Bit k: lead byte 0xC0 + k.
  static const uint64_t leads = [] {
    uint64_t m = 0;
    bool ok = each_with(UCHAR_WHITE_SPACE, [&](UChar32 c) {
      if (c >= 0x80)
        m |= uint64_t(1) << (c < 0x800 ? c >> 6 : c < 0x10000 ? c >> 12 | 0x20 : c >> 18 | 0x30);
    });
    return ok ? m : ~uint64_t(0);  // without the set, every lead byte looks up
  }();
  return b >= 0xC0 && (leads >> (b - 0xC0)) & 1;
}

bool cp_alpha(uint32_t c) {
  if (c < 0x80) return ascii_letter(c);
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}
bool cp_digit(uint32_t c) {
  if (c < 0x80) return c - '0' < 10;
  int t = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE);
  return t == U_NT_DECIMAL || t == U_NT_DIGIT;
}
bool cp_alnum(uint32_t c) {
  if (c < 0x80) return ascii_letter(c) || c - '0' < 10;
  return cp_alpha(c) ||
         u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}
bool cp_uppercase(uint32_t c) {
  if (c < 0x80) return c - 'A' < 26;
  return u_isUUppercase(static_cast<UChar32>(c));
}
bool cp_lowercase(uint32_t c) {
  if (c < 0x80) return c - 'a' < 26;
  return u_isULowercase(static_cast<UChar32>(c));
}
bool cp_titlecase(uint32_t c) {
  return c >= 0x80 && u_charType(static_cast<UChar32>(c)) == U_TITLECASE_LETTER;
}
bool cp_printable_beyond_ascii(uint32_t c) {
  constexpr uint32_t kHidden = U_GC_CC_MASK | U_GC_CF_MASK | U_GC_CS_MASK | U_GC_CO_MASK |
                               U_GC_CN_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK | U_GC_ZS_MASK;
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & kHidden) == 0;
}

namespace {

// Two properties that title() asks of every code point, as bits over the
// Basic Multilingual Plane taken from ICU at first use: Cased, and whether a
// code point is inert (neither cased nor changed by lowercasing or
// titlecasing).
struct CaseBits {
  std::array<uint64_t, 0x10000 / 64> cased{}, relevant{};
  bool ok = true;
};
const CaseBits& case_bits() {
  static const CaseBits b = [] {
    CaseBits t;
    auto into = [&](auto& bits) {
      return [&](UChar32 k) {
        if (k < 0x10000) bits[k >> 6] |= uint64_t(1) << (k & 63);
      };
    };
    for (UProperty p : {UCHAR_CASED, UCHAR_CHANGES_WHEN_LOWERCASED, UCHAR_CHANGES_WHEN_TITLECASED})
      t.ok = t.ok && each_with(p, into(t.relevant));
    t.ok = t.ok && each_with(UCHAR_CASED, into(t.cased));
    return t;
  }();
  return b;
}
bool has(const std::array<uint64_t, 0x10000 / 64>& bits, uint32_t c) {
  return (bits[c >> 6] >> (c & 63)) & 1;
}

bool cased(const CaseBits& b, uint32_t c) {
  if (c < 0x80) return ascii_letter(c);
  if (c < 0x10000 && b.ok) return has(b.cased, c);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED);
}
bool inert(const CaseBits& b, uint32_t c) {
  if (c < 0x80) return !ascii_letter(c);
  if (c < 0x10000 && b.ok) return !has(b.relevant, c);
  auto k = static_cast<UChar32>(c);
  return !u_hasBinaryProperty(k, UCHAR_CASED) &&
         !u_hasBinaryProperty(k, UCHAR_CHANGES_WHEN_LOWERCASED) &&
         !u_hasBinaryProperty(k, UCHAR_CHANGES_WHEN_TITLECASED);
}

// Python's title(): a word starts at each code point that follows one not
// Cased. For capitalize() the first code point is the only start. ICU
// titlecases the code point at each start and lowercases the rest, with the
// whole piece as context; inert code points after one not Cased join its
// word, as mapping them either way leaves them as they are.
class WordStarts final : public icu::BreakIterator {
 public:
  WordStarts(std::string_view s, bool words) : s_(s), words_(words) {}

  int32_t first() override { return at_ = 0; }
  int32_t next() override {
    if (at_ >= s_.size()) return UBRK_DONE;
    const CaseBits& bits = case_bits();
    auto n = static_cast<int32_t>(s_.size());
    int32_t i = words_ ? static_cast<int32_t>(at_) : n, j;
    UChar32 c;
    while (i < n) {
      U8_NEXT(s_.data(), i, n, c);
      if (!cased(bits, static_cast<uint32_t>(c))) break;
    }
    for (j = i; j < n; i = j) {
      U8_NEXT(s_.data(), j, n, c);
      if (!inert(bits, static_cast<uint32_t>(c))) break;
    }
    at_ = static_cast<size_t>(i);
    return current();
  }
  int32_t current() const override { return static_cast<int32_t>(at_); }

  // ICU's case mapping calls only the above; it sets the text, which is s_.
  void setText(UText*, UErrorCode&) override {}
  void setText(const icu::UnicodeString&) override {}
  void adoptText(icu::CharacterIterator* it) override { delete it; }
  icu::CharacterIterator& getText() const override {
    static icu::UCharCharacterIterator none(nullptr, 0);
    return none;
  }
  UText* getUText(UText*, UErrorCode& err) const override { return unsupported(err); }
  bool operator==(const icu::BreakIterator& o) const override { return this == &o; }
  icu::BreakIterator* clone() const override { return nullptr; }
  UClassID getDynamicClassID() const override {
    static char id;
    return &id;
  }
  int32_t last() override { return current(); }
  int32_t previous() override { return UBRK_DONE; }
  int32_t following(int32_t) override { return UBRK_DONE; }
  int32_t preceding(int32_t) override { return UBRK_DONE; }
  UBool isBoundary(int32_t) override { return false; }
  int32_t next(int32_t) override { return UBRK_DONE; }
  icu::BreakIterator* createBufferClone(void*, int32_t&, UErrorCode& err) override {
    return unsupported(err);
  }
  icu::BreakIterator& refreshInputText(UText*, UErrorCode&) override { return *this; }

 private:
  static std::nullptr_t unsupported(UErrorCode& err) {
    err = U_UNSUPPORTED_ERROR;
    return nullptr;
  }
  std::string_view s_;
  bool words_;
  size_t at_ = 0;
};

// A string maps in pieces, cut after a code point that is neither Cased nor
// Case_Ignorable (after any, for upper()): no case context (final sigma, the
// start of a word) crosses such a cut, so each piece maps alone. A run of
// ASCII maps without ICU when long enough to be worth a piece; ICU maps the
// others, one call each, and a piece past kChunkBytes ends at its next cut so
// that a cancellation is seen between pieces. ICU counts in int32_t: a piece
// stops at kMaxPiece bytes (a quarter of what its output may grow to)
// whatever follows.
constexpr size_t kMinAscii = 32;
constexpr size_t kMaxPiece = size_t(1) << 28;

// Where pieces may be cut after an ASCII byte, and whether after any.
struct Cuts {
  bool any;
  uint64_t bits[2];  // per ASCII byte, from ICU at first use
  bool after(unsigned char b) const { return any || (bits[b >> 6] >> (b & 63)) & 1; }
  bool after(uint32_t c) const {
    return any || (!cased(case_bits(), c) &&
                   !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE));
  }
};

Cuts cuts_for(CaseMapping how) {
  static const Cuts ascii = [] {
    Cuts t{false, {0, 0}};
    for (uint32_t c = 0; c < 0x80; c++)
      if (t.after(c)) t.bits[c >> 6] |= uint64_t(1) << (c & 63);
    return t;
  }();
  Cuts t = ascii;
  t.any = how == CaseMapping::upper;
  return t;
}

// Bytes of the ASCII piece at lo: the ASCII there up to its last cut, or to
// the end of s; 0 when that is too short to be worth a piece.
size_t ascii_piece(std::string_view s, size_t lo, const Cuts& cuts) {
  size_t i = lo, cut = lo;
  for (; i < s.size() && static_cast<unsigned char>(s[i]) < 0x80; i++)
    if (cuts.after(static_cast<unsigned char>(s[i]))) cut = i + 1;
  if (i == s.size()) return i - lo;
  return cut - lo >= kMinAscii ? cut - lo : 0;
}

// The end of the ICU piece at lo: where an ASCII piece would start, or the
// first cut past kChunkBytes.
size_t icu_piece_end(std::string_view s, size_t lo, const Cuts& cuts) {
  size_t i = lo, first = 0;  // first: the first cut in the current run of ASCII, if any
  for (; i < s.size() && i - lo < kChunkBytes; i++) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x80) {
      first = 0;
    } else if (cuts.after(b)) {
      if (!first) first = i + 1;
      if (i + 1 - first >= kMinAscii) return first;
    }
  }
  if (i == s.size()) return first ? first : i;  // a run of ASCII that ends s is a piece
  while (i < s.size() && is_continuation(s[i])) i++;
  for (uint32_t c; i < s.size() && i - lo < kMaxPiece;) {
    i += decode_utf8(s, i, &c);
    if (cuts.after(c)) break;
  }
  return i;
}

// Appends the mapping of one piece, by ICU into the string's own buffer.
void map_piece(std::string_view piece, CaseMapping how, std::string& out) {
  const char* root = "";  // no language's tailoring
  size_t at = out.size();
  size_t room = piece.size() + piece.size() / 4 + 16;
  for (;;) {
    out.resize(at);
    make_room(out, room);
    out.resize(at + room);
    UErrorCode err = U_ZERO_ERROR;
    auto src = static_cast<int32_t>(piece.size());
    auto cap = static_cast<int32_t>(room);
    char* dst = out.data() + at;
    int32_t n;
    if (how == CaseMapping::lower) {
      n = icu::CaseMap::utf8ToLower(root, 0, piece.data(), src, dst, cap, nullptr, err);
    } else if (how == CaseMapping::upper) {
      n = icu::CaseMap::utf8ToUpper(root, 0, piece.data(), src, dst, cap, nullptr, err);
    } else {
      WordStarts starts(piece, how == CaseMapping::title);
      n = icu::CaseMap::utf8ToTitle(root, U_TITLECASE_NO_BREAK_ADJUSTMENT, &starts, piece.data(),
                                    src, dst, cap, nullptr, err);
    }
    if (err == U_BUFFER_OVERFLOW_ERROR && static_cast<size_t>(n) > room) {
      room = static_cast<size_t>(n);
      continue;
    }
    // With its arguments valid, ICU fails only when it cannot allocate.
    if (U_FAILURE(err)) throw std::bad_alloc();
    out.resize(at + static_cast<size_t>(n));
    return;
  }
}

void map_ascii(std::string_view s, CaseMapping how, std::string& out) {
  size_t at = out.size();
  make_room(out, s.size());
  out.resize(at + s.size());
  bool word = false;  // in a word: the next letter is lowered
  for (size_t lo = 0; lo < s.size(); lo += kChunkBytes) {
    size_t hi = std::min(s.size(), lo + kChunkBytes);
    charge_bytes(hi - lo);
    for (size_t i = lo; i < hi; i++) {
      auto c = static_cast<unsigned char>(s[i]);
      bool upper = how == CaseMapping::upper || (how != CaseMapping::lower && !word);
      if (ascii_letter(c)) c = upper ? c & ~0x20 : c | 0x20;
      if (how == CaseMapping::title)
        word = ascii_letter(c);
      else if (how == CaseMapping::capitalize)
        word = true;
      out[at + i] = static_cast<char>(c);
    }
  }
}

}  // namespace

std::string map_case(std::string_view s, bool ascii, CaseMapping how) {
  std::string out;
  if (ascii) {
    map_ascii(s, how, out);
    return out;
  }
  Cuts cuts = cuts_for(how);
  for (size_t lo = 0, hi; lo < s.size(); lo = hi) {
    if (size_t n = ascii_piece(s, lo, cuts)) {
      hi = lo + n;
      map_ascii(s.substr(lo, n), how, out);
    } else {
      hi = icu_piece_end(s, lo, cuts);
      // A lookup per code point: several times a copy.
      charge(static_cast<int64_t>((hi - lo) / 4));
      map_piece(s.substr(lo, hi - lo), how, out);
    }
    // Only the first piece has the first code point.
    if (how == CaseMapping::capitalize) how = CaseMapping::lower;
  }
  return out;
}

}  // namespace starlark
