#pragma once
#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/device/AppExtension.h"
#include "platform/linux/AlarmFile.h"

namespace krw {

struct SupervisorOptions {
  std::string player;               // the player's executable
  std::vector<std::string> args;    // its arguments
  std::string storageBase;          // where its alarms file is
  std::string self;                 // the launcher's own executable, for the start-on-boot entry
  bool boot = false;                // started by the session at log-in
};

// Runs the player, starts it again at once when it asks for a restart, and when it is not
// running starts it again as soon as one of its relaunch alarms falls due. Ends when the player
// is not running and no alarm is left, or on SIGTERM, SIGINT or SIGHUP (stopping the player).
// The caller blocks the signals in `watched` before any thread or child exists.
class Supervisor {
 public:
  Supervisor(SupervisorOptions options, const sigset_t& original, const sigset_t& watched);
  int run();  // the launcher's exit status

 private:
  pid_t spawn(LaunchReason reason);
  int waitPlayer(pid_t pid);  // its wait status; sets stopping_ on a stop signal
  void stopPlayer(pid_t pid, int& status);
  bool waitForDueAlarm();     // false: no alarm left, or a stop signal
  bool takeDueAlarms();       // true when some were due (and are now out of the file)

  SupervisorOptions options_;
  AlarmFile alarms_;
  sigset_t original_;
  sigset_t watched_;
  bool stopping_ = false;
};

}  // namespace krw
