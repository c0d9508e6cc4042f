#pragma once
#include <string>
#include <vector>

#include <sys/types.h>

namespace krw {

// The player executable (KRW_PLAYER_BIN, else kerrowan on PATH; or another program, such as the
// launcher that runs it) as a child process with these arguments, in the test's environment
// (DISPLAY included). What it prints on stdout and stderr goes to logFile, so that a failing
// test can show it. It dies with the test.
class PlayerProcess {
 public:
  PlayerProcess(const std::vector<std::string>& args, std::string logFile, const std::string& program = "");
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

 private:
  std::string logFile_;
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace krw
