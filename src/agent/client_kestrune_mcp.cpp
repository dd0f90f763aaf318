// Canonical form, orderings and rules of the client MCP configuration.
#include "agent/client_kestrune_mcp.h"

#include <algorithm>

namespace kestrune::agent::client_kestrune_mcp {
namespace {

// Checks owner, name and version in that order, and returns the message for the first empty one.
std::optional<std::string> validate_identity(const std::string& owner, const std::string& name,
                                             const std::string& version) {
  if (owner.empty()) return "`owner` cannot be empty";
  if (name.empty()) return "`name` cannot be empty";
  if (version.empty()) return "`version` cannot be empty";
  return std::nullopt;
}

template <class Entry>
bool same_identity(const Entry& a, const Entry& b) {
  return a.owner == b.owner && a.name == b.name && a.version == b.version;
}

// Prepared lists are sorted by owner, name and version first, so the first pair
// with the same identity in list order is a pair of neighbours.
template <class Entry>
std::optional<std::string> duplicate_identity(const std::vector<Entry>& entries,
                                              std::string_view what) {
  for (size_t i = 1; i < entries.size(); ++i) {
    if (!same_identity(entries[i - 1], entries[i])) continue;
    const Entry& e = entries[i];
    // The message names the later neighbour as owner/name@version, for example "o/n@1".
    return "`client_kestrune_mcp." + std::string(what) + "` contains duplicate entry: \"" +
           e.owner + "/" + e.name + "@" + e.version + "\"";
  }
  return std::nullopt;
}

// Empty argument values become absent, which is written as null. A stable sort by key keeps
// entries with the same key in input order, and an arguments map left with no entries is dropped.
void prepare_arguments(std::optional<Arguments>& arguments) {
  if (!arguments) return;
  auto& entries = arguments->entries;
  for (auto& [key, value] : entries) {
    if (value && value->empty()) value.reset();
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  if (entries.empty()) arguments.reset();
}

}  // namespace

bool ClientKestruneMcpPluginMcpServer::operator<(const ClientKestruneMcpPluginMcpServer& o) const {
  if (name != o.name) return name < o.name;
  // A server without arguments sorts before one with them. Two servers without arguments are equal
  // at this step, so the result is false.
  if (!arguments || !o.arguments) return !arguments && o.arguments;
  // Entries compare as key/value pairs one by one, with an absent value before any string and a
  // shorter list first when one is a prefix of the other.
  return arguments->entries < o.arguments->entries;
}

bool ClientKestruneMcpPluginEntry::operator<(const ClientKestruneMcpPluginEntry& o) const {
  // executable false sorts before true. The servers compare as optionals, absent first, then
  // element by element in the server order.
  return std::tie(owner, name, version, executable, mcp_servers) <
         std::tie(o.owner, o.name, o.version, o.executable, o.mcp_servers);
}

// The name is checked first, then every argument key, in entry order.
std::optional<std::string> ClientKestruneMcpPluginMcpServer::validate() const {
  if (name.empty()) return "`name` cannot be empty";
  if (arguments) {
    for (const auto& [key, value] : arguments->entries) {
      if (key.empty()) return "`arguments` key cannot be empty";
    }
  }
  return std::nullopt;
}

std::optional<std::string> ClientKestruneMcpPluginEntry::validate() const {
  if (auto e = validate_identity(owner, name, version)) return e;
  if (!mcp_servers) return std::nullopt;
  // Each server's own rules run before the duplicate-name check, so an empty name gets its own
  // message.
  for (const auto& server : *mcp_servers) {
    if (auto e = server.validate()) return e;
  }
  // Prepared servers are sorted by name: equal names are neighbours.
  const auto& servers = *mcp_servers;
  for (size_t i = 1; i < servers.size(); ++i) {
    if (servers[i - 1].name == servers[i].name) {
      return "`mcp_servers` contains duplicate name: \"" + servers[i].name + "\"";
    }
  }
  return std::nullopt;
}

std::optional<std::string> ClientKestruneMcpEntry::validate() const {
  return validate_identity(owner, name, version);
}

// Arguments are prepared before servers are sorted, because the server order compares arguments.
// Plugins are sorted last, since their order compares the servers already sorted.
std::optional<ClientKestruneMcp> prepare(ClientKestruneMcp config) {
  if (config.plugins) {
    for (auto& plugin : *config.plugins) {
      if (!plugin.mcp_servers) continue;
      for (auto& server : *plugin.mcp_servers) prepare_arguments(server.arguments);
      std::stable_sort(plugin.mcp_servers->begin(), plugin.mcp_servers->end());
    }
    std::stable_sort(config.plugins->begin(), config.plugins->end());
  }
  if (config.tools) std::stable_sort(config.tools->begin(), config.tools->end());
  // Only a configuration with nothing set is dropped. kestrune set to false still keeps it.
  if (!config.kestrune && !config.plugins && !config.tools) return std::nullopt;
  return config;
}

std::optional<std::string> validate(const ClientKestruneMcp& config) {
  // Static empty lists let an absent list be walked like an empty one.
  static const std::vector<ClientKestruneMcpPluginEntry> kNoPlugins;
  static const std::vector<ClientKestruneMcpEntry> kNoTools;
  const auto& plugins = config.plugins ? *config.plugins : kNoPlugins;
  const auto& tools = config.tools ? *config.tools : kNoTools;
  for (const auto& plugin : plugins) {
    if (auto e = plugin.validate()) return e;
  }
  for (const auto& tool : tools) {
    if (auto e = tool.validate()) return e;
  }
  // Duplicates are looked for only after every entry has passed its own rules, plugins first. The
  // neighbour check depends on prepare having sorted both lists.
  if (auto e = duplicate_identity(plugins, "plugins")) return e;
  return duplicate_identity(tools, "tools");
}

}  // namespace kestrune::agent::client_kestrune_mcp
