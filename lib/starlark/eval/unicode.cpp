// Unicode classes and case mappings by ICU (see unicode.h). A string maps in
// pieces of a bounded size, cut anywhere: long runs of ASCII without ICU, the
// rest by one ICU call each. What a mapping needs of the text around a piece
// goes to ICU with it, as a few stand-in code points whose output is dropped,
// so that the pieces together give what one call over the string would.
#include "starlark/eval/unicode.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/uchriter.h>
#include <unicode/uset.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <new>

#include "starlark/eval/bulk.h"
#include "starlark/eval/errors.h"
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

// Three properties that case mapping asks of code points, as bits over the
// Basic Multilingual Plane taken from ICU at first use: Cased,
// Case_Ignorable, and whether a code point is inert (neither cased nor
// changed by lowercasing or titlecasing).
struct CaseBits {
  std::array<uint64_t, 0x10000 / 64> cased{}, ignorable{}, relevant{};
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
    t.ok = t.ok && each_with(UCHAR_CASE_IGNORABLE, into(t.ignorable));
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
bool case_ignorable(const CaseBits& b, uint32_t c) {
  if (c < 0x10000 && b.ok) return has(b.ignorable, c);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE);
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
// whole text as context; inert code points after one not Cased join its
// word, as mapping them either way leaves them as they are.
//
// ICU's titlecasing documents all it asks of an iterator it is given: it sets
// the iterator to the text it maps (setText of a UText) and then calls only
// first() and next() (casemap.h, ucasemap.h). The iterator is made over that
// text, and fails the call if given a text of another length; the rest of
// BreakIterator, which titlecasing never calls, answers as for a text with no
// other boundaries.
class WordStarts final : public icu::BreakIterator {
 public:
  WordStarts(std::string_view s, bool words) : s_(s), words_(words) {}

  void setText(UText* text, UErrorCode& err) override {
    if (U_SUCCESS(err) && utext_nativeLength(text) != static_cast<int64_t>(s_.size()))
      err = U_ILLEGAL_ARGUMENT_ERROR;
    at_ = 0;
  }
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

  void setText(const icu::UnicodeString&) override {}
  void adoptText(icu::CharacterIterator* it) override { delete it; }
  icu::CharacterIterator& getText() const override {
    static icu::UCharCharacterIterator none(nullptr, 0);
    return none;
  }
  UText* getUText(UText*, UErrorCode& err) const override { return unsupported(err); }
  bool operator==(const icu::BreakIterator& o) const override { return this == &o; }
  // ICU's objects allocate by UMemory's operator new, which returns null when
  // out of memory rather than throwing.
  icu::BreakIterator* clone() const override { return new WordStarts(*this); }
  UClassID getDynamicClassID() const override {
    static char id;
    return &id;
  }
  int32_t last() override {
    at_ = s_.size();
    return current();
  }
  int32_t previous() override { return UBRK_DONE; }
  int32_t following(int32_t) override { return UBRK_DONE; }
  int32_t preceding(int32_t) override { return UBRK_DONE; }
  UBool isBoundary(int32_t) override { return false; }
  int32_t next(int32_t) override { return UBRK_DONE; }
  icu::BreakIterator* createBufferClone(void*, int32_t&, UErrorCode& err) override {
    return unsupported(err);
  }
  icu::BreakIterator& refreshInputText(UText*, UErrorCode& err) override {
    unsupported(err);
    return *this;
  }

