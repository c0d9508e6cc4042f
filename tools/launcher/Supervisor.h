#pragma once
#include <signal.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "InterimRelaunch.h"
#include "platform/device/AppExtension.h"
#include "platform/fs/VersionsFolder.h"
#include "platform/linux/AlarmFile.h"

namespace krw {

struct SupervisorOptions {
  std::string player;                  // the player's executable
  std::vector<std::string> args;       // its arguments
  std::string storageBase;             // where its alarms file is
  std::string self;                    // the launcher's own executable, for the start-on-boot entry
  bool boot = false;                   // started by the session at log-in
  int64_t trialMs = 180000;            // how long a new version must run before it is kept
  int64_t interimRelaunchMs = 100000;  // the launcher's own relaunch after a crash without alarms
};

// Runs the player, starts it again at once when it asks for a restart, and when it is not
// running starts it again as soon as one of its relaunch alarms falls due. Ends when the player
// is not running and no alarm is left, or on SIGTERM, SIGINT or SIGHUP (stopping the player).
// A crash while the player has no alarm of its own is relaunched by the launcher's own
// (InterimRelaunch).
// The caller blocks the signals in `watched` before any thread or child exists.
//
// A player started as ROOT/current/bin/NAME belongs to a versions folder: while a newly installed
// version is on trial, a crash within its first minutes, or an exit before the run reported
// itself started (not a restart it asked for), starts it again at once, and a second one
// switches current back to the version before it, starts that, and leaves a report for its next
// start. An exit the started player chose keeps the new version and is handled as usual.
//
// A player that ends because another player holds its storage folder stops the launcher too:
// the other player's launcher looks after the folder and its alarms.
class Supervisor {
 public:
  Supervisor(SupervisorOptions options, const sigset_t& original, const sigset_t& watched);
  int run();  // the launcher's exit status

 private:
  pid_t spawn(LaunchReason reason);
  int waitPlayer(pid_t pid);  // its wait status; sets stopping_ on a stop signal
  void stopPlayer(pid_t pid, int& status);
  // false: no alarm left, or a stop signal; interimDueMs: the launcher's own relaunch
  bool waitForDueAlarm(std::optional<int64_t> interimDueMs);
  bool takeDueAlarms();  // true when some were due (and are now out of the file)
  // After a run of `version` for ranMs, which reported itself started or not: true when the
  // trial of a new version wants the player started again now.
  bool judgeTrial(const std::string& version, int status, int64_t ranMs, bool started);
  bool reportedStarted(pid_t pid) const;  // the run of that process wrote the started mark
  bool storageInUse(int status) const;    // the player ended because another one has the folder
  void rollBack(const VersionsFolder::Trial& trial);

  SupervisorOptions options_;
  AlarmFile alarms_;
  InterimRelaunch interim_;
  std::optional<VersionsFolder> versions_;
  sigset_t original_;
  sigset_t watched_;
  bool stopping_ = false;
};

}  // namespace krw
