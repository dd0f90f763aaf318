// Rendering of located errors. Columns count code points, so the marker is
// placed by code point, and a span running past its first line is marked to
// the end of that line.
#include "starlark/syntax/diagnostic.h"

#include <algorithm>

namespace starlark::syntax {
namespace {

// The text of line `line` (1-based) of `source`, without its line break.
std::string_view source_line(std::string_view source, uint32_t line, size_t* start_out) {
  size_t start = 0;
  for (uint32_t n = 1; n < line; ++n) {
    size_t nl = source.find('\n', start);
    if (nl == std::string_view::npos) return {};
    start = nl + 1;
  }
  size_t end = source.find('\n', start);
  if (end == std::string_view::npos) end = source.size();
  if (end > start && source[end - 1] == '\r') --end;
  *start_out = start;
  return source.substr(start, end - start);
}

size_t count_code_points(std::string_view text) {
  return std::count_if(text.begin(), text.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

}  // namespace

std::string render_diagnostic(std::string_view message, std::string_view file_name,
                              std::string_view source, Span span) {
  std::string line_no = std::to_string(span.start.line);
  std::string gutter(line_no.size(), ' ');
  std::string out = "error: ";
  out.append(message);
  out += "\n" + gutter + "--> ";
  out.append(file_name);
  out += ":" + line_no + ":" + std::to_string(span.start.col) + "\n";
  size_t line_start = 0;
  std::string_view text = source_line(source, span.start.line, &line_start);
  out += gutter + " |\n" + line_no + " | ";
  out.append(text);
  out += "\n" + gutter + " | ";
  size_t line_len = count_code_points(text);
  size_t first = span.start.col > 0 ? span.start.col - 1 : 0;
  size_t last = span.end.line == span.start.line ? span.end.col - 1 : line_len;
  last = std::min(std::max(last, first + 1), std::max(line_len, first + 1));
  // Tabs keep their width in the marker line so the caret lines up.
  for (size_t i = 0, cp = 0; i < text.size() && cp < first; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    out += text[i] == '\t' ? '\t' : ' ';
    ++cp;
  }
  out.append(last - first, '^');
  out += "\n" + gutter + " |\n";
  return out;
}

}  // namespace starlark::syntax
