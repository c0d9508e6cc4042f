#include "shell/PlayerApp.h"

namespace krw {

void Upkeep::NetworkInterfaceUI() {
  app_.platform.app.setNetworkChangeListener([this] { checkNetworkInterface(); });
  checkNetworkInterface();
}

void Upkeep::checkNetworkInterface() {
  // When several interfaces qualify, the last one listed wins.
  for (const auto& nic : app_.platform.app.networkInterfaces()) {
    if (!nic.active || nic.hardwareAddress.empty()) continue;
    Global_SystemInfo.network.nome = nic.name;
    Global_SystemInfo.network.mac = nic.hardwareAddress;
  }
}

std::string Upkeep::SystemInfo_Get_OS_ARC() {
  const auto facts = app_.platform.app.systemFacts();
  if (facts.cpuArchitecture == "x86") return facts.supports64Bit ? "x64" : "x86";
  return facts.cpuArchitecture;
}

void Upkeep::update_all_TimezoneInfos() {
  const auto zone = app_.platform.app.timeZone();
  Global_getTimezoneId = zone.id;
  Global_isAutoTimeEnabled = zone.autoTime;
  Global_isAutoTimeZoneEnabled = zone.autoZone;
}

}  // namespace krw
