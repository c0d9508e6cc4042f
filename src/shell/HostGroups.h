#pragma once
#include <map>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "shell/ShellContext.h"

namespace krw {

// The first three characters of the ping page when the player's own server answers.
inline constexpr const char* kPingPageMarker = "KRW";

// One named list of mirror hosts. An entry is a host, optionally followed by a path, with no
// scheme and no trailing "/"; the same host may stand at several positions.
struct HostGroup {
  int index = 0;
  std::vector<std::string> urls;

  bool operator==(const HostGroup&) const = default;
};

using HostGroupTable = std::map<std::string, HostGroup>;

// The groups in the order the player builds them, for the given version tag.
std::vector<std::pair<std::string, HostGroup>> builtInHostGroups(const std::string& versionTag);

// Every server function is reached through a host group; a failure moves the group to its next
// host. The content server can append to, replace or add groups through the main playlist's
// `paths`; the start-up copy puts overridden groups back.
class HostGroups {
 public:
  explicit HostGroups(ShellContext ctx) : ctx_(std::move(ctx)) {}

  HostGroupTable Global_URLPaths;
  HostGroupTable Global_URLPaths_Defaults;
  std::vector<std::string> Global_URLPaths_Modifields;
  std::string Global_parseXML_to_Global_URLPaths_Hash;

  // Builds the built-in table and takes the start-up copy.
  void buildBuiltIn(const std::string& versionTag);

  // Points every host of every group at one server ("--server HOST:PORT"), keeping each entry's
  // path; the start-up copy too, so resets keep it. False (nothing changed) for a malformed host.
  bool overrideAllHosts(const std::string& hostPort);

  // Base URL of the group's current host; "false" for a key without group.
  std::string getURLPath(const std::string& key, bool rotate = false, bool withSlash = true);

  void resetURLPath(const std::string& key);
  void resetAllURLPath();

  bool parseXML_to_Global_URLPaths(const std::string& xmlText);
  bool parseXML_to_Global_URLPaths(const pugi::xml_node& paths);
  bool parseXML_to_Global_URLPaths(const std::vector<pugi::xml_node>& pathsList);

  // What the playlist synchronisation does with each main playlist's `config`: applies a
  // `paths` override whose hash is new, or resets every override when `paths` is gone.
  void applyConfigPaths(const pugi::xml_node& config);

 private:
  bool applyHostsElement(const pugi::xml_node& hosts, std::vector<std::string>& listed);
  void applyGroupElement(const pugi::xml_node& group);

  ShellContext ctx_;
};

}  // namespace krw
