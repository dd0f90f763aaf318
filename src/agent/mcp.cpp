// Canonical form and rules of an agent's MCP server list.
#include "agent/mcp.h"

#include <algorithm>

namespace kestrune::agent::mcp::mcp_servers {

std::optional<McpServers> prepare(McpServers servers) {
  if (servers.empty()) return std::nullopt;
  // Lists usually come sorted (one server, say); the stable sort's buffer is not free.
  if (!std::is_sorted(servers.begin(), servers.end())) std::stable_sort(servers.begin(), servers.end());
  return servers;
}

std::optional<std::string> validate(const McpServers& servers) {
  // Sorted, so equal entries are neighbours and the first pair found is the
  // first one in list order.
  for (size_t i = 1; i < servers.size(); ++i) {
    if (servers[i - 1] == servers[i]) {
      return "`mcp_servers` contains duplicate entry: \"" + servers[i].url + "\"";
    }
  }
  return std::nullopt;
}

}  // namespace kestrune::agent::mcp::mcp_servers
