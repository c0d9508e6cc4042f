#pragma once
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace krw {

// The player executable (KRW_PLAYER_BIN, else kerrowan on PATH) as a child process with these
// arguments, in the test's environment (DISPLAY included). What it prints on stdout and stderr
// goes to logFile, so that a failing test can show it. It dies with the test.
class PlayerProcess {
 public:
  // program: another executable in its place (a launcher of an installed player, say).
  PlayerProcess(const std::vector<std::string>& args, std::string logFile, const std::string& program = "");
  // The player under the launcher (KRW_LAUNCHER_BIN, else kerrowan-launcher beside the player):
  // this process is the launcher, which writes its own lines to the same log.
  struct UnderLauncher {};
  PlayerProcess(UnderLauncher, const std::vector<std::string>& args, std::string logFile);
  ~PlayerProcess();
  PlayerProcess(const PlayerProcess&) = delete;
  PlayerProcess& operator=(const PlayerProcess&) = delete;

  // Whether it is still running; once it has ended, status() tells how.
  bool running();
  // SIGTERM, then SIGKILL after 5 s; true when it ended by itself with status 0, now or before.
  bool stop();
  // SIGKILL at once, as a power cut would end it; waits until it is gone.
  void kill();
  // The wait status once it has ended, else -1.
  int status() const { return status_; }
  // The last lines of its log.
  std::string logTail(size_t lines = 40) const;
  // Its one child process now, such as the player a launcher runs.
  std::optional<pid_t> childPid() const;

 private:
  void start(std::vector<std::string> argv);

  std::string logFile_;
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace krw
