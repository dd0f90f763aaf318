// Remote paths: where a definition published outside the request lives (a
// repository at a commit, the service's client, or a mock known by name). The
// path is an internally tagged union under `remote`; its `key` is the text that
// remote definitions are looked up by, so it must stay stable and unescaped.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "serde/record.h"

namespace kestrune::remote {

// The bare kind of a path; the order is the tag's variant index.
enum class Remote {
  kGithub,  // "github"
  kClient,  // "client"
  kMock,    // "mock"
};

std::string_view display(Remote r);

struct GithubPath {
  std::string owner;
  std::string repository;
  std::string commit;
  static constexpr std::string_view kName = "RemotePath::Github";
  static constexpr bool kVariant = true;
  static constexpr auto fields() {
    return std::tuple(serde::field<&GithubPath::owner>("owner"),
                      serde::field<&GithubPath::repository>("repository"),
                      serde::field<&GithubPath::commit>("commit"));
  }
  bool operator==(const GithubPath&) const = default;
};

// Same fields as a GitHub path; only the kind differs.
struct ClientPath {
  std::string owner;
  std::string repository;
  std::string commit;
  static constexpr std::string_view kName = "RemotePath::Client";
  static constexpr bool kVariant = true;
  static constexpr auto fields() {
    return std::tuple(serde::field<&ClientPath::owner>("owner"),
                      serde::field<&ClientPath::repository>("repository"),
                      serde::field<&ClientPath::commit>("commit"));
  }
  bool operator==(const ClientPath&) const = default;
};

struct MockPath {
  std::string name;
  static constexpr std::string_view kName = "RemotePath::Mock";
  static constexpr bool kVariant = true;
  static constexpr auto fields() { return std::tuple(serde::field<&MockPath::name>("name")); }
  bool operator==(const MockPath&) const = default;
};

struct RemotePath {
  std::variant<GithubPath, ClientPath, MockPath> value;
  static constexpr auto union_info() {
    return serde::tagged<3>("RemotePath", "remote", {"github", "client", "mock"});
  }
  bool operator==(const RemotePath&) const = default;

  Remote remote() const { return static_cast<Remote>(value.index()); }
  // "github/owner/repository/commit", "client/...", or "mock/name".
  std::string key() const;
};

}  // namespace kestrune::remote
