/*
 * Keeps a list of mirror hosts per server function and builds URLs from it. The built-in rows are
 * expanded into Global_URLPaths and copied to Global_URLPaths_Defaults, so buildBuiltIn has to run
 * before the table is used. Callers take a URL from getURLPath and ask it to rotate after a
 * failure. Playlist overrides change the working table alone; Global_URLPaths_Modifields names the
 * groups to restore from the copy, and the stored hash keeps an unchanged override from being
 * applied twice.
 */
#include "shell/HostGroups.h"

#include <algorithm>

#include "shell/UrlText.h"

namespace krw {
namespace {

// Decides what follows the host: the versioned endpoint path, the fixed ping page, or nothing.
enum class PathKind { Control, Ping, None };

// One group of the built-in table. Each layout symbol is one entry, in list order: a digit is
// the content-delivery network that reaches the service (the same digit is the same network in
// every group), "O" the service's origin host. Groups with the same service share their hosts.
struct BuiltInRow {
  const char* key;
  PathKind pathKind;
  const char* endpoint;     // behind "/player" + tag + "/" for the control groups
  const char* service;      // first label of the hosts
  const char* net5Service;  // the sub-playlist group reaches its network-5 host through the control server
  const char* layout;
};

constexpr const char* kDomain = "kerrowan.example";

// A repeated symbol gives a repeated entry, so a host can get more than one turn in a round:
// "123145O" makes seven entries, with network 1 at positions 0 and 3.
constexpr BuiltInRow kBuiltIn[] = {
    {"xml", PathKind::Control, "xml", "control", nullptr, "123145O"},
    {"subxml", PathKind::Control, "subxml", "subxml", "control", "123145O"},
    {"getplayeronlinecommand", PathKind::Control, "getonlinecommand2", "control", nullptr, "12314O"},
    {"putplayeronlinecommand", PathKind::Control, "putonlinecommand2", "control", nullptr, "123145O"},
    {"putplayeronlinelog", PathKind::Control, "putonlinelog", "log", nullptr, "1254O"},
    {"putscreenshot", PathKind::Control, "putscreenshot", "control", nullptr, "123145O"},
    {"generatecode", PathKind::Control, "generatecode", "control", nullptr, "123145O"},
    {"ping", PathKind::Ping, nullptr, "control", nullptr, "132145O"},
    {"error", PathKind::Control, "error", "control", nullptr, "123145O"},
    {"files.atena", PathKind::None, nullptr, "atena", nullptr, "32O13O43O6"},
    {"files.maria", PathKind::None, nullptr, "maria", nullptr, "32O13O43O6"},
    {"files.ivone", PathKind::None, nullptr, "ivone", nullptr, "32O13O43O6"},
    {"files.clara", PathKind::None, nullptr, "clara", nullptr, "32O13O43O6"},
    {"files.velmoor", PathKind::None, nullptr, "velmoor", nullptr, "14"},
    {"taurus.download", PathKind::None, nullptr, "taurus", nullptr, "126"},
    {"gemini.assets", PathKind::None, nullptr, "gemini", nullptr, "3436O"},
    {"libra.assets", PathKind::None, nullptr, "libra", nullptr, "3436O"},
    {"capricorn.assets", PathKind::None, nullptr, "capricorn", nullptr, "3436O"},
    {"capricorn.dynamic.assets", PathKind::None, nullptr, "capricorn-dynamic", nullptr, "312346O"},
};

std::string hostFor(const BuiltInRow& row, char symbol) {
  if (symbol == 'O') return std::string(row.service) + "." + kDomain;
  // For "subxml" the symbol '5' gives "control.cdn5.kerrowan.example", while '1' gives
  // "subxml.cdn1.kerrowan.example".
  const char* service = symbol == '5' && row.net5Service ? row.net5Service : row.service;
  return std::string(service) + ".cdn" + symbol + "." + kDomain;
}

std::string pathFor(const BuiltInRow& row, const std::string& versionTag) {
  switch (row.pathKind) {
    case PathKind::Control: return "/player" + versionTag + "/" + row.endpoint;
    case PathKind::Ping: return "/ping.html";
    case PathKind::None: break;
  }
  return "";
}

void replaceHosts(HostGroupTable& table, const std::string& hostPort) {
  for (auto& [key, group] : table)
    for (auto& entry : group.urls) {
      // Entries carry no scheme, so the first "/" ends the host. With "localhost:8080",
      // "control.kerrowan.example/ping.html" becomes "localhost:8080/ping.html"; an entry without
      // a path becomes the bare host and port.
      const auto slash = entry.find('/');
      entry = hostPort + (slash == std::string::npos ? "" : entry.substr(slash));
    }
}

}  // namespace

std::vector<std::pair<std::string, HostGroup>> builtInHostGroups(const std::string& versionTag) {
  std::vector<std::pair<std::string, HostGroup>> groups;
  for (const auto& row : kBuiltIn) {
    HostGroup group;
    const std::string path = pathFor(row, versionTag);
    for (const char* s = row.layout; *s; ++s) group.urls.push_back(hostFor(row, *s) + path);
    groups.emplace_back(row.key, std::move(group));
  }
  return groups;
}

void HostGroups::buildBuiltIn(const std::string& versionTag) {
  Global_URLPaths.clear();
  for (auto& [key, group] : builtInHostGroups(versionTag)) Global_URLPaths[key] = std::move(group);
  // Copied while every index is still 0, so a reset also returns a group to its first host.
  Global_URLPaths_Defaults = Global_URLPaths;
  Global_URLPaths_Modifields.clear();
  Global_parseXML_to_Global_URLPaths_Hash.clear();
}

bool HostGroups::overrideAllHosts(const std::string& hostPort) {
  if (!isHostPortText(hostPort)) {
    ctx_.trace(kTraceError, "overrideAllHosts: not a host[:port]:", hostPort);
    return false;
  }
  // Only the entry texts change, so list lengths and indexes stay valid. Hosts that a later
  // playlist override brings in are not redirected.
  replaceHosts(Global_URLPaths, hostPort);
  replaceHosts(Global_URLPaths_Defaults, hostPort);
  ctx_.trace(kTraceInfo, "overrideAllHosts: every host group now points at", hostPort);
  return true;
}

std::string HostGroups::getURLPath(const std::string& key, bool rotate, bool withSlash) {
  const auto it = Global_URLPaths.find(key);
  if (it == Global_URLPaths.end() || it->second.urls.empty()) return "false";
  HostGroup& group = it->second;
  // Moves before the URL is built, so the result already names the next host; with seven entries
  // index 6 wraps to 0. The new index is kept for later calls, which is why a caller may ignore
  // the result.
  if (rotate) group.index = group.index + 1 < static_cast<int>(group.urls.size()) ? group.index + 1 : 0;

  const int ssl = ctx_.connectViaSSL();
  // Mode 2 gives https in every case, mode 1 only once the time is updated and the player is
  // online, and other values give http. Checking a certificate's dates needs a correct clock.
  const bool secure = ssl == 2 || (ssl == 1 && ctx_.isTimeUpdated() && ctx_.isOnline());
  std::string url = (secure ? "https://" : "http://") + group.urls[group.index] + (withSlash ? "/" : "");
  ctx_.trace(kTraceInfo, "getURLPath", key, "rotate", rotate, "withSlash", withSlash, "ssl", secure, "->", url);
  return url;
}

void HostGroups::resetURLPath(const std::string& key) {
  const auto builtIn = Global_URLPaths_Defaults.find(key);
  // A group that exists only through an override has no copy to return to, so it is removed and
  // getURLPath answers "false" for it.
  if (builtIn == Global_URLPaths_Defaults.end()) {
    Global_URLPaths.erase(key);
    ctx_.trace(kTraceInfo, "resetURLPath", key, "no built-in group, removed");
    return;
  }
  Global_URLPaths[key] = builtIn->second;
  ctx_.trace(kTraceInfo, "resetURLPath", key, "back to its", builtIn->second.urls.size(), "built-in entries");
}

void HostGroups::resetAllURLPath() {
  if (Global_URLPaths_Modifields.empty()) return;
  // resetURLPath leaves this list alone, so the loop can run over it; it is cleared only
  // afterwards.
  for (const auto& key : Global_URLPaths_Modifields) resetURLPath(key);
  Global_URLPaths_Modifields.clear();
  // With the hash gone, the same override is applied again should it come back.
  Global_parseXML_to_Global_URLPaths_Hash.clear();
}

bool HostGroups::parseXML_to_Global_URLPaths(const std::string& xmlText) {
  if (xmlText.empty()) return false;
  pugi::xml_document doc;
  if (!doc.load_string(xmlText.c_str())) {
    ctx_.trace(kTraceError, "parseXML_to_Global_URLPaths: the override is not XML");
    return false;
  }
  // Several top-level elements are accepted, each taken as a `paths` element.
  std::vector<pugi::xml_node> list;
  for (auto node : doc.children())
    if (node.type() == pugi::node_element) list.push_back(node);
  return parseXML_to_Global_URLPaths(list);
}

bool HostGroups::parseXML_to_Global_URLPaths(const pugi::xml_node& paths) {
  return parseXML_to_Global_URLPaths(std::vector<pugi::xml_node>{paths});
}

bool HostGroups::parseXML_to_Global_URLPaths(const std::vector<pugi::xml_node>& pathsList) {
  // An override without any content is refused before anything changes, so the groups of the
  // earlier one stay in force.
  if (std::none_of(pathsList.begin(), pathsList.end(), [](const pugi::xml_node& p) { return bool(p.first_child()); }))
    return false;

  std::vector<std::string> listed;
  for (const auto& paths : pathsList)
    for (auto hosts : paths.children("hosts"))
      if (!applyHostsElement(hosts, listed)) return false;

  // Groups that the previous override changed and this one leaves out go back to their built-in
  // state: after "xml" and "ping", an override with "xml" alone resets "ping". The old list is
  // needed for this, so it is replaced last.
  for (const auto& key : Global_URLPaths_Modifields)
    if (std::find(listed.begin(), listed.end(), key) == listed.end()) resetURLPath(key);
  Global_URLPaths_Modifields = std::move(listed);
  return true;
}

bool HostGroups::applyHostsElement(const pugi::xml_node& hosts, std::vector<std::string>& listed) {
  for (auto group : hosts.children()) {
    // With pugixml's default parsing, whitespace between elements makes no node, so indentation
    // does not count as text here.
    if (group.type() == pugi::node_pcdata || group.type() == pugi::node_cdata) {
      ctx_.trace(kTraceError, "parseXML_to_Global_URLPaths: text among the host groups");
      return false;
    }
    // A group without a `url` is neither changed nor listed, so a replacement cannot leave a group
    // empty.
    if (group.type() != pugi::node_element || !group.child("url")) continue;
    listed.push_back(group.name());
    applyGroupElement(group);
  }
  return true;
}

void HostGroups::applyGroupElement(const pugi::xml_node& element) {
  const std::string key = element.name();
  const bool add = std::string(element.attribute("addreplace").value()) == "add";
  // Creates the group if the key is new. Adding keeps the current index and puts the new hosts
  // behind the present ones; replacing starts from an empty list at index 0.
  HostGroup& group = Global_URLPaths[key];
  if (!add) group = HostGroup{};
  for (auto url : element.children("url")) group.urls.push_back(url.child_value());
  ctx_.trace(kTraceInfo, "parseXML_to_Global_URLPaths", key, add ? "add" : "replace", group.urls.size(), "entries");
}

void HostGroups::applyConfigPaths(const pugi::xml_node& config) {
  std::vector<pugi::xml_node> paths;
  for (auto p : config.children("paths")) paths.push_back(p);
  // Read from the first `paths` element, though all of them are applied together.
  const std::string hash = config.child("paths").child("hash").child_value();

  // A `paths` without a hash matches neither branch and leaves the table as it is.
  if (!paths.empty() && !hash.empty() && hash != Global_parseXML_to_Global_URLPaths_Hash) {
    // Stored first: an override that fails is not tried again until its hash changes.
    Global_parseXML_to_Global_URLPaths_Hash = hash;
    parseXML_to_Global_URLPaths(paths);
  } else if (paths.empty() && !Global_parseXML_to_Global_URLPaths_Hash.empty()) {
    resetAllURLPath();
  }
}

}  // namespace krw
