// The screensaver working modes of a running player: when a user counts as arrived or gone, and
// what the player does then (mode 2 ends and comes back by alarm, mode 3 holds its item and shows
// the interactive address).
#include <gtest/gtest.h>

#include <optional>

#include "PictureShow.h"
#include "ScopedTimeZone.h"
#include "WebRig.h"
#include "engine/Engine.h"
#include "platform/scripted/ScriptedWebView.h"
#include "players/Players.h"
#include "shell/SettingConstants.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "web/Web.h"

namespace krw::test {
namespace {

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr const char* kInteractive = "https://kiosk.test/menu";
// Inside the working hours for the first minute of the run only (the sim starts at midnight).
constexpr const char* kFirstMinuteOnly = "<workinghours>periodo_hora::00:00/00:01/-</workinghours>";

struct ScreensaverRig {
  explicit ScreensaverRig(const std::string& config = "") {
    show.cachePicture("a", kRed);
    show.cachePicture("b", kBlue);
    show.app->quit = [this] { exits.push_back(show.world.now()); };
    show.start(PictureShow::item("a") + PictureShow::item("b"), config);
    EXPECT_TRUE(show.world.runUntil([&] { return show.onScreen() == "a"; }, 30));
  }
  void setMode(int mode, std::optional<double> seconds, const std::string& url) {
    show.app->shell.Global_appWorkingMode_status = mode;
    engine().ScreenSaverTime = seconds;
    engine().Global_appWorkingMode_SCREENSAVER_INTERACTIVE_url = url;
  }
  // Just after the engine tick that counted the timeline's t-th second.
  void runToTimeline(double t) {
    EXPECT_TRUE(show.world.runUntil([&] { return engine().Global_TimePlayingTimeline >= t; }, t + 30, 0.01));
  }
  // An input to the window that happened that many seconds ago.
  void touch(double secondsAgo = 0) {
    const auto now = show.world.platform().clock.monoUs();
    show.world.platform().stage.noteUserInput(now - static_cast<int64_t>(secondsAgo * 1e6));
  }
  bool interactiveLoaded() {
    for (const auto& load : view().loads())
      if (load.address == kInteractive) return true;
    return false;
  }
  std::string lastLoad() { return view().loads().empty() ? "" : view().loads().back().address; }
  bool itemShown() {
    const auto& layers = show.app->shell.Global_Containers;
    const std::string& id =
        engine().Global_arrayChildrens[static_cast<size_t>(engine().getCurrentPlayingItem())].id_container;
    const auto layer = layers.find(id);
    return layer != layers.end() && layer->second->visible() && layer->second->alpha() == 1;
  }
  Engine& engine() { return show.app->engine; }
  ScriptedWebView& view() { return show.world.backend->webView; }

