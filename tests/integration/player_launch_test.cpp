// The executables as an operator starts them: options, help, exit statuses and what reaches
// standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PlayerProcess.h"
#include "ProgramRun.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "app/PackageFolder.h"
#include "platform/fs/StorageLock.h"
#include "platform/linux/LinuxFiles.h"

namespace krw {
namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PlayerLaunch, HelpNamesEveryOptionWithItsDefaultAndEndsWithStatusZero) {
  const ProgramRun help = runProgram({playerBinary(), "--help"});
  EXPECT_EQ(help.exitStatus, 0);
  for (const char* part : {"--storage DIR", "--server HOST:PORT", "--backend", "--language", "--device-profile",
                           "--telemetry-code", "--trace", "~/.local/share/kerrowan", "built-in hosts", "Exit status"}) {
    EXPECT_TRUE(has(help.out, part)) << part << "\n" << help.out;
  }
  EXPECT_EQ(help.err, "");

  for (const auto& tool : {contentServerBinary(), demoToolBinary()}) {
    const ProgramRun toolHelp = runProgram({tool, "--help"});
    EXPECT_EQ(toolHelp.exitStatus, 0) << tool << ": asking for help is no error";
    EXPECT_TRUE(has(toolHelp.out, "usage:")) << tool;
    EXPECT_EQ(runProgram({tool, "--bogus"}).exitStatus, 2) << tool;
  }
}

TEST(PlayerLaunch, BadOptionsEndWithStatusTwoAndSayWhy) {
  const std::vector<std::string> bad[] = {{"--bogus"}, {"--trace", "loud"}, {"--trace"}, {"--backend", "x11"}};
  for (const auto& args : bad) {
    std::vector<std::string> argv = {playerBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramRun run = runProgram(argv);
    EXPECT_EQ(run.exitStatus, 2) << args[0];
    EXPECT_TRUE(has(run.err, "kerrowan: ")) << run.err;
  }
}

// A storage folder that cannot be used ends the player at once with a message, instead of a
// player waiting on its first boot text for ever.
TEST(PlayerLaunch, AnUnusableStorageFolderIsAnErrorAtOnce) {
  TempDir dir;
  dir.write("a-file", "x");
  std::filesystem::create_directories(dir.fsPath() / "read-only");
  std::filesystem::permissions(dir.fsPath() / "read-only",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  std::vector<std::string> unusable = {dir / "a-file", dir / "a-file/below", "/proc/kerrowan-storage"};
  if (::geteuid() != 0) unusable.push_back(dir / "read-only");  // root writes anywhere
  for (const std::string& storage : unusable) {
    SCOPED_TRACE(storage);
    const ProgramRun run = runProgram({playerBinary(), "--backend", "headless", "--storage", storage}, 20);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(has(run.err, "storage folder cannot be used")) << run.err;
  }
}

// One player per storage folder: a second one ends at once with status 1, says which folder and
// which process has it, and leaves the folder as it found it, even the first one's partial files.
TEST(PlayerLaunch, ASecondPlayerOnAFolderInUseEndsAtOnceAndTouchesNothing) {
  TempDir dir;
  const std::string storage = dir / "s";
  PlayerProcess first({"--backend", "headless", "--storage", storage, "--server", "127.0.0.1:1"}, dir / "first.log");
  std::string holder;
  ASSERT_TRUE(waitUntil(
      [&] {
        holder = readTextFile(storage + "/" + StorageLock::kFileName).value_or("");
        // past its own start, which clears leftovers too
        return holder.ends_with("\n") && std::filesystem::exists(storage + "/private/.nomedia") && first.running();
      },
      std::chrono::seconds(20)))
      << first.logTail();
  holder.pop_back();
  // Wherever the first one keeps its root: the second would clear such leftovers at its start.
  const std::vector<std::string> partials = {"s/private/cache/img/a.jpg.krw-part",
                                             "s/shared/AndroiAppKerrowan/cache/img/a.jpg.krw-part"};
  for (const auto& partial : partials) dir.write(partial, "downloading");

  const ProgramRun second = runProgram({playerBinary(), "--backend", "headless", "--storage", storage}, 20);
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_TRUE(has(second.err, storage + " is in use by another player (pid " + holder + ")")) << second.err;
  for (const auto& partial : partials) EXPECT_TRUE(std::filesystem::exists(dir / partial)) << partial;
  EXPECT_TRUE(first.running()) << first.logTail();
  EXPECT_EQ(readTextFile(storage + "/" + StorageLock::kFileName), holder + "\n");
}

// Errors always reach standard error; --trace lets the other levels through as well.
TEST(PlayerLaunch, ErrorsReachStandardErrorAndTraceAddsTheRest) {
  for (const char* level : {"", "info"}) {
    SCOPED_TRACE(level);
    TempDir dir;
    // Nothing listens on port 1: every request of the run fails.
    std::vector<std::string> argv = {playerBinary(), "--backend", "headless",   "--storage",
                                     dir / "s",      "--server",  "127.0.0.1:1"};
    if (*level) argv.insert(argv.end(), {"--trace", level});
    const ProgramRun run = runProgram(argv, 8);
    EXPECT_TRUE(has(run.err, " > ERROR: ")) << run.err.substr(0, 2000);
    EXPECT_EQ(has(run.err, " > INFO: "), *level != '\0') << run.err.substr(0, 2000);
  }
}

// cmake --install puts the executables in bin/ and the package files in share/kerrowan/, where
// the installed player finds them without the source tree.
TEST(PlayerLaunch, AnInstalledPlayerFindsItsPackageBelowItsPrefix) {
  TempDir prefix;
  const std::string build = std::filesystem::path(playerBinary()).parent_path().string();
  const ProgramRun install = runProgram({"cmake", "--install", build, "--prefix", prefix.path()}, 120);
  ASSERT_EQ(install.exitStatus, 0) << install.err;
  for (const char* file : {"bin/kerrowan", "bin/kerrowan-launcher", "bin/kerrowan-content-server",
                           "share/kerrowan/assets/app/logo-mini.png"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix / file)) << file;
  }
  EXPECT_EQ(packageFolderFor(prefix / "bin/kerrowan", ""), prefix / "share/kerrowan");
}

}  // namespace
}  // namespace krw
