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

// A content part hands its payload on as buffered data, where a unit variant may
// also carry an empty map ({"low": {}} reads as "low").
struct PartDetailCodec {
  template <class N>
  static bool read(const N& v, std::optional<ImageUrlDetail>& out, serde::ReadState& st) {
    // Unlike the agents' names, a detail given as bare bytes is no name (as a
    // one-entry map's key it is).
    if (v.kind() == serde::Value::Kind::kBytes) {
      return st.fail(serde::errors::invalid_type(serde::found::kBytes, "string or map"));
    }
    if (v.is_map()) {
      std::vector<std::pair<N, N>> entries;
      if (!v.entries(entries, st)) return false;
      if (entries.size() == 1 && entries[0].second.is_map()) {
        bool empty = true;
        if (!entries[0].second.each_entry(st, [&](const N&, const N&) { return empty = false; })) {
          if (st.stopped()) return false;
        }
        if (empty) {
          // The name alone, as its bare text would be read.
          int idx = serde::detail::variant_index(entries[0].first, ImageUrlDetail::kValues, st);
          if (idx < 0) return false;
          out = ImageUrlDetail::at(static_cast<size_t>(idx));
          return true;
        }
      }
    }
    return serde::read_node(v, out, st);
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
