// The methods of string, as a table of name, signature and body. Strings
// hold UTF-8 and positions count code points (eval/strings.h); searches run
// over the bytes, which for UTF-8 match only at code points. Case mapping and
// character classes are Unicode's as Python's str has them (eval/unicode.h);
// white space is Unicode's White_Space and line breaks are \n, \r and \r\n,
// as the language defines them.
#include <algorithm>

#include "starlark/eval/bulk.h"
#include "starlark/eval/format.h"
#include "starlark/eval/methods.h"
#include "starlark/eval/strings.h"
#include "starlark/eval/unicode.h"

namespace starlark {

namespace {

std::string_view S(Value self) {
  return sv(self);
}

// The optional [start, end) arguments at a.v[first], in code points and in
// bytes. Negative ones count from the end; then start is at least 0 and end
// at most the length, and the span is empty when end < start, as in Python:
// a start past the end finds nothing, not even the empty string. Without
// them the span is the whole string, which is then not counted.
struct Span {
  // Code-point bounds and the byte offsets they map to. When the span is empty all four stay 0, so
  // substr(lo, hi - lo) is still valid and yields an empty view.
  size_t cp_lo, cp_hi, lo, hi;
  bool empty;
  bool whole;  // no bounds: cp_hi is not known
  bool bytes;  // a code point is a byte: the two agree
};

// Counts the string's code points only when a bound is given. With neither bound, the byte length
// is enough and no scan is made.
Span span_args(Thread& t, Value self, Args& a, size_t first, const char* fn) {
  StringObj* so = as_str(self);
  // None counts as absent, so find(x, None, 3) behaves as if start were left out.
  auto given = [&](size_t i) { return a.has(i) && !a.v[i].is_none(); };
  Span sp{};
  if (!given(first) && !given(first + 1)) {
    sp.whole = true;
    sp.hi = so->s.size();
    // Set only when cps_ already equals the byte size. An uncounted string is not scanned here, so
    // bytes stays false.
    sp.bytes = so->cps_ == static_cast<int64_t>(so->s.size());
    return sp;
  }
  // A bound needs the length in code points, so the string is counted here.
  size_t n = cp_count(so);
  auto get = [&](size_t i, int64_t dflt) -> int64_t {
    if (!given(i)) return dflt;
    int64_t k;
    if (!as_int64(a.v[i], &k)) {
      // A big int beyond int64 becomes half of INT64_MIN or INT64_MAX. That leaves room for the
      // addition below without overflow, and the clamps still put it past the matching end:
      // -(2**100) ends up at 0.
      if (a.v[i].tag == Tag::BigInt)
        k = int_cmp(a.v[i], Value::integer(0)) < 0 ? INT64_MIN / 2 : INT64_MAX / 2;
      else
        fail(err::want_type(fn, i == first ? "start" : "end", "int", type_name(a.v[i])));
    }
    // Negative positions count from the end. With n = 10, -3 becomes 7 and -15 becomes -5, which
    // clamps to 0.
    if (k < 0) k += static_cast<int64_t>(n);
    return std::max<int64_t>(k, 0);
  };
  int64_t lo = get(first, 0);
  // Only end is clamped to n, so start 20 on n = 10 leaves lo > hi and an empty span. start == end
  // == n is a zero-width span, not an empty one, and can still match the empty string.
  int64_t hi = std::min(get(first + 1, static_cast<int64_t>(n)), static_cast<int64_t>(n));
  sp.empty = hi < lo;
  sp.bytes = n == so->s.size();
  if (sp.empty) return sp;
  sp.cp_lo = static_cast<size_t>(lo);
  sp.cp_hi = static_cast<size_t>(hi);
  // For an all-ASCII string the code-point and byte positions are the same. Otherwise cp_offset
  // converts them using the heap.
  sp.lo = sp.bytes ? sp.cp_lo : cp_offset(t.heap, so, sp.cp_lo);
  sp.hi = sp.bytes ? sp.cp_hi : cp_offset(t.heap, so, sp.cp_hi);
  return sp;
}

int64_t find_impl(Thread& t, Value self, Args& a, bool last, const char* fn) {
  std::string_view s = S(self);
  if (a.v[0].tag != Tag::String) fail(err::want_type(fn, "sub", "string", type_name(a.v[0])));
  std::string_view sub = sv(a.v[0]);
  Span sp = span_args(t, self, a, 1, fn);
  // An empty span, or one shorter than sub, cannot match, so the byte search is skipped.
  if (sp.empty || sp.hi - sp.lo < sub.size()) return -1;
  std::string_view part = s.substr(sp.lo, sp.hi - sp.lo);
  size_t at = last ? rfind_bytes(part, sub) : find_bytes(part, sub);
  if (at == std::string_view::npos) return -1;
  // The hit is relative to part; this makes it a byte offset into the whole string.
  at += sp.lo;
  if (sp.bytes) return static_cast<int64_t>(at);
  // Only strings with multibyte code points get here, and the byte hit must be turned back into a
  // code-point index.
  StringObj* so = as_str(self);
  // With no bounds, cp_before measures from the start of the string.
  if (sp.whole) return static_cast<int64_t>(cp_before(so, at));
  // Counted from the nearer end of the span.
  size_t cp = at - sp.lo <= sp.hi - at ? sp.cp_lo + cp_between(so, sp.lo, at)
                                       : sp.cp_hi - cp_between(so, at, sp.hi);
  return static_cast<int64_t>(cp);
}

Value m_find(Thread& t, Value self, Args& a) {
  return Value::integer(find_impl(t, self, a, false, "find"));
}
Value m_rfind(Thread& t, Value self, Args& a) {
  return Value::integer(find_impl(t, self, a, true, "rfind"));
}
Value m_index(Thread& t, Value self, Args& a) {
  int64_t r = find_impl(t, self, a, false, "index");
  // -1 is the only negative value find_impl returns, and it means no match.
  if (r < 0) fail(err::substring_not_found("index"));
  return Value::integer(r);
}
Value m_rindex(Thread& t, Value self, Args& a) {
  int64_t r = find_impl(t, self, a, true, "rindex");
  if (r < 0) fail(err::substring_not_found("rindex"));
  return Value::integer(r);
}

Value m_count(Thread& t, Value self, Args& a) {
  std::string_view s = S(self);
  if (a.v[0].tag != Tag::String) fail(err::want_type("count", "sub", "string", type_name(a.v[0])));
  std::string_view sub = sv(a.v[0]);
  Span sp = span_args(t, self, a, 1, "count");
  if (sp.empty) return Value::integer(0);
  // The empty string matches at every boundary between code points: "héllo" has 5 code points and
  // so gives 6.
  if (sub.empty()) {
    size_t cps = sp.whole ? cp_count(as_str(self)) : sp.cp_hi - sp.cp_lo;
    return Value::integer(static_cast<int64_t>(cps) + 1);
  }
  std::string_view part = s.substr(sp.lo, sp.hi - sp.lo);
  int64_t n = 0;
  // Each search resumes after the previous match, so matches never overlap: "aaaa".count("aa") is
  // 2.
  for (size_t at = find_bytes(part, sub); at != std::string_view::npos;
       at = find_bytes(part, sub, at + sub.size())) {
    // Work is charged per match found, on top of the searching itself.
    t.heap.work(1);
    n++;
  }
  return Value::integer(n);
}

Value affix(Thread& t, Value self, Args& a, bool prefix, const char* fn) {
  Span sp = span_args(t, self, a, 1, fn);
  // For an empty span lo = hi = 0, so part is empty.
  std::string_view part = S(self).substr(sp.lo, sp.hi - sp.lo);
  auto test = [&](Value x) {
    if (x.tag != Tag::String)
      fail(err::want_type(fn, "prefix", "string or tuple of strings", type_name(x)));
    std::string_view p = sv(x);
    // An empty span fails even the empty prefix, following the rule that a start past the end
    // finds nothing.
    if (sp.empty || p.size() > part.size()) return false;
    return bytes_equal(prefix ? part.substr(0, p.size()) : part.substr(part.size() - p.size()), p);
  };
  // The first matching element returns true. An element that is not a string fails only if the
  // loop reaches it before a match.
  if (a.v[0].tag == Tag::Tuple) {
    for (Value x : as_tuple(a.v[0])->items)
      if (test(x)) return Value::boolean(true);
    return Value::boolean(false);
  }
  return Value::boolean(test(a.v[0]));
}

Value m_startswith(Thread& t, Value self, Args& a) {
  return affix(t, self, a, true, "startswith");
}
Value m_endswith(Thread& t, Value self, Args& a) {
  return affix(t, self, a, false, "endswith");
}

// Bytes of the white space code point at byte i of s, or 0.
size_t space_at(std::string_view s, size_t i) {
  unsigned char c = s[i];
  // Fast path for ASCII. space_lead rejects lead bytes that cannot begin a white-space code point
  // before any decoding is done.
  if (c < 0x80) return ascii_space(c);
  if (!space_lead(c)) return 0;
  uint32_t cp;
  size_t n = decode_utf8(s, i, &cp);
  return cp_space(cp) ? n : 0;
}

// Bytes of the white space code point that ends at byte i of s (i > 0), or 0.
size_t space_before(std::string_view s, size_t i) {
  unsigned char c = s[i - 1];
  if (c < 0x80) return ascii_space(c);
  // Steps back to the lead byte of the code point that ends at i. It is accepted only if that code
  // point is white space and its length reaches exactly to i.
  size_t at = cp_prev(s, i);
  return space_at(s, at) == i - at ? i - at : 0;
}

// Bytes of the line break at byte i of s, or 0: the language's breaks are
// \n, \r and \r\n.
size_t line_break_at(std::string_view s, size_t i) {
  if (s[i] == '\n') return 1;
  if (s[i] != '\r') return 0;
  // \r\n is a single 2-byte break. A lone \r, including one at the end of s, is a 1-byte break.
  return i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
}

// Calls f(code point) for each code point of s.
template <class F>
void each_cp(std::string_view s, F&& f) {
  uint32_t cp;
  for (size_t i = 0, n, charged = 0; i < s.size(); i += n) {
    // Charges 256 units of work once per 4096 bytes, starting at byte 0. A 10,000-byte string is
    // charged three times.
    if (i >= charged) {
      charged = i + 4096;
      charge(256);  // a lookup per code point: slower than a copy
    }
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      cp = b;
      n = 1;
    } else {
      n = decode_utf8(s, i, &cp);
    }
    f(cp);
  }
}

template <bool (*P)(uint32_t)>
Value all_of(Thread&, Value self, Args&) {
  std::string_view s = S(self);
  // The empty string is false. For a non-empty string, ok stops calling P after the first failure,
  // but the walk still runs to the end.
  bool ok = !s.empty();
  each_cp(s, [&](uint32_t c) { ok = ok && P(c); });
  return Value::boolean(ok);
}

// Python's islower and isupper: no code point of the other case nor
// titlecase, and at least one of the wanted case.
Value cased_check(Value self, bool want_upper) {
  // Example: "ABC1".isupper() is true because the digit is uncased. "1" is false because nothing
  // is cased, and "aBc".islower() is false.
  bool cased = false, ok = true;
  each_cp(S(self), [&](uint32_t c) {
    bool upper = cp_uppercase(c), lower = cp_lowercase(c);
    if ((want_upper ? lower : upper) || cp_titlecase(c)) ok = false;
    if (want_upper ? upper : lower) cased = true;
  });
  return Value::boolean(ok && cased);
}
Value m_islower(Thread&, Value self, Args&) {
  return cased_check(self, false);
}
Value m_isupper(Thread&, Value self, Args&) {
  return cased_check(self, true);
}

Value m_istitle(Thread&, Value self, Args&) {
  // An upper or titlecase code point must follow an uncased one, and a lowercase one must follow a
  // cased one. "Hello World" passes, "HEllo" fails at E, and "hello" fails at h.
  bool cased = false, prev_cased = false, ok = true;
  each_cp(S(self), [&](uint32_t c) {
    if (cp_uppercase(c) || cp_titlecase(c)) {
      if (prev_cased) ok = false;
      prev_cased = cased = true;
    } else if (cp_lowercase(c)) {
      if (!prev_cased) ok = false;
      prev_cased = cased = true;
    } else {
      prev_cased = false;
    }
  });
  return Value::boolean(ok && cased);
}

Value case_mapped(Thread& t, Value self, CaseMapping how) {
  return t.heap.str(map_case(S(self), one_byte_cps(as_str(self)), how));
}
Value m_lower(Thread& t, Value self, Args&) {
  return case_mapped(t, self, CaseMapping::lower);
}
Value m_upper(Thread& t, Value self, Args&) {
  return case_mapped(t, self, CaseMapping::upper);
}
Value m_capitalize(Thread& t, Value self, Args&) {
  return case_mapped(t, self, CaseMapping::capitalize);
}
Value m_title(Thread& t, Value self, Args&) {
  return case_mapped(t, self, CaseMapping::title);
}

Value strip_impl(Thread& t, Value self, Args& a, bool left, bool right) {
  std::string_view s = S(self);
  // A chars argument of None means the default, white space.
  bool custom = a.has(0) && !a.v[0].is_none();
  if (custom && a.v[0].tag != Tag::String)
    fail(err::want_type("strip", "chars", "string", type_name(a.v[0])));
  std::string_view cut = custom ? sv(a.v[0]) : std::string_view();
  // Cut sets and white space are matched by code point.
  auto strip_at_front = [&](size_t i, size_t* n) {
    uint32_t cp;
    *n = decode_utf8(s, i, &cp);
    if (!custom) return space_at(s, i) != 0;
    return cut.find(s.substr(i, *n)) != std::string_view::npos;
  };
  size_t lo = 0, hi = s.size(), n;
  if (left)
    while (lo < hi && strip_at_front(lo, &n)) {
      // The cost grows with the size of the cut set, since each test searches it.
      t.heap.work(1 + static_cast<int64_t>(cut.size() / 16));
      lo += n;
    }
  if (right) {
    while (hi > lo) {
      t.heap.work(1 + static_cast<int64_t>(cut.size() / 16));
      size_t st = hi - 1;
      while (st > lo && (static_cast<unsigned char>(s[st]) & 0xC0) == 0x80) st--;
      // The code point found must end exactly at hi. A stray continuation byte would otherwise let
      // a shorter code point be stripped.
      if (!strip_at_front(st, &n) || st + n != hi) break;
      hi = st;
    }
  }
  // A new string is made even when nothing was stripped.
  std::string out;
  append_bytes(out, s.substr(lo, hi - lo));
  return t.heap.str(std::move(out));
}
Value m_strip(Thread& t, Value self, Args& a) {
  return strip_impl(t, self, a, true, true);
}
Value m_lstrip(Thread& t, Value self, Args& a) {
  return strip_impl(t, self, a, true, false);
}
Value m_rstrip(Thread& t, Value self, Args& a) {
  return strip_impl(t, self, a, false, true);
}

Value m_join(Thread& t, Value self, Args& a) {
  std::string out;
  bool first = true;
  // The count of the result while every piece's is known.
  int64_t sep = known_cp_count(as_str(self)), cps = sep < 0 ? -1 : 0;
  // A string argument is rejected here as not iterable, before any for_each over its elements.
  if (a.v[0].tag == Tag::String) fail_not_iterable(a.v[0]);
  for_each(a.v[0], [&](Value x) {
    if (x.tag != Tag::String) fail(err::join_element(type_name(x)));
    t.heap.work(1 + static_cast<int64_t>((S(self).size() + sv(x).size()) / 16));
    if (cps >= 0) {
      int64_t n = known_cp_count(as_str(x));
      cps = n < 0 ? -1 : cps + n + (first ? 0 : sep);
    }
    if (!first) append_bytes(out, S(self));
    first = false;
    append_bytes(out, sv(x));
    return true;
  });
  Value v = t.heap.str(std::move(out));
  // Recording the count spares a later scan when positions are asked for.
  if (cps >= 0) as_str(v)->cps_ = cps;
  return v;
}

Value partition_impl(Thread& t, Value self, Args& a, bool last) {
  std::string_view s = S(self);
  if (a.v[0].tag != Tag::String)
    fail(err::want_type("partition", "sep", "string", type_name(a.v[0])));
  std::string_view sep = sv(a.v[0]);
  // An empty separator is an error, not a match at position 0.
  if (sep.empty()) fail(err::empty_separator("partition"));
  size_t at = last ? rfind_bytes(s, sep) : find_bytes(s, sep);
  Heap& h = t.heap;
  if (at == std::string_view::npos) {
    // When the separator is missing, rpartition puts the whole string last and partition puts it
    // first. The string itself is reused, not copied.
    if (last) return h.tuple({h.str(std::string()), h.str(std::string()), self});
    return h.tuple({self, h.str(std::string()), h.str(std::string())});
  }
  std::string head, tail;
  append_bytes(head, s.substr(0, at));
  append_bytes(tail, s.substr(at + sep.size()));
  // The middle element is the separator value passed in, not a copy.
  return h.tuple({h.str(std::move(head)), a.v[0], h.str(std::move(tail))});
}
Value m_partition(Thread& t, Value self, Args& a) {
  return partition_impl(t, self, a, false);
}
Value m_rpartition(Thread& t, Value self, Args& a) {
  return partition_impl(t, self, a, true);
}

Value m_removeprefix(Thread& t, Value self, Args& a) {
  // arg_str is given the method's own Builtin, so a bad argument is reported under removeprefix's
  // name and signature.
  std::string_view s = S(self), p = arg_str(*find_method(self, "removeprefix"), 0, a.v[0]);
  // When there is no prefix to remove, self itself is returned.
  if (p.size() > s.size() || !bytes_equal(s.substr(0, p.size()), p)) return self;
  std::string out;
  append_bytes(out, s.substr(p.size()));
  return t.heap.str(std::move(out));
}

Value m_removesuffix(Thread& t, Value self, Args& a) {
  std::string_view s = S(self), p = arg_str(*find_method(self, "removesuffix"), 0, a.v[0]);
  if (p.size() > s.size() || !bytes_equal(s.substr(s.size() - p.size()), p)) return self;
  std::string out;
  append_bytes(out, s.substr(0, s.size() - p.size()));
  return t.heap.str(std::move(out));
}

Value m_replace(Thread& t, Value self, Args& a) {
  const Builtin& fn = *find_method(self, "replace");
  std::string_view s = S(self), old = arg_str(fn, 0, a.v[0]), neu = arg_str(fn, 1, a.v[1]);
  // Without count, -1 means no limit. A count of 0 replaces nothing.
  int64_t count = a.has(2) ? arg_int(fn, 2, a.v[2]) : -1;
  std::string out;
  size_t i = 0;
  int64_t done = 0;
  while (count < 0 || done < count) {
    size_t at;
    // An empty old inserts neu before each code point and once at the end. For "ab" with "-": at 0
    // it emits "-a", at 1 "-b", at 2 "-", and then i becomes 3 and the loop stops, giving "-a-b-".
    if (old.empty()) {
      if (i > s.size()) break;
      at = i;
    } else {
      at = find_bytes(s, old, i);
      if (at == std::string_view::npos) break;
    }
    t.heap.work(1 + static_cast<int64_t>(neu.size() / 16));
    append_bytes(out, s.substr(i, at - i));
    append_bytes(out, neu);
    if (old.empty()) {
      // Between code points.
      size_t next = at < s.size() ? cp_next(s, at) : at + 1;
      if (at < s.size()) append_bytes(out, s.substr(at, next - at));
      i = next;
    } else {
      i = at + old.size();
    }
    done++;
  }
  // After an empty old has matched at the end, i is s.size() + 1, and there is nothing left to
  // copy.
  if (i <= s.size()) append_bytes(out, s.substr(i));
  Value v = t.heap.str(std::move(out));
  // A known count carries over: each replacement trades old's code points for new's.
  if (int64_t n = as_str(self)->cps_; n >= 0) {
    if (done > 0) {
      size_t gone = old.empty() ? 0 : cp_count(as_str(a.v[0]));
      n += done * (static_cast<int64_t>(cp_count(as_str(a.v[1]))) - static_cast<int64_t>(gone));
    }
    as_str(v)->cps_ = n;
  }
  return v;
}

// Collects views into s first and copies them into heap strings only at the end.
std::vector<Value> split_space(Heap& h, std::string_view s, int64_t maxsplit, bool right) {
  std::vector<std::string_view> parts;
  // A lookup per code point: charged like a copy of 16 times the bytes.
  uint32_t steps = 0;
  auto step = [&] {
    // Charges 256 units every 4096 code points stepped.
    if ((++steps & 4095) == 0) h.work(256);
  };
  size_t n;
  if (!right) {
    size_t i = 0;
    while (true) {
      h.work(1);
      // Skips the white space before the next word. Reaching the end here means no more parts, so
      // leading and trailing spaces make no empty strings.
      for (; i < s.size() && (n = space_at(s, i)); i += n) step();
      if (i == s.size()) break;
      // Once maxsplit parts exist, the rest becomes one part: "a b  c ".split(None, 1) gives ["a",
      // "b  c "].
      if (maxsplit >= 0 && static_cast<int64_t>(parts.size()) == maxsplit) {
        make_room(parts, 1);
        parts.push_back(s.substr(i));  // the unsplit rest keeps its spaces
        break;
      }
      size_t j = i;
      for (; j < s.size(); step()) {
        unsigned char c = s[j];
        // Uses the ASCII test directly when it can and decodes only for lead bytes of 0x80 and up.
        if (c < 0x80 ? ascii_space(c) : space_at(s, j) != 0) break;
        j = c < 0x80 ? j + 1 : cp_next(s, j);
      }
      make_room(parts, 1);
      parts.push_back(s.substr(i, j - i));
      i = j;
    }
  } else {
    // Mirrors the left-to-right walk from the end, so parts are gathered last first and reversed
    // afterward.
    size_t i = s.size();
    while (true) {
      h.work(1);
      for (; i > 0 && (n = space_before(s, i)); i -= n) step();
      if (i == 0) break;
      if (maxsplit >= 0 && static_cast<int64_t>(parts.size()) == maxsplit) {
        make_room(parts, 1);
        // The unsplit head keeps its leading spaces: "  a b".rsplit(None, 1) gives ["  a", "b"].
        parts.push_back(s.substr(0, i));
        break;
      }
      size_t j = i;
      for (; j > 0; step()) {
        unsigned char c = s[j - 1];
        if (c < 0x80 ? ascii_space(c) : space_before(s, j) != 0) break;
        j = c < 0x80 ? j - 1 : cp_prev(s, j);
      }
      make_room(parts, 1);
      parts.push_back(s.substr(j, i - j));
      i = j;
    }
    std::reverse(parts.begin(), parts.end());
  }
  std::vector<Value> out;
  out.reserve(parts.size());
  for (auto p : parts) {
    h.work(1);
    out.push_back(h.str(std::string(p)));
  }
  return out;
}

Value split_impl(Thread& t, Value self, Args& a, bool right) {
  const char* fn = right ? "rsplit" : "split";
  std::string_view s = S(self);
  int64_t maxsplit = -1;
  if (a.has(1) && !a.v[1].is_none()) {
    if (!a.v[1].is_int()) fail(err::want_type(fn, "maxsplit", "int", type_name(a.v[1])));
    // is_int accepts big ints too; one that does not fit in int64 means no limit in practice.
    if (!as_int64(a.v[1], &maxsplit)) maxsplit = INT64_MAX;
  }
  if (!a.has(0) || a.v[0].is_none()) return t.heap.list(split_space(t.heap, s, maxsplit, right));
  if (a.v[0].tag != Tag::String) fail(err::want_type(fn, "sep", "string", type_name(a.v[0])));
  std::string_view sep = sv(a.v[0]);
  if (sep.empty()) fail(err::empty_separator(fn));
  std::vector<std::string_view> parts;
  if (!right) {
    size_t i = 0;
    // With an explicit separator, empty parts are kept: "a,,b".split(",") gives ["a", "", "b"].
    while (maxsplit < 0 || static_cast<int64_t>(parts.size()) < maxsplit) {
      size_t at = find_bytes(s, sep, i);
      if (at == std::string_view::npos) break;
      make_room(parts, 1);
      parts.push_back(s.substr(i, at - i));
      i = at + sep.size();
    }
    // The remainder is always added, so "" splits to [""] and there are at most maxsplit + 1
    // parts.
    parts.push_back(s.substr(i));
  } else {
    size_t end = s.size();
    while (maxsplit < 0 || static_cast<int64_t>(parts.size()) < maxsplit) {
      // If fewer bytes than the separator remain, no further match is possible.
      if (end < sep.size()) break;
      size_t at = rfind_bytes(s.substr(0, end), sep);
      if (at == std::string_view::npos) break;
      make_room(parts, 1);
      parts.push_back(s.substr(at + sep.size(), end - at - sep.size()));
      end = at;
    }
    parts.push_back(s.substr(0, end));
    std::reverse(parts.begin(), parts.end());
  }
  std::vector<Value> out;
  out.reserve(parts.size());
  for (auto p : parts) {
    t.heap.work(1 + static_cast<int64_t>(p.size() / 16));
    out.push_back(t.heap.str(std::string(p)));
  }
  return t.heap.list(std::move(out));
}
Value m_split(Thread& t, Value self, Args& a) {
  return split_impl(t, self, a, false);
}
Value m_rsplit(Thread& t, Value self, Args& a) {
  return split_impl(t, self, a, true);
}

Value m_splitlines(Thread& t, Value self, Args& a) {
  std::string_view s = S(self);
  if (a.has(0) && a.v[0].tag != Tag::Bool)
    fail(err::want_type("splitlines", "keepends", "bool", type_name(a.v[0])));
  // keepends is false unless it is given as True.
  bool keep = a.has(0) && a.v[0].b;
  std::vector<Value> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i, n = 0;
    while (j < s.size() && !(n = line_break_at(s, j))) {
      // Charges 256 units every 4096 bytes scanned, starting at byte 0.
      if (j % 4096 == 0) t.heap.work(256);
      j++;
    }
    make_room(out, 1);
    out.push_back(t.heap.str(std::string(s.substr(i, (keep ? j + n : j) - i))));
    // A break at the very end opens no empty line: "a\n" gives ["a"], "a\n\nb" gives ["a", "",
    // "b"], and "" gives [].
    i = j + n;
  }
  return t.heap.list(std::move(out));
}

