/*
 * Starts the server between two pipes and follows it through the lines it prints. The constructor
 * forks, then blocks in waitForLine() until the listening line gives the port. Each line read is
 * also kept in printed_, which pairedDevice() searches without reading more itself, so a pairing
 * is found once some waitForLine() call has passed it.
 */
#include "ContentServerProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "ChildProcess.h"

namespace krw {

namespace {

// Moves one line of fd into line; false when none ended before the deadline (what came of it
// stays in pending).
bool readLine(int fd, std::chrono::steady_clock::time_point deadline, std::string& pending, std::string& line) {
  char c = 0;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    // Reading byte by byte takes nothing beyond the newline from the pipe. End of file counts as
    // failure too, so a server that has exited ends the wait early.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0 || ::read(fd, &c, 1) != 1) return false;
    if (c == '\n') break;
    pending += c;
  }
  line = std::move(pending);
  // A moved-from string has unspecified contents, so it is emptied before the next line.
  pending.clear();
  return true;
}

}  // namespace

ContentServerProcess::ContentServerProcess(const std::string& contentDir, const std::vector<std::string>& extraArgs) {
  const char* env = std::getenv("KRW_SERVER_BIN");
  const std::string bin = env ? env : "kerrowan-content-server";
  std::vector<std::string> args = {bin, "--port", "0", "--content", contentDir};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must not change before execvp.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2], in[2];
  if (::pipe(out) != 0) return;
  if (::pipe(in) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // no server outlives a crashed test
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(in[0], STDIN_FILENO);
    // A copy of the stdin pipe's write end left open here would keep the server from ever seeing
    // end of file.
    for (int fd : {out[0], out[1], in[0], in[1]}) ::close(fd);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(in[0]);
  stdout_ = out[0];
  stdin_ = in[1];
  const std::string line = waitForLine("listening on 127.0.0.1:");
  if (!line.empty()) port_ = std::atoi(line.c_str() + line.find(':') + 1);
}

ContentServerProcess::~ContentServerProcess() {
  stop();
  if (stdout_ >= 0) ::close(stdout_);
  if (stdin_ >= 0) ::close(stdin_);
}

bool ContentServerProcess::stop() {
  if (pid_ <= 0) return false;
  const int status = stopChild(pid_);
  // Makes a second stop(), such as the destructor's, do nothing.
  pid_ = -1;
  return endedCleanly(status);
}

bool ContentServerProcess::send(const std::string& line) {
  const std::string text = line + "\n";
  return stdin_ >= 0 && ::write(stdin_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string ContentServerProcess::pairedDevice() const {
  constexpr std::string_view kMark = "(device ";
  for (const auto& line : printed_) {
    const size_t from = line.find(kMark);
    const size_t to = from == std::string::npos ? from : line.find(')', from);
    // For "(device D):" this cuts out "D"; a line without the closing bracket is passed over.
    if (to != std::string::npos) return line.substr(from + kMark.size(), to - from - kMark.size());
  }
  return "";
}

std::string ContentServerProcess::waitForLine(const std::string& part, int waitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  std::string line;
  while (stdout_ >= 0 && readLine(stdout_, deadline, pending_, line)) {
    printed_.push_back(line);
    if (line.find(part) != std::string::npos) return line;
  }
  return "";
}

}  // namespace krw
