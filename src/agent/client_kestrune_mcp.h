// The service's own MCP client configuration of an agent: plugins (each with
// named servers and their arguments), tools, and the service's `kestrune` flag.
// Plugin and tool lists are sets in meaning, so `prepare` sorts them by a total
// order over every field and leaves duplicates for `validate` to reject; nothing
// is trimmed or dropped beyond empty argument values and an empty configuration.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "serde/codec.h"

namespace kestrune::agent {

// A list that defaults to empty: missing reads as empty, None is refused, and an
// empty list is left out when written. Stored as absent when empty.
struct NonNullListCodec {
  template <class N, class T>
  static bool read(const N& v, std::optional<std::vector<T>>& out, serde::ReadState& st) {
    if (v.is_null()) return st.fail(serde::errors::invalid_type(serde::found::kUnit, "a sequence"));
    std::vector<T> items;
    if (!serde::read_node(v, items, st)) return false;
    out.reset();
    if (!items.empty()) out = std::move(items);
    return true;
  }
};

}  // namespace kestrune::agent

namespace kestrune::agent::client_kestrune_mcp {

// Argument values: absent is a key without value (written as null), not "".
using Arguments = serde::IndexMap<std::optional<std::string>>;

struct ClientKestruneMcpPluginMcpServer {
  std::string name;
  std::optional<Arguments> arguments;
  static constexpr std::string_view kName = "ClientKestruneMcpPluginMcpServer";
  static constexpr auto fields() {
    return std::tuple(
        serde::field<&ClientKestruneMcpPluginMcpServer::name>("name"),
        serde::field<&ClientKestruneMcpPluginMcpServer::arguments>("arguments", serde::kDefault));
  }
  bool operator==(const ClientKestruneMcpPluginMcpServer&) const = default;
  // By name, then arguments: absent first, entry by entry (key, then value), shorter first.
  bool operator<(const ClientKestruneMcpPluginMcpServer& o) const;
  std::optional<std::string> validate() const;
};

struct ClientKestruneMcpPluginEntry {
  std::string owner;
  std::string name;
  std::string version;
  bool executable = true;
  std::optional<std::vector<ClientKestruneMcpPluginMcpServer>> mcp_servers;
  static constexpr std::string_view kName = "ClientKestruneMcpPluginEntry";
  static constexpr auto fields() {
    return std::tuple(
        serde::field<&ClientKestruneMcpPluginEntry::owner>("owner"),
        serde::field<&ClientKestruneMcpPluginEntry::name>("name"),
        serde::field<&ClientKestruneMcpPluginEntry::version>("version"),
        serde::field<&ClientKestruneMcpPluginEntry::executable>("executable", serde::kDefault),
        serde::field<&ClientKestruneMcpPluginEntry::mcp_servers>("mcp_servers", serde::kDefault));
  }
  bool operator==(const ClientKestruneMcpPluginEntry&) const = default;
  // By owner, name, version, executable (false first), then servers (absent first).
  bool operator<(const ClientKestruneMcpPluginEntry& o) const;
  std::optional<std::string> validate() const;
};

struct ClientKestruneMcpEntry {
  std::string owner;
  std::string name;
  std::string version;
  static constexpr std::string_view kName = "ClientKestruneMcpEntry";
  static constexpr auto fields() {
    return std::tuple(serde::field<&ClientKestruneMcpEntry::owner>("owner"),
                      serde::field<&ClientKestruneMcpEntry::name>("name"),
                      serde::field<&ClientKestruneMcpEntry::version>("version"));
  }
  bool operator==(const ClientKestruneMcpEntry&) const = default;
  auto operator<=>(const ClientKestruneMcpEntry&) const = default;
  std::optional<std::string> validate() const;
};

struct ClientKestruneMcp {
  std::optional<bool> kestrune;
  // Absent stands for the empty list.
  std::optional<std::vector<ClientKestruneMcpPluginEntry>> plugins;
  std::optional<std::vector<ClientKestruneMcpEntry>> tools;
  static constexpr std::string_view kName = "ClientKestruneMcp";
  static constexpr auto fields() {
    return std::tuple(
        serde::field<&ClientKestruneMcp::kestrune>("kestrune", serde::kDefault),
        serde::field<&ClientKestruneMcp::plugins, NonNullListCodec>("plugins", serde::kDefault),
        serde::field<&ClientKestruneMcp::tools, NonNullListCodec>("tools", serde::kDefault));
  }
  bool operator==(const ClientKestruneMcp&) const = default;
};

// Sorted lists, empty argument values made absent; nothing set gives nothing.
std::optional<ClientKestruneMcp> prepare(ClientKestruneMcp config);
// Entry rules (plugins, then tools), then duplicate entries, for a prepared value.
std::optional<std::string> validate(const ClientKestruneMcp& config);

inline void prepare(std::optional<ClientKestruneMcp>& config) {
  if (config) config = prepare(std::move(*config));
}

}  // namespace kestrune::agent::client_kestrune_mcp
