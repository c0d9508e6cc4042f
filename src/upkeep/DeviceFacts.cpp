/*
 * Collects facts about the device: network interface, processor architecture, disk space and time
 * zone. The network facts refresh whenever the platform reports a change. The space figures follow
 * a loop through the idle queue: a queued task measures, then a timer queues the next one. Results
 * go into shared fields, apart from the architecture, which is returned.
 */
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathText.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr double kSpaceMeasurementPeriod = 900;
}  // namespace

void Upkeep::NetworkInterfaceUI() {
  app_.platform.app.setNetworkChangeListener([this] { checkNetworkInterface(); });
  checkNetworkInterface();
}

void Upkeep::checkNetworkInterface() {
  // When several interfaces qualify, the last one listed wins.
  for (const auto& nic : app_.platform.app.networkInterfaces()) {
    // If no interface qualifies, the name and address found earlier stay.
    if (!nic.active || nic.hardwareAddress.empty()) continue;
    Global_SystemInfo.network.nome = nic.name;
    Global_SystemInfo.network.mac = nic.hardwareAddress;
  }
}

std::string Upkeep::SystemInfo_Get_OS_ARC() {
  const auto facts = app_.platform.app.systemFacts();
  // An "x86" report on a system that supports 64 bits becomes "x64"; other names pass through
  // unchanged.
  if (facts.cpuArchitecture == "x86") return facts.supports64Bit ? "x64" : "x86";
  return facts.cpuArchitecture;
}

void Upkeep::SystemInfo_SpaceInfo() {
  Global_FuncoesASeremChamadasEmIDLE.push_back([this] { SystemInfo_SpaceInfo_CalcularEspacoLivreUsado(); });
}

// A measurement skipped while closing or before the permissions comes again with the next
// period all the same, so the figures do not stay at 0 for the whole run.
void Upkeep::SystemInfo_SpaceInfo_CalcularEspacoLivreUsado() {
  if (app_.shell.mayWriteFiles()) {
    const std::string& root = app_.store.files.root();
    // A failed query keeps the previous free-space figure instead of writing 0.
    if (const auto free = FileSystem::freeSpace(root).value)
      Global_SystemInfo.espaco.livre = static_cast<int64_t>(*free);
    // The empty path stands for the store's root, so this is the size of everything below it.
    Global_SystemInfo.espaco.usado = getFileSize("");
  }
  // After 900 s the task is queued, not run, so the real interval also includes the wait for an
  // idle turn.
  app_.platform.timers.delayedCall(kSpaceMeasurementPeriod, [this] { SystemInfo_SpaceInfo(); });
}

// A missing path and a failed size query both give 0, so callers cannot tell them from an empty
// file.
int64_t Upkeep::getFileSize(const std::string& path) {
  const std::string target = path.empty() ? app_.store.files.root() : joinPath(app_.store.files.root(), path);
  if (!FileSystem::exists(target)) return 0;
  const auto size = FileSystem::isDir(target) ? FileSystem::folderSize(target) : FileSystem::fileSize(target);
  return static_cast<int64_t>(size.value.value_or(0));
}

void Upkeep::update_all_TimezoneInfos() {
  const auto zone = app_.platform.app.timeZone();
  Global_getTimezoneId = zone.id;
  Global_isAutoTimeEnabled = zone.autoTime;
  Global_isAutoTimeZoneEnabled = zone.autoZone;
}

}  // namespace krw
