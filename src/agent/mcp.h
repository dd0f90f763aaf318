// MCP servers offered to an agent: a URL and an authorization flag. A list of
// them is an attachment of every agent kind; its order carries no meaning, so
// `prepare` sorts it (keeping duplicates, which `validate` then rejects) and the
// agent's ID does not depend on the order given.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "serde/codec.h"

namespace kestrune::agent::mcp {

struct McpServer {
  std::string url;
  bool authorization = false;
  static constexpr std::string_view kName = "McpServer";
  static constexpr auto fields() {
    return std::tuple(serde::field<&McpServer::url>("url"),
                      serde::field<&McpServer::authorization>("authorization", serde::kDefault));
  }
  bool operator==(const McpServer&) const = default;
  // By url, then authorization (false first).
  auto operator<=>(const McpServer&) const = default;
};

using McpServers = std::vector<McpServer>;

namespace mcp_servers {

// Sorted; an empty list gives nothing.
std::optional<McpServers> prepare(McpServers servers);
// The first pair of equal entries, for a prepared list.
std::optional<std::string> validate(const McpServers& servers);

}  // namespace mcp_servers

// The kinds store the attachment optionally; these apply the calls above to a present value.
inline void prepare(std::optional<McpServers>& servers) {
  if (servers) servers = mcp_servers::prepare(std::move(*servers));
}

}  // namespace kestrune::agent::mcp
