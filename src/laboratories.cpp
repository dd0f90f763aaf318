// Laboratory image rules. The limits follow what a container engine accepts: a
// container file rides a container label on the engine's argv, hence its size
// cap; registry hosts, name components and digest algorithms share one
// lowercase component grammar.
#include "laboratories.h"

#include <utf8proc.h>

namespace kestrune::laboratories {
namespace {

// Compared with the byte size, not the character count: 16384 bytes pass and 16385 fail, and a
// multi-byte UTF-8 character counts once for each of its bytes.
constexpr size_t kMaxContainerfileBytes = 16384;
// Caps the whole tag, first character included, which matches the tag message's one leading
// character plus {0,127} more.
constexpr size_t kMaxTagBytes = 128;
// The exact count of characters after the first ':' of a digest; 63 or 65 characters both fail.
constexpr size_t kDigestHexDigits = 64;

// The image's own messages; every text these rules can return is built here.
namespace msg {
// Wraps the value in single quotes without escaping, so a quote inside the value shows as is.
std::string quoted(std::string_view s) {
  return "'" + std::string(s) + "'";
}

constexpr std::string_view kTagOrDigestRequired = "one of `tag` / `digest` is required";
constexpr std::string_view kTagDigestExclusive = "`tag` and `digest` are mutually exclusive";
constexpr std::string_view kContainerfileEmpty = "containerfile must not be empty";
constexpr std::string_view kNameEmpty = "name must not be empty";
// Starts with a space because it is appended straight after "host" or after a quoted component.
constexpr std::string_view kComponentRule =
    " must be lowercase alphanumerics with interior '.', '_' or '-'";

std::string containerfile_too_long(size_t bytes) {
  return "containerfile is " + std::to_string(bytes) + " bytes; max " +
         std::to_string(kMaxContainerfileBytes) +
         " (it rides the container label on podman's argv)";
}
std::string bad_port(std::string_view registry) {
  return "registry " + quoted(registry) + ": port must be digits after ':'";
}
std::string bad_host(std::string_view registry) {
  return "registry " + quoted(registry) + ": host" + std::string(kComponentRule);
}
std::string not_qualified(std::string_view registry) {
  return "registry " + quoted(registry) +
         " is not a fully-qualified image host \u2014 expected a domain (e.g. docker.io), a "
         "host:port, or localhost";
}
std::string bad_component(std::string_view name, std::string_view component) {
  return "name " + quoted(name) + ": component " + quoted(component) + std::string(kComponentRule);
}
std::string bad_tag(std::string_view tag) {
  return "tag " + quoted(tag) + ": expected [A-Za-z0-9_][A-Za-z0-9._-]{0,127}";
}
std::string bad_digest(std::string_view digest) {
  return "digest " + quoted(digest) + ": expected '<algorithm>:<64 hex>' (e.g. sha256:\u2026)";
}
}  // namespace msg

// ASCII only: each byte of a multi-byte UTF-8 character falls outside these ranges, which is why
// "régistry.local" is rejected as a host.
bool is_lower_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool is_alnum(char c) {
  return is_lower_alnum(c) || (c >= 'A' && c <= 'Z');
}
bool is_separator(char c) {
  return c == '.' || c == '_' || c == '-';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Lowercase alphanumerics, single separators only between them.
bool is_component(std::string_view s) {
  // With both ends checked here, any separator met inside the loop has a successor, so reading s[i
  // + 1] stays in range. Two adjacent separators of any kind fail, as in "l__ab" or "a.-b".
  if (s.empty() || is_separator(s.front()) || is_separator(s.back())) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (is_separator(s[i])) {
      if (is_separator(s[i + 1])) return false;  // s.back() is no separator
    } else if (!is_lower_alnum(s[i])) {
      return false;
    }
  }
  return true;
}

// The Unicode White_Space property.
bool is_white_space(utf8proc_int32_t c) {
  // U+200B zero-width space lies just past the 0x2000–0x200A range, so a file holding only it is
  // not blank.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_blank(std::string_view s) {
  // utf8proc_iterate decodes one code point and returns how many bytes it used; a result of zero
  // or below stops the scan with false. An empty view never enters the loop and counts as blank.
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  auto left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t c = -1;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
    if (n <= 0 || !is_white_space(c)) return false;
    p += n;
    left -= n;
  }
  return true;
}

// Splits at the first ':', so "registry.local:50:1" leaves the port "50:1", which fails as
// non-digits. The port is checked before the host, so "Bad:50a" reports the port. A host with a
// port needs no '.', so "registry:5000" passes, while a bare host must contain '.' or be exactly
// "localhost". ":5000" fails as an empty host.
std::optional<std::string> check_registry(std::string_view registry) {
  size_t colon = registry.find(':');
  if (colon != std::string_view::npos) {
    std::string_view port = registry.substr(colon + 1);
    bool digits = !port.empty();
    for (char c : port) digits = digits && is_digit(c);
    if (!digits) return msg::bad_port(registry);
    if (!is_component(registry.substr(0, colon))) return msg::bad_host(registry);
    return std::nullopt;
  }
  if (!is_component(registry)) return msg::bad_host(registry);
  if (registry.find('.') == std::string_view::npos && registry != "localhost")
    return msg::not_qualified(registry);
  return std::nullopt;
}

// Each '/'-separated piece must be a component. An empty piece from "team//lab", from a leading
// '/' or from a trailing '/' is reported as component ''. The first failing piece is the one
// named.
std::optional<std::string> check_name(std::string_view name) {
  if (name.empty()) return std::string(msg::kNameEmpty);
  for (size_t start = 0;;) {
    size_t slash = name.find('/', start);
    std::string_view component =
        name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (!is_component(component)) return msg::bad_component(name, component);
    if (slash == std::string_view::npos) return std::nullopt;
    start = slash + 1;
  }
}

std::optional<std::string> check_tag(std::string_view tag) {
  // Short-circuiting keeps tag[0] from being read when the tag is empty. The first character may
  // be upper case or '_', but not '.' or '-'.
  bool ok = !tag.empty() && tag.size() <= kMaxTagBytes && (is_alnum(tag[0]) || tag[0] == '_');
  for (size_t i = 1; ok && i < tag.size(); ++i) ok = is_alnum(tag[i]) || is_separator(tag[i]);
  if (!ok) return msg::bad_tag(tag);
  return std::nullopt;
}

std::optional<std::string> check_digest(std::string_view digest) {
  size_t colon = digest.find(':');
  // The algorithm before the first ':' must be a lowercase component, so "SHA256" fails, while the
  // hex digits may be either case. The length test runs only when a colon was found.
  bool ok = colon != std::string_view::npos && is_component(digest.substr(0, colon)) &&
            digest.size() - colon - 1 == kDigestHexDigits;
  // When the colon is missing, ok is already false and the loop never runs, so the wrapped colon +
  // 1 is never used.
  for (size_t i = colon + 1; ok && i < digest.size(); ++i) ok = is_hex(digest[i]);
  if (!ok) return msg::bad_digest(digest);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> InlineLaboratoryImage::validate() const {
  // Blankness is checked first, so 16385 spaces report an empty file rather than a long one.
  if (is_blank(containerfile)) return std::string(msg::kContainerfileEmpty);
  if (containerfile.size() > kMaxContainerfileBytes)
    return msg::containerfile_too_long(containerfile.size());
  return std::nullopt;
}

std::optional<std::string> RegistryLaboratoryImage::read_check() const {
  // Runs once every key is read. Both keys absent and both keys present each get their own
  // message.
  if (!tag && !digest) return std::string(msg::kTagOrDigestRequired);
  if (tag && digest) return std::string(msg::kTagDigestExclusive);
  return std::nullopt;
}

std::optional<std::string> RegistryLaboratoryImage::validate() const {
  // Rules run registry, then name, then pin, and only the first failure is returned.
  if (auto e = check_registry(registry)) return e;
  if (auto e = check_name(name)) return e;
  // Without a tag the digest is checked. An image holding neither is checked as the empty digest,
  // which fails with the digest message.
  return tag ? check_tag(*tag) : check_digest(digest.value_or(""));
}

std::optional<std::string> LaboratoryImage::validate() const {
  // Calls validate on whichever alternative the variant holds.
  return std::visit([](const auto& image) { return image.validate(); }, value);
}

}  // namespace kestrune::laboratories
