// Payloads of the non-text content parts: image, audio, video and file. Nothing
// here interprets a payload; every text may be empty. Declaration order is the
// written key order, and so part of every content ID.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "serde/codec.h"

namespace kestrune::agent::completions::message {

using ImageUrlDetail = serde::Enum<"ImageUrlDetail", "auto", "low", "high">;

// The detail's own reading: a one-entry map's value must be null ("unit"),
// though a content part, which hands its payload on as the fields of a tagged
// variant, also takes an empty map there ({"low": {}} reads as "low"); a
// template field or an expression result does not.
struct PartDetailCodec {
  template <class N>
  static bool read(const N& v, std::optional<ImageUrlDetail>& out, serde::ReadState& st) {
    // A detail's name, its usual form, is looked up at once; any other value,
    // and a name that is not one, reads by the general rules for its result or text.
    if (v.kind() == serde::Value::Kind::kStr && !st.stack_low()) {
      for (size_t i = 0; i < ImageUrlDetail::kValues.size(); ++i) {
        if (serde::same_text(ImageUrlDetail::kValues[i], v.text())) {
          out = ImageUrlDetail::at(i);
          return true;
        }
      }
    }
    if (!v.is_map()) return serde::read_node(v, out, st);
    serde::detail::Entries<N> entries;
    if (!v.entries(entries, st)) return false;
    if (entries.size() != 1) {
      return st.fail(serde::errors::invalid_value(serde::found::kMap, "map with a single key"));
    }
    int idx = serde::detail::variant_index(entries[0].first, ImageUrlDetail::kValues, st);
    if (idx < 0) return false;
    const N& data = entries[0].second;
    if (!data.is_null() && !(st.in_tagged_variant && data.is_map() && empty_map(data, st))) {
      if (st.stopped()) return false;
      return serde::fail_type(st, data, "unit");
    }
    out = ImageUrlDetail::at(static_cast<size_t>(idx));
    return true;
  }

 private:
  template <class N>
  static bool empty_map(const N& v, serde::ReadState& st) {
    bool empty = true;
    v.each_entry(st, [&](const N&, const N&) { return empty = false; });
    return empty && !st.stopped();
  }
};

struct ImageUrl {
  std::string url;
  std::optional<ImageUrlDetail> detail;
  static constexpr std::string_view kName = "ImageUrl";
  static constexpr auto fields() {
    return std::tuple(serde::field<&ImageUrl::url>("url"),
                      serde::field<&ImageUrl::detail, PartDetailCodec>("detail"));
  }
  bool operator==(const ImageUrl&) const = default;
};

struct InputAudio {
  std::string data;
  std::string format;
  static constexpr std::string_view kName = "InputAudio";
  static constexpr auto fields() {
    return std::tuple(serde::field<&InputAudio::data>("data"), serde::field<&InputAudio::format>("format"));
  }
  bool operator==(const InputAudio&) const = default;
};

struct VideoUrl {
  std::string url;
  static constexpr std::string_view kName = "VideoUrl";
  static constexpr auto fields() { return std::tuple(serde::field<&VideoUrl::url>("url")); }
  bool operator==(const VideoUrl&) const = default;
};

struct File {
  std::optional<std::string> file_data;
  std::optional<std::string> file_id;
  std::optional<std::string> filename;
  std::optional<std::string> file_url;
  static constexpr std::string_view kName = "File";
  static constexpr auto fields() {
    return std::tuple(serde::field<&File::file_data>("file_data"), serde::field<&File::file_id>("file_id"),
                      serde::field<&File::filename>("filename"), serde::field<&File::file_url>("file_url"));
  }
  bool operator==(const File&) const = default;

  // Present but empty texts become absent.
  void prepare();
  bool empty() const { return !file_data && !file_id && !filename && !file_url; }
};

}  // namespace kestrune::agent::completions::message
