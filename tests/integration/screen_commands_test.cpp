// The player and the content server as executables on a private X screen, driven by remote
// commands typed on the server's terminal: a screenshot that shows the picture on screen, and a
// reload of the playlist that brings a main-playlist poll at once, with the real free space.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ContentServerProcess.h"
#include "PlayerProcess.h"
#include "ScreenContent.h"
#include "TempDir.h"
#include "TestDisplay.h"

namespace krw {
namespace {

constexpr uint32_t kMagenta = 0xC800C8;

TEST(ScreenCommands, AScreenshotShowsThePictureAndAReloadPollsAtOnce) {
  std::string why;
  if (!ensureTestDisplay(&why)) GTEST_SKIP() << why;
  TempDir folder;
  ASSERT_TRUE(writePictureContent(folder / "content", {{"magenta", kMagenta}}));
  ContentServerProcess server(folder / "content", {"--auto-pair", "--keep", folder / "received"});
  ASSERT_GT(server.port(), 0);
  const auto freeBefore = static_cast<long long>(std::filesystem::space(folder.fsPath()).available);
  PlayerProcess player(
      {"--storage", folder / "storage", "--server", "127.0.0.1:" + std::to_string(server.port()), "--backend", "gtk"},
      folder / "player.log");
  const std::string paired = server.waitForLine("paired at once", 60000);
  const std::string device = deviceOf(paired);
  ASSERT_FALSE(device.empty()) << player.logTail();
  ASSERT_NE(server.waitForLine(playText("magenta"), 90000), "") << player.logTail();

  ASSERT_TRUE(server.send("cmd " + device + " screenshot"));
  const std::string shot = server.waitForLine("screenshot " + device + ": ", 60000);
  ASSERT_NE(shot, "") << player.logTail();
  const auto centre = centreColour(shot.substr(shot.find(": ") + 2));
  ASSERT_TRUE(centre) << shot;
  EXPECT_TRUE(nearColour(*centre, kMagenta)) << std::hex << *centre;

  const size_t pollsBefore = receivedAt(server.port(), "xml").size();
  const size_t commandPollsBefore = receivedAt(server.port(), "getonlinecommand2").size();
  ASSERT_TRUE(server.send("cmd " + device + " updatexml"));
  ASSERT_NE(server.waitForLine("queued updatexml", 5000), "");
  // The command goes with the next command poll (within 15 s); the main-playlist poll follows at once.
  ASSERT_TRUE(waitForMore(server.port(), "getonlinecommand2", commandPollsBefore, std::chrono::seconds(20)));
  const auto reload = waitForMore(server.port(), "xml", pollsBefore, std::chrono::seconds(10));
  ASSERT_TRUE(reload) << "no main-playlist poll came after the reload";
  EXPECT_LT(*reload, std::chrono::seconds(5));
  const auto polls = receivedAt(server.port(), "xml");
  const long long reported = std::atoll(polls.back().value("os_espaco_livre", "").c_str());
  // The machine is shared: the volume's free space moves while the test runs, so the figure is
  // taken as real when it lies within what the volume showed before the player started and now.
  const auto freeNow = static_cast<long long>(std::filesystem::space(folder.fsPath()).available);
  constexpr long long kMargin = 512LL * 1024 * 1024;
  EXPECT_GT(reported, 0);
  EXPECT_GT(reported, std::min(freeBefore, freeNow) - kMargin) << "the free space of the storage volume";
  EXPECT_LT(reported, std::max(freeBefore, freeNow) + kMargin) << "the free space of the storage volume";
  EXPECT_TRUE(player.stop()) << player.logTail();
}

}  // namespace
}  // namespace krw
