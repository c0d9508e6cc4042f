/*
 * Starts a player or its launcher as a child process and keeps track of it until it is reaped.
 * Both constructors build an argument list and hand it to start, which forks with the output going
 * to the log. pid_ is positive while a child is still to be waited for and -1 otherwise; running,
 * stop and kill set it back to -1 once they have collected the child.
 */
#include "PlayerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>

#include "ChildProcess.h"

namespace krw {

namespace {

std::string playerBinary() {
  const char* env = std::getenv("KRW_PLAYER_BIN");
  return env ? env : "kerrowan";
}

std::string launcherBinary() {
  if (const char* env = std::getenv("KRW_LAUNCHER_BIN")) return env;
  const std::filesystem::path player = playerBinary();
  // A player at /b/kerrowan gives /b/kerrowan-launcher; a bare name has no parent path, so the
  // launcher is then left to the PATH lookup of execvp.
  return player.has_parent_path() ? (player.parent_path() / "kerrowan-launcher").string() : "kerrowan-launcher";
}

}  // namespace

PlayerProcess::PlayerProcess(const std::vector<std::string>& args, std::string logFile, const std::string& program)
    : logFile_(std::move(logFile)) {
  std::vector<std::string> all = {program.empty() ? playerBinary() : program};
  all.insert(all.end(), args.begin(), args.end());
  start(std::move(all));
}

PlayerProcess::PlayerProcess(UnderLauncher, const std::vector<std::string>& args, std::string logFile)
    : logFile_(std::move(logFile)) {
  std::vector<std::string> all = {launcherBinary(), "--player", playerBinary(), "--"};
  all.insert(all.end(), args.begin(), args.end());
  start(std::move(all));
}

void PlayerProcess::start(std::vector<std::string> all) {
  std::vector<char*> argv;
  // The pointers lead into the strings of all, which must stay unchanged until the fork.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int log = ::open(logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // A failure here leaves pid_ at -1, so the object behaves as a process that is not running.
  if (log < 0 || nothing < 0) {
    if (log >= 0) ::close(log);
    if (nothing >= 0) ::close(nothing);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // no player outlives a crashed test
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(log);
  ::close(nothing);
}

PlayerProcess::~PlayerProcess() { stop(); }

bool PlayerProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  status_ = status;
  // The system may give a reaped pid to another process, so it must not be signalled or waited for
  // again.
  pid_ = -1;
  return false;
}

bool PlayerProcess::stop() {
  if (pid_ > 0) {
    status_ = stopChild(pid_);
    pid_ = -1;
  }
  return endedCleanly(status_);
}

void PlayerProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status_, 0);
  pid_ = -1;
}

std::optional<pid_t> PlayerProcess::childPid() const {
  if (pid_ <= 0) return std::nullopt;
  std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
  long child = 0;
  // The kernel lists the child pids separated by spaces; the first is taken, and an empty list
  // gives nullopt.
  if (!(children >> child)) return std::nullopt;
  return static_cast<pid_t>(child);
}

std::string PlayerProcess::logTail(size_t lines) const {
  std::ifstream in(logFile_);
  std::deque<std::string> last;
  for (std::string line; std::getline(in, line);) {
    last.push_back(line);
    if (last.size() > lines) last.pop_front();
  }
  std::string text;
  for (const auto& line : last) text += line + "\n";
  return text;
}

}  // namespace krw
