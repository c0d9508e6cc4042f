// The README's first command as a new user meets it: the demo script with no --seconds and no
// display, so on a virtual screen of its own, keeps playing until it is stopped as Ctrl-C stops
// it, and by then the server has printed a proof of play of every kind of item in the demo's
// content, its web page named by the server's own address.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRun.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "app/PackageFolder.h"
#include "launcher/ExecArguments.h"

extern char** environ;

namespace krw {
namespace {

namespace fs = std::filesystem;

// The sanitized player on a busy machine: the content is drawn, the screen pairs, then six items
// of 8 s each.
constexpr auto kPlayDeadline = std::chrono::seconds(200);
constexpr auto kStopLimit = std::chrono::seconds(30);

// The proofs of play of the demo's items: pictures, an animated GIF, a remote web page, a page of
// the entertainment package and a video.
const char* const kProofs[] = {"demo: Picture 1",          "demo: Animation", "demo: Web page",
                               "demo: Entertainment page", "demo: Video",     "demo: Picture 2"};

std::vector<std::string> environmentWithout(const std::set<std::string>& names) {
  std::vector<std::string> kept;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    if (!names.count(entry.substr(0, entry.find('=')))) kept.push_back(entry);
  }
  return kept;
}

// The demo script in a process group of its own, as a terminal runs its foreground job, in a
// folder of the test with the start-on-boot entry kept there too. Whatever is left of the group
// is killed with the run.
class DemoRun {
 public:
  DemoRun(const fs::path& dir, const fs::path& bin) : log_(dir / "demo.out") {
    std::vector<std::string> args{"bash", (configuredPackageFolder() / "tools" / "demo" / "demo.sh").string(),
                                  bin.string()};
    std::vector<std::string> env =
        environmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "KRW_DEMO_SECONDS", "XDG_CONFIG_HOME"});
    env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
    const auto argv = execPointers(args), envp = execPointers(env);
    // Everything the child needs is made before the fork: it only changes folder and files.
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
      ::execvpe(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::setpgid(pid_, pid_);  // also here, so that the group exists whichever of the two runs first
  }
  ~DemoRun() {
    ::kill(-pid_, SIGKILL);
    if (status_ < 0) ::waitpid(pid_, nullptr, 0);
  }
  DemoRun(const DemoRun&) = delete;
  DemoRun& operator=(const DemoRun&) = delete;

  bool running() {
    if (status_ < 0 && ::waitpid(pid_, &status_, WNOHANG) != pid_) status_ = -1;
    return status_ < 0;
  }
  // Ctrl-C: SIGINT to every process of the group. True when the script has ended within the limit.
  bool interrupt() {
    ::kill(-pid_, SIGINT);
    return waitUntil([this] { return !running(); }, kStopLimit);
  }
  // No process of the demo is left: its screen, server, launcher and player all ended with it.
  bool allGone() const { return ::kill(-pid_, 0) != 0 && errno == ESRCH; }
  int status() const { return status_; }

  std::string output() const {
    std::ifstream in(log_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // The line of a proof of play that the server printed with this text.
  bool printedPlay(const std::string& text) const {
    std::istringstream lines(output());
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("play-log ", 0) == 0 && line.find(": " + text) != std::string::npos) return true;
    return false;
  }
  bool printedEveryPlay() const {
    for (const char* proof : kProofs)
      if (!printedPlay(proof)) return false;
    return true;
  }

 private:
  fs::path log_;
  pid_t pid_ = -1;
  int status_ = -1;
};

TEST(DemoScript, PlaysEveryKindOfItemUntilCtrlC) {
  const fs::path bin = fs::path(contentServerBinary()).parent_path();
  if (bin.empty()) GTEST_SKIP() << "KRW_SERVER_BIN names no build folder";
  TempDir folder;
  // What a content server started by hand on the demo's content kept there by default.
  folder.write("demo/content/received/DEVICE/playlog.jsonl", "{}\n");
  DemoRun demo(folder.fsPath(), bin);

  const bool played = waitUntil([&] { return demo.printedEveryPlay() || !demo.running(); }, kPlayDeadline);
  ASSERT_TRUE(played && demo.running()) << "the demo ended by itself or missed an item; it printed:\n" << demo.output();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_TRUE(demo.running()) << demo.output();

  ASSERT_TRUE(demo.interrupt()) << "Ctrl-C did not stop the demo:\n" << demo.output();
  // The player under its launcher and the log follower end a moment after the script itself.
  EXPECT_TRUE(waitUntil([&] { return demo.allGone(); }, kStopLimit)) << "a process of the demo outlived it";
  EXPECT_NE(demo.output().find("demo: stopped"), std::string::npos) << demo.output();
  EXPECT_TRUE(fs::exists(folder.fsPath() / "demo" / "screens" / "screen-0001.png"))
      << "the virtual screen was captured";
  EXPECT_TRUE(fs::exists(folder.fsPath() / "demo" / "content" / "received" / "DEVICE" / "playlog.jsonl"))
      << "the content was drawn afresh around what a server kept in it";

  // What the operator reads of the player: no error in a normal start and play, and no word of
  // the sound systems a machine without sound output lacks.
  std::ifstream log(folder.fsPath() / "demo" / "player.log");
  for (std::string line; std::getline(log, line);) {
    EXPECT_EQ(line.find(" > ERROR: "), std::string::npos) << line;
    EXPECT_NE(line.rfind("ALSA lib ", 0), 0u) << line;
    EXPECT_NE(line.rfind("AL lib: ", 0), 0u) << line;
  }
}

}  // namespace
}  // namespace krw