  ScopedTimeZone zone{"UTC"};
  PictureShow show;
  std::vector<double> exits;
};

TEST(Screensaver, ArrivalsByModeTimeAndAddress) {
  struct Case {
    const char* name;
    int mode;
    std::optional<double> seconds;  // S
    double touchAt;                 // T, the timeline's seconds
    double noticedLate;             // how long before the tick the input happened, beyond the tick's own second
    const char* url;
    bool outsideHours;
    bool wantPresent, wantExit, wantHeld, wantInteractive;
  };
  const Case cases[] = {
      {"normal mode", 0, 30, 10, 0, kInteractive, false, false, false, false, false},
      {"kiosk", 1, 30, 10, 0, kInteractive, false, false, false, false, false},
      {"mode 2, a touch 10 s in", 2, 30, 10, 0, "", false, true, true, false, false},
      {"mode 2, noticed 3 s late within the first S seconds", 2, 30, 10, 3, "", false, false, false, false, false},
      {"mode 2, noticed 3 s late after S", 2, 30, 40, 3, "", false, true, true, false, false},
      {"mode 2, no screensaver time", 2, std::nullopt, 10, 0, "", false, false, false, false, false},
      {"mode 2, screensaver time 0", 2, 0, 10, 0, "", false, false, false, false, false},
      {"mode 3, a touch at 100 s", 3, 60, 100, 0, kInteractive, false, true, false, true, true},
      {"mode 3, noticed late", 3, 60, 100, 3, kInteractive, false, true, false, true, true},
      {"mode 3, no address, at once", 3, 60, 100, 0, "", false, true, false, true, false},
      {"mode 3, no address, noticed late", 3, 60, 100, 3, "", false, true, false, false, false},
      {"mode 3, outside the working hours", 3, 60, 100, 0, kInteractive, true, true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScreensaverRig r(c.outsideHours ? kFirstMinuteOnly : "");
    r.setMode(c.mode, c.seconds, c.url);
    r.runToTimeline(c.touchAt);
    ASSERT_EQ(r.engine().Global_workinghoursStateBefore, !c.outsideHours);
    const bool heldBefore = r.engine().Global_TimelinePausada;
    r.touch(c.noticedLate);
    r.show.world.runFor(1.01);  // the next tick
    EXPECT_EQ(r.engine().Global_userPresent, c.wantPresent);
    EXPECT_EQ(r.show.app->shell.Global_appIraFechar, c.wantExit) << "the closing flag is raised at once";
    if (!c.outsideHours) {
      EXPECT_EQ(r.engine().Global_TimelinePausada, c.wantHeld);
    } else {
      EXPECT_EQ(r.engine().Global_TimelinePausada, heldBefore) << "the hours' own hold stays";
    }
    if (c.wantHeld) {
      EXPECT_FALSE(r.itemShown()) << "the item on screen is hidden";
      EXPECT_TRUE(r.view().visible()) << "the web view shows";
    }
    EXPECT_EQ(r.interactiveLoaded(), c.wantInteractive);
    EXPECT_NE(r.show.app->web.Global_webviewMainStage.url_saved["main"], kInteractive) << "never the saved address";
    r.show.world.runFor(0.6);
    EXPECT_EQ(r.exits.size(), c.wantExit ? 1u : 0u);
    if (c.wantExit) {
      const auto& alarms = r.show.world.backend->device.app().alarms();
      ASSERT_EQ(alarms.size(), 1u) << "every other relaunch alarm is cancelled";
      ASSERT_EQ(alarms.count(5), 1u);
      const double due = static_cast<double>(alarms.at(5).wallMs - r.show.world.platform().clock.wallMs()) / 1000;
      EXPECT_NEAR(due, *c.seconds - 0.6, 1.1) << "the launch comes back S seconds after the arrival";
    }
  }
}

// The interactive address is a remote page: a file of the machine is never loaded in its place.
TEST(Screensaver, AnInteractiveAddressThatIsNoRemotePageIsNotLoaded) {
  ScreensaverRig r;
  r.setMode(3, 60, "file:///etc/os-release");
  r.runToTimeline(100);
  r.touch();
  r.show.world.runFor(1.01);
  EXPECT_TRUE(r.engine().Global_userPresent);
  for (const auto& load : r.view().loads()) EXPECT_EQ(load.address.find("file:"), std::string::npos) << load.address;
}

// A user arrives at 100 s and stays for a while; 60 s after the last input the item comes back.
TEST(Screensaver, InteractiveModeHoldsTheItemWhileTheUserStaysAndPutsItBack) {
  ScreensaverRig r;
  r.setMode(3, 60, kInteractive);
  r.runToTimeline(100);
  r.touch();
  r.show.world.runFor(30);
  r.touch();  // still there
  r.show.world.runFor(58);
  EXPECT_EQ(r.show.onScreen(), "a") << "held for as long as the user is present";
  EXPECT_TRUE(r.engine().Global_userPresent);
  EXPECT_TRUE(r.view().visible());

  r.show.world.runFor(3);
  EXPECT_FALSE(r.engine().Global_userPresent);
  EXPECT_FALSE(r.engine().Global_TimelinePausada);
  EXPECT_TRUE(r.itemShown());
  EXPECT_FALSE(r.view().visible()) << "a picture needs no web view";
  EXPECT_EQ(r.lastLoad(), r.show.app->store.files.arquivoNativePath("empty.html").value_or("?"));
  EXPECT_EQ(r.show.app->web.Global_webviewMainStage.url_saved["main"], r.lastLoad());
  EXPECT_EQ(r.show.nextChange(15).first, "b") << "the item runs on to its end";
}

TEST(Screensaver, InteractiveModeOutsideTheWorkingHoursOnlyHidesTheWebViewAtTheDeparture) {
  ScreensaverRig r(kFirstMinuteOnly);
  r.setMode(3, 60, kInteractive);
  r.runToTimeline(100);
  r.touch();
  r.show.world.runFor(1.01);
  ASSERT_TRUE(r.engine().Global_userPresent);
  r.view().setVisible(true);
  const size_t loads = r.view().loads().size();
  r.show.world.runFor(61);
  EXPECT_FALSE(r.engine().Global_userPresent);
  EXPECT_FALSE(r.view().visible());
  EXPECT_EQ(r.view().loads().size(), loads) << "nothing loaded";
  EXPECT_TRUE(r.engine().Global_TimelinePausada) << "the hours' hold stays";
}

// The departure by the kind of the slot on screen: a local page is loaded again with its data
// object to be sent anew, a remote one goes back to its own address.
TEST(Screensaver, InteractiveDepartureReloadsThePageOfTheSlotOnScreen) {
  struct Case {
    const char* name;
    const char* tipo;
    bool gifinwebview;
    std::string want;  // the address loaded, below the storage root for a local page
  };
  const Case cases[] = {
      {"entertainment page", "entretenimentowebview", false,
       "cache/entretenimentos/promo/h.html?windows=0&amazon=0&index=2&transicoes=1&length=20&lang=pt_BR&w=1920&h=1080"
       "&rotate=default"},
      {"GIF in the web view", "gif", true, "cache/gif.html?file=x.gif"},
      {"web page", "webview", false, "https://item.test/page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WebRig rig;
    rig.page("cache/entretenimentos/promo/h.html");
    rig.page("cache/gif.html");
    Engine& e = rig.app().engine;
    rig.web().carregar_webview("https://item.test/page");
    rig.app().players.Global_usarTransicao = true;
    for (auto& slot : e.Global_arrayChildrens) slot.playing = 0;
    ItemSlot& s = e.Global_arrayChildrens[2];
    s = {};
    s.tipo = c.tipo;
    s.gifinwebview = c.gifinwebview;
    s.cat = "promo";
    s.length = 20;
    s.carregado = true;
    s.playing = 1;
    s.id_container = "3";
    s.jsobj_init_called = true;
    s.pageAddress = (rig.root() / "cache/gif.html?file=x.gif").string();  // the page it loaded
    rig.app().shell.Global_appWorkingMode_status = Global_appWorkingMode_status_SCREENSAVER_INTERACTIVE;
    e.ScreenSaverTime = 60;
    e.Global_workinghoursStateBefore = true;
    e.Global_userPresent = true;

    e.screensaverPresenceSwitch();
    EXPECT_FALSE(e.Global_userPresent);
    ASSERT_FALSE(rig.view().loads().empty());
    const std::string& loaded = rig.view().loads().back().address;
    const std::string want = c.want.starts_with("https:") ? c.want : (rig.root() / c.want).string();
    EXPECT_EQ(loaded, want);
    if (c.want.starts_with("https:")) continue;
    EXPECT_TRUE(s.carregar_no_play);
    EXPECT_FALSE(s.jsobj_init_called) << "the page gets its data object again";
    EXPECT_TRUE(rig.view().visible());
  }
}

}  // namespace
}  // namespace krw::test
