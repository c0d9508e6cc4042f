/*
 * Reads facts about the machine from small text files, links and marker files below a given root,
 * and from system calls for the kernel and user. The file readers share readText(), which turns a
 * missing file into "", so absence and emptiness look the same to the callers. Each caller then
 * decides what an empty text means: the next source, no value, or a flag that is off.
 */
#include "platform/linux/LinuxSystemInfo.h"

#include <net/if.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/linux/LinuxFiles.h"

namespace krw {
namespace {

namespace fs = std::filesystem;

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Without a newline find() gives npos, and substr() then takes the whole text.
std::string firstLine(const std::string& text) { return trimmed(text.substr(0, text.find('\n'))); }

// A zone id is a name of the zone database, not a POSIX rule such as "WET0WEST,M3.5.0/1".
bool isZoneId(const std::string& id) {
  return !id.empty() && id.front() != '/' && id.find("..") == std::string::npos &&
         std::all_of(id.begin(), id.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '/' || c == '_' || c == '-' || c == '+'; });
}

// "/usr/share/zoneinfo/posix/Europe/Lisbon" -> "Europe/Lisbon"
std::string zoneFromPath(const std::string& path) {
  static const std::string marker = "zoneinfo/";
  const auto at = path.rfind(marker);
  if (at == std::string::npos) return "";
  std::string id = path.substr(at + marker.size());
  // What follows the marker may start with a variant folder, which is not part of the zone's name.
  for (const char* prefix : {"posix/", "right/"})
    if (id.rfind(prefix, 0) == 0) id.erase(0, std::string(prefix).size());
  return isZoneId(id) ? id : "";
}

std::string zoneFromTz(const char* tzValue) {
  if (!tzValue) return "";
  std::string tz = tzValue;
  // POSIX lets TZ start with a colon, so ":Europe/Lisbon" means the same zone as "Europe/Lisbon".
  if (!tz.empty() && tz.front() == ':') tz.erase(0, 1);
  if (tz.find("zoneinfo/") != std::string::npos) return zoneFromPath(tz);
  return isZoneId(tz) ? tz : "";
}

std::string readText(const fs::path& path) { return firstLine(readTextFile(path.string()).value_or("")); }

bool isUp(const fs::path& dir) {
  // The kernel writes the flags in hexadecimal with a 0x prefix, which strtoul accepts for base
  // 16. "0x1003" has the IFF_UP bit (0x1) set; an unreadable file parses as 0, so the link counts
  // as down.
  const unsigned long flags = std::strtoul(readText(dir / "flags").c_str(), nullptr, 16);
  const std::string state = readText(dir / "operstate");
  // Virtual links (tun, ppp) often report "unknown" while they carry traffic.
  return (flags & IFF_UP) && (state == "up" || state == "unknown");
}

bool isLoopback(const fs::path& dir) {
  return std::strtoul(readText(dir / "flags").c_str(), nullptr, 16) & IFF_LOOPBACK;
}

std::string hardwareAddress(const fs::path& dir) {
  const std::string address = readText(dir / "address");
  // An address of only zeros and colons, such as "00:00:00:00:00:00", identifies no hardware and
  // is given as "", like a missing one.
  return address.find_first_not_of("0:") == std::string::npos ? "" : address;
}

std::string cpuArchitecture(const std::string& machine) {
  // The four-letter test covers i386 to i686: an "i", any character, then "86".
  if (machine == "x86_64" || (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")) return "x86";
  if (machine.rfind("arm", 0) == 0 || machine == "aarch64") return "ARM";
  return machine;
}

std::string userName() {
  // The strings of entry point into this buffer, so the name has to be copied out before it goes;
  // the std::string return does that. An entry too large for it makes the lookup fail, and USER is
  // used instead.
  std::string buffer(4096, '\0');
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "";
}

}  // namespace

// A source that holds no zone id passes the question on: TZ set to "WET0WEST,M3.5.0/1" fails on
// its comma, so /etc/timezone is asked next.
std::string readTimeZoneId(const std::string& root, const char* tzValue) {
  if (auto id = zoneFromTz(tzValue); !id.empty()) return id;
  if (auto id = readText(fs::path(root) / "etc/timezone"); isZoneId(id)) return id;
  std::error_code ec;
  // Only the link's text is read, so a relative target such as
  // "../usr/share/zoneinfo/Europe/Lisbon" works and need not exist. If localtime is a plain file,
  // this fails and the id is "".
  const auto target = fs::read_symlink(fs::path(root) / "etc/localtime", ec);
  return ec ? "" : zoneFromPath(target.string());
}

bool readAutoTime(const std::string& root) {
  std::error_code ec;
  // The existence of one marker is enough; its content is not read.
  for (const char* marker : {"run/systemd/timesync/synchronized", "run/chrony/chronyd.pid", "run/chronyd.pid",
                             "run/ntpd.pid", "run/ntp.pid"})
    if (fs::exists(fs::path(root) / marker, ec)) return true;
  return false;
}

std::vector<NetworkInterfaceInfo> readNetworkInterfaces(const std::string& root) {
  std::vector<NetworkInterfaceInfo> found;
  std::error_code ec;
  // With an error code, a folder that cannot be opened gives an empty range, and so an empty list.
  for (const auto& entry : fs::directory_iterator(fs::path(root) / "sys/class/net", ec)) {
    const fs::path dir = entry.path();
    if (isLoopback(dir)) continue;
    found.push_back({dir.filename().string(), hardwareAddress(dir), isUp(dir)});
  }
  // Directory order is unspecified; sorting gives the same list for the same interfaces.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return found;
}

std::optional<std::string> readDmiText(const std::string& root, const std::string& name) {
  const std::string text = readText(fs::path(root) / "sys/class/dmi/id" / name);
  if (text.empty()) return std::nullopt;
  return text;
}

SystemFacts readSystemFacts() {
  // These values stand if uname() fails; 64-bit support is then judged by the pointer size of this
  // build.
  SystemFacts facts{"Linux", "", sizeof(void*) == 8, userName()};
  utsname names{};
  if (uname(&names) == 0) {
    facts.osDescription = std::string(names.sysname) + " " + names.release;
    const std::string machine = names.machine;
    facts.cpuArchitecture = cpuArchitecture(machine);
    // The kernel's machine name decides, so a 32-bit build on an x86_64 kernel still reports
    // 64-bit support. s390x is named because it is 64-bit without "64" in its name.
    facts.supports64Bit = machine.find("64") != std::string::npos || machine == "s390x";
  }
  return facts;
}

}  // namespace krw
