#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/device/AppExtension.h"

namespace krw {

// Readers of the machine's own facts. root is where /etc, /run and /sys are looked for:
// "/" on the machine, a prepared folder in tests.

// The zone id ("Europe/Lisbon") from the TZ value (may be null), else /etc/timezone, else the
// target of the /etc/localtime link; "" when none of them names a zone.
std::string readTimeZoneId(const std::string& root, const char* tzValue);
// A time synchronisation service looks active (systemd-timesyncd, chrony or ntpd).
bool readAutoTime(const std::string& root);
// The network interfaces of /sys/class/net by name, loopback left out.
std::vector<NetworkInterfaceInfo> readNetworkInterfaces(const std::string& root);
// A text of /sys/class/dmi/id ("sys_vendor", "product_name"), trimmed; nothing when absent or empty.
std::optional<std::string> readDmiText(const std::string& root, const std::string& name);
// The kernel, processor and user of this process.
SystemFacts readSystemFacts();

}  // namespace krw