Value m_elems(Thread& t, Value self, Args&) {
  return Value::object(Tag::Elems, t.heap.make<ElemsObj>(self, t.heap, false));
}
Value m_codepoints(Thread& t, Value self, Args&) {
  return Value::object(Tag::Elems, t.heap.make<ElemsObj>(self, t.heap, true));
}

Value m_format(Thread& t, Value self, Args& a) {
  return str_format(t.heap, S(self), a.rest, a.kwrest);
}

// Each entry pairs a method name with the parameter text for its signature and its body, and
// entries are listed in name order.
const BuiltinSpec kStringMethods[] = {
    {"capitalize", "", m_capitalize},
    {"codepoints", "", m_codepoints},
    {"count", "sub, start?, end?, /", m_count},
    {"elems", "", m_elems},
    {"endswith", "suffix, start?, end?, /", m_endswith},
    {"find", "sub, start?, end?, /", m_find},
    {"format", "*args, **kwargs", m_format},
    {"index", "sub, start?, end?, /", m_index},
    {"isalnum", "", all_of<cp_alnum>},
    {"isalpha", "", all_of<cp_alpha>},
    {"isdigit", "", all_of<cp_digit>},
    {"islower", "", m_islower},
    {"isspace", "", all_of<cp_space>},
    {"istitle", "", m_istitle},
    {"isupper", "", m_isupper},
    {"join", "iterable, /", m_join},
    {"lower", "", m_lower},
    {"lstrip", "chars?, /", m_lstrip},
    {"partition", "sep, /", m_partition},
    {"removeprefix", "prefix, /", m_removeprefix},
    {"removesuffix", "suffix, /", m_removesuffix},
    {"replace", "old, new, /, count?", m_replace},
    {"rfind", "sub, start?, end?, /", m_rfind},
    {"rindex", "sub, start?, end?, /", m_rindex},
    {"rpartition", "sep, /", m_rpartition},
    {"rsplit", "sep?, maxsplit?", m_rsplit},
    {"rstrip", "chars?, /", m_rstrip},
    {"split", "sep?, maxsplit?", m_split},
    {"splitlines", "keepends?", m_splitlines},
    {"startswith", "prefix, start?, end?, /", m_startswith},
    {"strip", "chars?, /", m_strip},
    {"title", "", m_title},
    {"upper", "", m_upper},
};

}  // namespace

const MethodTable& string_methods() {
  // Built once, on the first call. The table is allocated with new and never freed, so it outlives
  // static destruction.
  static const MethodTable& t =
      *new MethodTable(kStringMethods, sizeof kStringMethods / sizeof kStringMethods[0]);
  return t;
}

}  // namespace starlark
