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
  // Values that the strict Python reader accepts (exact strs) read as the type would.
  static constexpr bool kStrictAsType = true;
  static bool read(const serde::Value& v, std::optional<ImageUrlDetail>& out, serde::ReadState& st);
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
