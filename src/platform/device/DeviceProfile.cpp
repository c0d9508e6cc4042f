/*
 * Turns the JSON text of a device profile into a DeviceProfile by laying it over a base, so a key
 * left out keeps the base's value. loadDeviceProfile reads the file and hands its text to
 * parseDeviceProfile, which works on a copy of the base through readSections; that checks the
 * top-level keys and then runs readFacts and readServices, which call a separate reader for the
 * larger sections. The readers share onlyKeys, read and enumFrom, which throw on bad input, and
 * the throw ends in parseDeviceProfile as a message and no profile.
 */
#include "platform/device/DeviceProfile.h"

#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace krw {
namespace {

using nlohmann::json;

// Marks input that is valid JSON but not a valid profile. As a std::runtime_error it lands in the
// one catch of parseDeviceProfile, together with the JSON library's own parse errors.
struct ProfileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A misspelt key would silently keep a default and make a test play the wrong device.
void onlyKeys(const json& obj, const char* where, std::initializer_list<const char*> keys) {
  // items() walks an array too, with its indices as keys, so without this test an empty array
  // would pass as an object with no keys.
  if (!obj.is_object()) throw ProfileError(std::string(where) + ": expected an object");
  for (const auto& [key, value] : obj.items()) {
    bool known = false;
    for (const char* k : keys) known = known || key == k;
    if (!known) throw ProfileError(std::string(where) + ": unknown key \"" + key + "\"");
  }
}

// An absent key leaves out as it was, which is how base values survive. A key that is present must
// convert: null for a string is an error, not a way to ask for the default. Number kinds convert
// into one another, so 1920.7 read into an int becomes 1920.
template <class T>
void read(const json& obj, const char* key, T& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return;
  try {
    out = it->get<T>();
  } catch (const json::exception&) {
    throw ProfileError(std::string("\"") + key + "\": wrong type");
  }
}

// The whole string must match, case included: "Boot" is refused where "boot" is listed. A value
// that is not a string skips the loop and ends in the same error, with its JSON text in the
// message.
template <class E>
E enumFrom(const json& value, const char* what, std::initializer_list<std::pair<const char*, E>> names) {
  if (value.is_string()) {
    for (const auto& [name, e] : names)
      if (value.get<std::string>() == name) return e;
  }
  throw ProfileError(std::string(what) + ": unknown value " + value.dump());
}

PermissionAnswer permissionAnswer(const json& v) {
  return enumFrom<PermissionAnswer>(v, "permission answer",
                                    {{"grant", PermissionAnswer::Grant},
                                     {"deny", PermissionAnswer::Deny},
                                     {"never", PermissionAnswer::NeverAnswer},
                                     {"fail", PermissionAnswer::RequestFails}});
}

void readDevice(const json& j, DeviceProfile& p) {
  // null means a device without a record; leaving the key out instead keeps the base's record.
  if (j.is_null()) {
    p.device.reset();
    return;
  }
  onlyKeys(j, "device", {"osVersion", "sdkLevel", "manufacturer", "model", "brand", "product"});
  // Starts from the record already there, so {"sdkLevel": 30} over the default profile changes the
  // level and keeps osVersion "14". If the base has no record, the fields left out are empty and
  // the level is 0.
  DeviceRecord d = p.device.value_or(DeviceRecord{});
  read(j, "osVersion", d.osVersion);
  read(j, "sdkLevel", d.sdkLevel);
  read(j, "manufacturer", d.manufacturer);
  read(j, "model", d.model);
  read(j, "brand", d.brand);
  read(j, "product", d.product);
  p.device = d;
}

void readDisplay(const json& j, DisplayMetrics& d) {
  onlyKeys(j, "display", {"width", "height", "density", "dpiX", "dpiY"});
  read(j, "width", d.widthPx);
  read(j, "height", d.heightPx);
  read(j, "density", d.density);
  read(j, "dpiX", d.dpiX);
  read(j, "dpiY", d.dpiY);
}

void readNetwork(const json& j, std::vector<NetworkInterfaceInfo>& out) {
  if (!j.is_array()) throw ProfileError("network: expected an array");
  // A given list replaces the base's interfaces as a whole, so an empty array means a device with
  // none.
  out.clear();
  for (const auto& n : j) {
    onlyKeys(n, "network", {"name", "hardwareAddress", "active"});
    NetworkInterfaceInfo info;
    read(n, "name", info.name);
    read(n, "hardwareAddress", info.hardwareAddress);
    read(n, "active", info.active);
    out.push_back(info);
  }
}

void readPermissions(const json& j, DeviceProfile& p) {
  onlyKeys(j, "permissions", {"supported", "answers"});
  read(j, "supported", p.permissionsSupported);
  if (auto it = j.find("answers"); it != j.end()) {
    if (!it->is_object()) throw ProfileError("permissions.answers: expected an object");
    // Merged by name: an answer of the base stays unless the profile names the same permission.
    for (const auto& [name, answer] : it->items()) p.permissionAnswers[name] = permissionAnswer(answer);
  }
}

void readStorage(const json& j, DeviceProfile& p) {
  onlyKeys(j, "storagePermission", {"granted", "answers"});
  read(j, "granted", p.storageGranted);
  if (auto it = j.find("answers"); it != j.end()) {
    // An empty list would leave no last answer to repeat for later requests.
    if (!it->is_array() || it->empty()) throw ProfileError("storagePermission.answers: expected a non-empty array");
    // Replaced, not appended to, since the position in the list decides which request gets which
    // answer.
    p.storageAnswers.clear();
    for (const auto& a : *it) p.storageAnswers.push_back(permissionAnswer(a));
  }
}

void readAutoStart(const json& j, DeviceProfile& p) {
  onlyKeys(j, "autoStartPermission", {"granted", "answer"});
  read(j, "granted", p.autoStartGranted);
  if (auto it = j.find("answer"); it != j.end())
    p.autoStartAnswer = enumFrom<AutoStartAnswer>(*it, "autoStartPermission.answer",
                                                  {{"grant", AutoStartAnswer::Grant},
                                                   {"deny", AutoStartAnswer::Deny},
                                                   {"never", AutoStartAnswer::NeverAnswer},
                                                   {"noSettingsScreen", AutoStartAnswer::NoSettingsScreen},
                                                   {"fail", AutoStartAnswer::RequestFails}});
}

void readCrashReports(const json& j, DeviceProfile& p) {
  onlyKeys(j, "crashReports", {"supported", "version", "pending"});
  read(j, "supported", p.crashReportsSupported);
  read(j, "version", p.crashReportsVersion);
  auto it = j.find("pending");
  if (it == j.end()) return;
  // null takes away a crash the base has pending; an absent key leaves it.
  if (it->is_null()) {
    p.pendingCrash.reset();
    return;
  }
  onlyKeys(*it, "crashReports.pending", {"timestampMs", "name", "reason", "report"});
  // Built from an empty report, not from the base's: a pending crash given with only a name has
  // timestamp 0 and no reason.
  CrashReport c;
  read(*it, "timestampMs", c.timestampMs);
  read(*it, "name", c.name);
  read(*it, "reason", c.reason);
  read(*it, "report", c.report);
  p.pendingCrash = c;
}

void readFacts(const json& j, DeviceProfile& p) {
  // operator[] on a const json must not be given a missing key, so contains() guards each such
  // lookup.
  if (j.contains("device")) readDevice(j["device"], p);
  if (j.contains("launchReason"))
    p.launchReason = enumFrom<LaunchReason>(j["launchReason"], "launchReason",
                                            {{"user", LaunchReason::User},
                                             {"boot", LaunchReason::Boot},
                                             {"alarm", LaunchReason::Alarm},
                                             {"restart", LaunchReason::Restart}});
  if (j.contains("display")) readDisplay(j["display"], p.display);
  read(j, "language", p.language);
  read(j, "preferredLanguages", p.preferredLanguages);
  if (j.contains("timeZone")) {
    const auto& t = j["timeZone"];
    onlyKeys(t, "timeZone", {"id", "autoTime", "autoZone"});
    read(t, "id", p.timeZone.id);
    read(t, "autoTime", p.timeZone.autoTime);
    read(t, "autoZone", p.timeZone.autoZone);
  }
  if (j.contains("system")) {
    const auto& s = j["system"];
    onlyKeys(s, "system", {"osDescription", "cpuArchitecture", "supports64Bit", "userName"});
    read(s, "osDescription", p.system.osDescription);
    read(s, "cpuArchitecture", p.system.cpuArchitecture);
    read(s, "supports64Bit", p.system.supports64Bit);
    read(s, "userName", p.system.userName);
  }
  read(j, "networkInfoSupported", p.networkInfoSupported);
  if (j.contains("network")) readNetwork(j["network"], p.network);
}

void readServices(const json& j, DeviceProfile& p) {
  if (j.contains("alarms")) {
    const auto& a = j["alarms"];
    onlyKeys(a, "alarms", {"available", "exactAllowed"});
    read(a, "available", p.alarmsAvailable);
    read(a, "exactAllowed", p.exactAlarmsAllowed);
  }
  if (j.contains("permissions")) readPermissions(j["permissions"], p);
  if (j.contains("storagePermission")) readStorage(j["storagePermission"], p);
  if (j.contains("autoStartPermission")) readAutoStart(j["autoStartPermission"], p);
  if (j.contains("appStateService")) {
    onlyKeys(j["appStateService"], "appStateService", {"supported"});
    read(j["appStateService"], "supported", p.appStateServiceSupported);
  }
  if (j.contains("restartService")) {
    const auto& r = j["restartService"];
    onlyKeys(r, "restartService", {"available", "canRestartNow", "fails"});
    read(r, "available", p.restartServiceAvailable);
    read(r, "canRestartNow", p.canRestartNow);
    read(r, "fails", p.restartFails);
  }
  if (j.contains("crashReports")) readCrashReports(j["crashReports"], p);
  if (j.contains("nativeMediaPlayer")) {
    onlyKeys(j["nativeMediaPlayer"], "nativeMediaPlayer", {"supported"});
    read(j["nativeMediaPlayer"], "supported", p.nativeMediaPlayerSupported);
  }
  if (j.contains("package")) {
    const auto& k = j["package"];
    onlyKeys(k, "package", {"version", "id", "runtimeVersion", "supported", "installer"});
    read(k, "version", p.applicationVersion);
    read(k, "id", p.applicationId);
    read(k, "runtimeVersion", p.runtimeVersion);
    read(k, "supported", p.packageInfoSupported);
    read(k, "installer", p.installerPackageName);
  }
}

// A new section needs its name in this list and its reading in readFacts or readServices. Missing
// from the list, the key is refused as unknown; missing from the readers, it would be accepted and
// do nothing.
void readSections(const json& j, DeviceProfile& p) {
  onlyKeys(j, "profile",
           {"device", "launchReason", "display", "language", "preferredLanguages", "timeZone", "system",
            "networkInfoSupported", "network", "alarms", "permissions", "storagePermission", "autoStartPermission",
            "appStateService", "restartService", "crashReports", "nativeMediaPlayer", "package"});
  readFacts(j, p);
  readServices(j, p);
}

}  // namespace

std::optional<DeviceProfile> parseDeviceProfile(const std::string& text, std::string* error,
                                                const DeviceProfile& base) {
  try {
    // When a reader throws halfway, the sections already read are dropped with this copy.
    DeviceProfile profile = base;
    readSections(json::parse(text), profile);
    return profile;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

std::optional<DeviceProfile> loadDeviceProfile(const std::string& path, std::string* error, const DeviceProfile& base) {
  std::ifstream in(path, std::ios::binary);
  // Covers only a file that cannot be opened; an empty one gives empty text, which the parser then
  // refuses.
  if (!in) {
    if (error) *error = "cannot read the device profile " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parseDeviceProfile(text.str(), error, base);
}

}  // namespace krw