 private:
  static std::nullptr_t unsupported(UErrorCode& err) {
    if (U_SUCCESS(err)) err = U_UNSUPPORTED_ERROR;
    return nullptr;
  }
  std::string_view s_;
  bool words_;
  size_t at_ = 0;
};

// What the mapping of a piece needs of the text around it. Outside a
// language's tailoring (Lithuanian, Turkish), a case mapping looks at other
// code points only for Final_Sigma: a capital sigma that follows a Cased code
// point and precedes none, Case_Ignorable ones between skipped however many.
// title() also looks at the code point just before. So the text before a cut
// counts by two bits and the text after it by one, and a piece maps behind
// and ahead of stand-ins with the same bits: 'a' is Cased, '\'' is
// Case_Ignorable and not Cased, and U+02B0 (a modifier letter) is both. Each
// maps to one code point of its own size (ICU titlecases the first: 'A'; no
// mapping changes U+02B0). The tests cut texts that hold U+02B0 and U+0345,
// also both, at every code point: a stand-in whose bits differ fails them.
struct Before {
  bool cased = false;         // the code point just before is Cased
  bool anchor_cased = false;  // so is the last one before that is not Case_Ignorable
};

std::string_view stand_in(const Before& b) {
  if (b.anchor_cased) return b.cased ? "a" : "a'";
  return b.cased ? "\u02b0" : "";
}

// The bits of the text before the end of piece, given those before its start
// and that its first `ignorable` bytes are Case_Ignorable: the walk back from
// its end stops at a code point that is not, or where those start. Code points
// are read as ICU reads them (bytes that are not UTF-8 as one that is neither
// Cased nor Case_Ignorable).
Before pass(Before b, std::string_view piece, size_t ignorable, const CaseBits& bits) {
  auto n = static_cast<int32_t>(piece.size());
  for (int32_t i = n; i > 0;) {
    bool last = i == n, known = static_cast<size_t>(i) <= ignorable;
    UChar32 k;
    U8_PREV(piece.data(), 0, i, k);
    uint32_t c = k < 0 ? 0xFFFD : static_cast<uint32_t>(k);
    if (last) b.cased = cased(bits, c);
    if (known) break;
    if (!case_ignorable(bits, c)) {
      b.anchor_cased = cased(bits, c);
      break;
    }
  }
  return b;
}

// Whether the first code point at or past a cut that is not Case_Ignorable is
// Cased. One scan may cross any number of Case_Ignorable code points; the cuts
// after it up to the code point found, asked in order, reuse it, and so does
// pass(), which need not walk back over them.
class After {
 public:
  bool cased_at(std::string_view s, size_t cut) {
    if (!known_ || cut > at_) scan(s, cut);
    return cased_;
  }
  // Bytes from lo towards hi that a scan found Case_Ignorable.
  size_t ignorable(size_t lo, size_t hi) const {
    return known_ && from_ <= lo && lo < at_ ? std::min(hi, at_) - lo : 0;
  }

 private:
  void scan(std::string_view s, size_t from) {
    const CaseBits& bits = case_bits();
    size_t i = from, paid = from;
    uint32_t c = 0;
    for (size_t n; i < s.size(); i += n) {
      n = decode_utf8(s, i, &c);
      if (!case_ignorable(bits, c)) break;
      if (i - paid >= kChunkBytes) {
        charge(static_cast<int64_t>((i - paid) / 4));
        paid = i;
      }
    }
    known_ = true;
    from_ = from;
    at_ = i;
    cased_ = i < s.size() && cased(bits, c);
  }
  bool known_ = false;
  size_t from_ = 0, at_ = 0;  // Case_Ignorable from from_ up to at_
  bool cased_ = false;
};

const char* method_name(CaseMapping how) {
  switch (how) {
    case CaseMapping::lower:
      return "lower";
    case CaseMapping::upper:
      return "upper";
    case CaseMapping::title:
      return "title";
    case CaseMapping::capitalize:
      return "capitalize";
  }
  return "";
}

// Writes ICU's output at the end of a string, but for its first `skip`
// bytes. The string is sized ahead of ICU's call for an output somewhat
// longer than `usual` bytes, within what it holds already if that is enough
// for `usual`, and grows if the output is longer still. No exception may cross ICU's frames: what
// growing the string throws (the budget, a cancellation) waits until ICU has
// returned.
class Appender final : public icu::ByteSink {
 public:
  Appender(std::string& out, size_t usual, size_t skip) : out_(out), end_(out.size()), skip_(skip) {
    size_t ahead = usual + usual / 4 + 16;
    if (out_.capacity() - end_ < usual) make_room(out_, ahead);
    out_.resize(std::min(out_.capacity(), end_ + ahead));
  }
  ~Appender() override { out_.resize(end_); }
  Appender(const Appender&) = delete;
  Appender& operator=(const Appender&) = delete;

  void Append(const char* bytes, int32_t n) override {
    auto k = static_cast<size_t>(n);
    if (skip_ > 0) [[unlikely]] {
      size_t dropped = std::min(skip_, k);
      skip_ -= dropped;
      bytes += dropped;
      k -= dropped;
    }
    if (out_.size() - end_ < k && !grow(k)) [[unlikely]]
      return;
    std::memcpy(out_.data() + end_, bytes, k);
    end_ += k;
  }
  void rethrow() const {
    if (thrown_) std::rethrow_exception(thrown_);
  }

