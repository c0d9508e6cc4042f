// The real player on a private X screen, driven as a user would drive it through the X server:
// ESCAPE and iconifying the window end the run, each keeping or dropping the relaunch alarms as
// it should; in the screensaver mode a pointer movement is noticed as a user arriving, the run
// ends, and the launcher brings the player back when its alarm falls due.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ContentServerProcess.h"
#include "PlayerProcess.h"
#include "TempDir.h"
#include "TestDisplay.h"
#include "WaitUntil.h"
#include "demo/SampleContent.h"
#include "platform/linux/AlarmFile.h"
#include "platform/linux/LauncherProtocol.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "PlayerWindow.h"

namespace krw {
namespace {

using namespace std::chrono_literals;

class ScreenInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!ensureTestDisplay(&why)) GTEST_SKIP() << why;
    x = XOpenDisplay(nullptr);
    ASSERT_TRUE(x) << "no connection to the X server";
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x, &event, &error, &major, &minor)) GTEST_SKIP() << "the X server has no XTEST";
  }
  void TearDown() override {
    if (x) XCloseDisplay(x);
  }

  // One picture shown for an hour, the relaunch alarms on and these settings in the playlist's
  // config; the content and the player's storage go below a folder of their own.
  void writeContent(const std::string& name, const std::vector<std::pair<std::string, std::string>>& settings) {
    base = folder / name;
    std::string error;
    ASSERT_TRUE(demo::writeSampleContent(base + "/content", demo::SampleForm::Still, &error)) << error;
    pugi::xml_document doc;
    const std::string file = base + "/content/playlist.xml";
    ASSERT_TRUE(doc.load_file(file.c_str()));
    pugi::xml_node config = doc.document_element().child("config");
    config.append_child("automonitor").text().set("1");
    for (const auto& [name, value] : settings) config.append_child(name.c_str()).text().set(value.c_str());
    ASSERT_TRUE(doc.save_file(file.c_str()));
  }
  std::vector<std::string> playerArgs(int port) {
    return {"--storage", base + "/storage", "--server", "127.0.0.1:" + std::to_string(port), "--backend", "gtk"};
  }
  // The relaunch alarms the player left for the launcher, by id.
  std::vector<int> alarms() {
    std::vector<int> ids;
    for (const auto& a : AlarmFile(alarmsFilePath(base + "/storage")).load()) ids.push_back(a.id);
    return ids;
  }
  // Until the picture is on screen and the player has set its relaunch alarms.
  bool playing(ContentServerProcess& server) {
    return !server.waitForLine("#startingplay", 90000).empty() && waitUntil([&] { return !alarms().empty(); }, 30s) &&
           waitUntil([&] { return playerWindow(x) != 0; }, 10s);
  }
  void pointerTo(int px, int py) {
    XTestFakeMotionEvent(x, -1, px, py, CurrentTime);
    XFlush(x);
  }

  TempDir folder;
  std::string base;
  Display* x = nullptr;
};

TEST_F(ScreenInputTest, EscapeAndIconifyingTheWindowEndTheRun) {
  struct Case {
    const char* name;
    std::function<void(Display*, Window)> act;
    bool alarmsKept;
  };
  const Case cases[] = {
      {"ESCAPE",
       [](Display* d, Window w) {
         XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);  // keys go where the pointer is
         XTestFakeMotionEvent(d, -1, 640, 360, CurrentTime);
         const KeyCode escape = XKeysymToKeycode(d, XK_Escape);
         XTestFakeKeyEvent(d, escape, True, CurrentTime);
         XTestFakeKeyEvent(d, escape, False, CurrentTime);
       },
       false},
      {"iconify", [](Display* d, Window w) { XUnmapWindow(d, w); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeContent(c.name, {});
    ContentServerProcess server(base + "/content", {"--auto-pair"});
    ASSERT_GT(server.port(), 0);
    PlayerProcess player(playerArgs(server.port()), base + "/player.log");
    ASSERT_TRUE(playing(server)) << player.logTail();
    const auto before = alarms();
    c.act(x, playerWindow(x));
    XFlush(x);
    EXPECT_TRUE(waitUntil([&] { return !player.running(); }, 10s)) << "the run goes on\n" << player.logTail();
    EXPECT_TRUE(player.stop()) << "not ended by itself with status 0: " << player.status() << "\n" << player.logTail();
    EXPECT_EQ(alarms(), c.alarmsKept ? before : std::vector<int>{}) << player.logTail();
  }
}

// With a screensaver time of 6 s the launcher's alarm brings the player back 6 s after it left.
TEST_F(ScreenInputTest, APointerMovementInTheScreensaverModeEndsTheRunUntilTheScreensaverAlarm) {
  writeContent("screensaver", {{"appworkingmode", "2"}, {"screensaver", "6"}});
  ContentServerProcess server(base + "/content", {"--auto-pair"});
  ASSERT_GT(server.port(), 0);
  PlayerProcess launcher(PlayerProcess::UnderLauncher{}, playerArgs(server.port()), base + "/launcher.log");
  ASSERT_TRUE(playing(server)) << launcher.logTail();
  std::this_thread::sleep_for(7s);  // past the screensaver time: nobody is there
  ASSERT_NE(playerWindow(x), 0u) << "the player stepped aside with nobody there\n" << launcher.logTail();

  pointerTo(100, 100);
  pointerTo(300, 200);
  ASSERT_TRUE(waitUntil([&] { return playerWindow(x) == 0; }, 10s)) << "the movement was not noticed\n"
                                                                    << launcher.logTail();
  const auto left = std::chrono::steady_clock::now();
  EXPECT_EQ(alarms(), std::vector<int>{5}) << "only the screensaver's alarm is left";
  ASSERT_FALSE(server.waitForLine("startingplay", 60000).empty()) << "not launched again\n" << launcher.logTail();
  EXPECT_GE(std::chrono::steady_clock::now() - left, 4s) << "launched again before the alarm fell due";
  EXPECT_TRUE(launcher.stop()) << launcher.logTail();
}

}  // namespace
}  // namespace krw
