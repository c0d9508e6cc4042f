/*
 * Runs a program to its end with its output caught in two temporary files, and finds the
 * executables that tests run. Files take the output without a reader, so the parent can simply
 * poll for the end and read them afterwards.
 */
#include "ProgramRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "TempDir.h"

namespace krw {

namespace {
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string envOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return value && *value ? value : fallback;
}
}  // namespace

ProgramRun runProgram(const std::vector<std::string>& argv, double limitSeconds) {
  // Both output files lie in this directory, so it must live until they have been read below.
  TempDir dir;
  const std::string outPath = dir / "out", errPath = dir / "err";
  std::vector<std::string> args = argv;
  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    ::execvp(raw[0], raw.data());
    ::_exit(127);
  }
  ProgramRun run;
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
  bool ended = false;
  // waitpid comes first, so the child is asked at least once even with a limit of 0.
  while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ended) status = stopChild(pid);
  // A signal or the time limit leaves exitStatus at -1; a program that could not be executed gives
  // 127.
  if (ended && WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  run.out = readAll(outPath);
  run.err = readAll(errPath);
  return run;
}

std::string playerBinary() { return envOr("KRW_PLAYER_BIN", "kerrowan"); }
std::string contentServerBinary() { return envOr("KRW_SERVER_BIN", "kerrowan-content-server"); }
std::string demoToolBinary() {
  const std::string server = envOr("KRW_SERVER_BIN", "");
  if (server.empty()) return "kerrowan-demo-tool";
  // A server at /b/kerrowan-content-server gives /b/kerrowan-demo-tool.
  return (std::filesystem::path(server).parent_path() / "kerrowan-demo-tool").string();
}

}  // namespace krw