 private:
  bool grow(size_t k) {
    if (thrown_) return false;
    try {
      make_room(out_, end_ + k - out_.size());
    } catch (...) {
      thrown_ = std::current_exception();
      return false;
    }
    out_.resize(std::min(out_.capacity(), end_ + k + kChunkBytes));
    return true;
  }
  std::string& out_;
  size_t end_;  // of what is written
  size_t skip_;
  std::exception_ptr thrown_;
};

// Appends the mapping of text by one ICU call, less the first `skip` bytes.
// `how` names the method called in an error.
void map_by_icu(std::string_view text, CaseMapping mapping, size_t skip, CaseMapping how,
                std::string& out) {
  const char* root = "";  // no language's tailoring
  Appender sink(out, text.size() - skip, skip);
  icu::StringPiece src(text.data(), static_cast<int32_t>(text.size()));
  UErrorCode err = U_ZERO_ERROR;
  if (mapping == CaseMapping::lower) {
    icu::CaseMap::utf8ToLower(root, 0, src, sink, nullptr, err);
  } else if (mapping == CaseMapping::upper) {
    icu::CaseMap::utf8ToUpper(root, 0, src, sink, nullptr, err);
  } else {
    WordStarts starts(text, mapping == CaseMapping::title);
    icu::CaseMap::utf8ToTitle(root, U_TITLECASE_NO_BREAK_ADJUSTMENT, &starts, src, sink, nullptr,
                              err);
  }
  sink.rethrow();
  if (err == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  if (U_FAILURE(err)) fail(err::case_mapping(method_name(how), u_errorName(err)));
}

// A run of ASCII maps without ICU when at least this long.
constexpr size_t kMinAscii = 32;
// ICU counts in int32_t: a piece stays far below, and its output too.
constexpr size_t kMaxPiece = size_t(1) << 28;

// Bytes of the ASCII piece at lo, up to `most`: the run of ASCII there when
// long enough to be worth a piece or when it ends s, else 0.
size_t ascii_piece(std::string_view s, size_t lo, size_t most) {
  size_t i = lo, end = std::min(s.size(), lo + std::max(most, kMinAscii));
  while (i < end && static_cast<unsigned char>(s[i]) < 0x80) i++;
  if (i < end && i - lo < kMinAscii) return 0;
  return std::min(i - lo, most);
}

// The end of the ICU piece at lo: where a run of ASCII worth a piece starts,
// or the end of the code point that crosses `most` bytes.
size_t icu_piece_end(std::string_view s, size_t lo, size_t most) {
  size_t i = lo, run = 0, end = std::min(s.size(), lo + most);
  for (; i < end; i++) {
    run = static_cast<unsigned char>(s[i]) < 0x80 ? run + 1 : 0;
    if (run == kMinAscii) return i + 1 - kMinAscii;
  }
  while (i < s.size() && is_continuation(s[i])) i++;
  return i;
}

// Title() starts a word after a code point that is not a letter (`word` says
// whether the one before s is Cased); capitalize() only at the start of s.
void map_ascii(std::string_view s, CaseMapping how, bool word, std::string& out) {
  size_t at = out.size();
  make_room(out, s.size());
  out.resize(at + s.size());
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

std::string map_case(std::string_view s, bool ascii, CaseMapping how, size_t piece_bytes) {
  std::string out;
  if (ascii) {
    map_ascii(s, how, false, out);
    return out;
  }
  // Room for an output as long as s, and for the stand-in after a piece.
  make_room(out, s.size() + 1);
  const CaseBits& bits = case_bits();
  size_t most = std::clamp<size_t>(piece_bytes, 1, kMaxPiece);
  Before before;
  After after;
  std::string window;  // a piece between its stand-ins
  for (size_t lo = 0, hi; lo < s.size(); lo = hi) {
    // Only the first piece has the first code point, which capitalize() titlecases.
    CaseMapping mapping = how == CaseMapping::capitalize && lo > 0 ? CaseMapping::lower : how;
    std::string_view piece;
    if (size_t n = ascii_piece(s, lo, most)) {
      hi = lo + n;
      piece = s.substr(lo, n);
      map_ascii(piece, mapping, before.cased, out);
    } else {
      hi = icu_piece_end(s, lo, most);
      piece = s.substr(lo, hi - lo);
      // A lookup per code point: several times a copy.
      charge(static_cast<int64_t>(piece.size() / 4));
      std::string_view head, tail;  // upper() asks nothing of the text around
      if (how != CaseMapping::upper) {
        head = stand_in(before);
        if (hi < s.size() && after.cased_at(s, hi)) tail = "a";
      }
      if (head.empty() && tail.empty()) {
        map_by_icu(piece, mapping, 0, how, out);
      } else {
        window.assign(head);
        window += piece;
        window += tail;
        map_by_icu(window, mapping, head.size(), how, out);
        out.resize(out.size() - tail.size());
      }
    }
    if (how != CaseMapping::upper) before = pass(before, piece, after.ignorable(lo, hi), bits);
  }
  return out;
}

}  // namespace starlark
