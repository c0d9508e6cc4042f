#pragma once
#include <string>
#include <vector>

namespace krw {

// One run of an executable to its end: its exit status (-1 when it was killed or had to be
// stopped after the time limit) and what it printed.
struct ProgramRun {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

// Runs argv[0] (looked up on PATH) with the rest as arguments; after limitSeconds it is stopped.
ProgramRun runProgram(const std::vector<std::string>& argv, double limitSeconds = 10);

// The executables of this build: the player, the content server and the demo tool.
std::string playerBinary();
std::string contentServerBinary();
std::string demoToolBinary();

}  // namespace krw
