// The real player on the headless backend under the launcher, with the content server
// executable: its relaunch alarms are kept in the launcher's file and a restart ends the process
// for the launcher to start again, as on a screen; a kill right after that restart, before the
// new run has set an alarm, is relaunched by the launcher's own relaunch.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "ContentServerProcess.h"
#include "PlayerProcess.h"
#include "ProgramRun.h"
#include "ScreenContent.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "platform/linux/AlarmFile.h"
#include "platform/linux/LauncherProtocol.h"
#include "platform/linux/LinuxFiles.h"

namespace krw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(HeadlessLauncher, ARestartEndsTheProcessForTheLauncherAndItsAlarmsAreKept) {
  TempDir folder;
  ASSERT_TRUE(writePictureContent(folder / "content", {{"magenta", 0xC800C8}}));
  ContentServerProcess server(folder / "content", {"--auto-pair", "--keep", folder / "received"});
  ASSERT_GT(server.port(), 0);
  const std::string storage = folder / "storage";
  const std::string launcher = (fs::path(playerBinary()).parent_path() / "kerrowan-launcher").string();
  PlayerProcess run({"--player", playerBinary(), "--relaunch-seconds", "3", "--", "--storage", storage, "--server",
                     "127.0.0.1:" + std::to_string(server.port()), "--backend", "headless"},
                    folder / "player.log", launcher);
  const std::string logFile = folder / "player.log";
  const auto log = [&] { return readTextFile(logFile).value_or(""); };
  const std::string device = deviceOf(server.waitForLine("paired at once", 60000));
  ASSERT_FALSE(device.empty()) << run.logTail();
  const AlarmFile alarms(alarmsFilePath(storage));
  const auto hasAlarm1 = [&] {
    const auto list = alarms.load();
    return std::any_of(list.begin(), list.end(), [](const AlarmRequest& a) { return a.id == 1; });
  };
  ASSERT_TRUE(waitUntil(hasAlarm1, 60s)) << run.logTail();

  // The wipe ends in a restart: alarms cancelled, the process ends, the launcher starts it again.
  ASSERT_TRUE(server.send("cmd " + device + " clearcache"));
  ASSERT_NE(server.waitForLine("queued clearcache", 5000), "");
  const auto restarted = [&] { return count(log(), "reason restart)") == 1; };
  ASSERT_TRUE(waitUntil(restarted, 60s)) << run.logTail();
  EXPECT_NE(log().find("kerrowan-launcher: the player asked for a restart"), std::string::npos);
  EXPECT_TRUE(alarms.load().empty()) << "the restart cancelled them, and the new run has set none yet";

  // Killed before the new run has an alarm: the launcher's own relaunch brings it back.
  const auto child = run.childPid();
  ASSERT_TRUE(child) << run.logTail();
  ASSERT_EQ(::kill(*child, SIGKILL), 0);
  const auto relaunched = [&] { return count(log(), "reason alarm)") == 1; };
  ASSERT_TRUE(waitUntil(relaunched, 20s)) << run.logTail();
  ASSERT_TRUE(waitUntil(hasAlarm1, 90s)) << "the new run keeps its alarms again\n" << run.logTail();
  EXPECT_TRUE(run.stop()) << run.logTail();
}

}  // namespace
}  // namespace krw
