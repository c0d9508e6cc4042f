#pragma once
#include <string>

namespace krw {

// What kerrowan-launcher and the player it supervises agree on.
//
// The launcher starts the player with KRW_LAUNCHER=1 and KRW_LAUNCH_REASON set. The player asks
// for a restart by exiting with kRestartExitCode; the launcher starts it again at once. The
// player's relaunch alarms live in alarmsFilePath(storage base), rewritten whole (atomically) on
// every change; when the player is not running the launcher starts it again as soon as one of
// them falls due, after taking the due ones out of the file. A run reports itself started (its
// first item plays) by writing its process id to startedMarkPath(storage base); while a newly
// installed version is on trial, only a crash, or an end before that report, counts against it.
inline constexpr int kRestartExitCode = 75;
// The player could not start: among other causes, another player holds its storage folder's
// lock (StorageLock), which the launcher then finds still held.
inline constexpr int kCannotStartExitCode = 1;
inline constexpr const char* kEnvUnderLauncher = "KRW_LAUNCHER";      // "1"
inline constexpr const char* kEnvLaunchReason = "KRW_LAUNCH_REASON";  // user, boot, alarm, restart
inline constexpr const char* kEnvLauncherPath = "KRW_LAUNCHER_PATH";  // the launcher's own executable

// The player's storage folder when it is given no --storage: $XDG_DATA_HOME/kerrowan, else
// ~/.local/share/kerrowan; "" when neither is known.
inline std::string defaultStorageBase(const char* xdgDataHome, const char* home) {
  if (xdgDataHome && xdgDataHome[0] == '/') return std::string(xdgDataHome) + "/kerrowan";
  if (home && home[0]) return std::string(home) + "/.local/share/kerrowan";
  return "";
}

inline std::string alarmsFilePath(const std::string& storageBase) { return storageBase + "/launcher/alarms.json"; }
inline std::string startedMarkPath(const std::string& storageBase) { return storageBase + "/launcher/started"; }
inline std::string crashRecordPath(const std::string& storageBase) { return storageBase + "/crash/pending.txt"; }

}  // namespace krw
