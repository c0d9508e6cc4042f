// Videos and GIFs played by pages of the entertainment package in the web view: the page
// addresses, the hand-over to the page, the end poll and the hooks of the GIF kind.
#include <gtest/gtest.h>

#include <algorithm>

#include "GifWriter.h"
#include "WebPagesRig.h"
#include "engine/Engine.h"
#include "players/Players.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::dataOf;
using test::gifItem;
using test::kGifPage;
using test::kVideoPage;
using test::mediaItem;
using test::PagesRig;
using test::PictureShow;
using test::videoItem;

TEST(VideoPages, TheAddressCarriesTheSlotTheTransitionsAndTheItemsOwnSound) {
  struct Case {
    const char* name;
    const char* audio;
    int deviceAudio;
    bool amazon;
    const char* expected;  // behind the page's path
  } cases[] = {
      {"item with sound", "1", Global_audioHabilitado_status_HABILITADO, false, "?index=1&transicoes=1&audio=1"},
      {"device sound off", "1", Global_audioHabilitado_status_DESABILITADO, false, "?index=1&transicoes=1&audio=1"},
      {"muted item, sound always on", "0", Global_audioHabilitado_status_SEMPREATIVO, false,
       "?index=1&transicoes=1&audio=0"},
      {"Amazon device", "1", Global_audioHabilitado_status_HABILITADO, true, "?index=1&transicoes=1&audio=1"},
  };
  for (const auto& c : cases) {
    PagesRig rig;
    rig.app().players.Global_audioHabilitado_status = c.deviceAudio;
    rig.app().shell.Global_isAmazon = c.amazon;
    const std::string page =
        c.amazon ? rig.page("cache/entretenimentos/videoinwebview/video_amazon.html") : rig.videoPage;
    rig.start(PictureShow::item("a") + videoItem("v", 30, std::string("<audio>") + c.audio + "</audio>"));
    ASSERT_TRUE(rig.runUntilOnScreen("v")) << c.name;
    EXPECT_EQ(rig.loadsOf(page + c.expected), 1) << c.name << testing::PrintToString(rig.loadAddresses());
  }
}

// When the page is loaded, by the item before; and how long a page that never says "stop"
// stands: its end call at 1.5 times the slot length, then the next item at the poll's first tick.
TEST(VideoPages, PreloadAfterAPictureOrAtPlayAndTheFallbackEnd) {
  struct Case {
    const char* name;
    std::string items;
    const char* before;  // the item on screen before the video
    int slot;
    bool preloaded;
    double stands;
  } cases[] = {
      {"first item", videoItem("v", 10) + PictureShow::item("a"), "", 0, true, 10 * 1.5 + 1},
      {"after a picture", PictureShow::item("a") + videoItem("v", 30), "a", 1, true, 31 * 1.5 + 1},
      {"after a GIF page", PictureShow::item("a") + gifItem("g", 8) + videoItem("v", 8), "g", 2, false, 9 * 1.5 + 1},
  };
  for (const auto& c : cases) {
    PagesRig rig;
    rig.start(c.items);
    if (*c.before) {
      ASSERT_TRUE(rig.runUntilOnScreen(c.before)) << c.name;
    }
    const std::string address = rig.videoPage + "?index=" + std::to_string(c.slot) + "&transicoes=1&audio=1";
    ASSERT_TRUE(rig.show.world.runUntil([&] { return rig.slot(c.slot).tipo == "video"; }, 60)) << c.name;
    EXPECT_EQ(rig.loadsOf(address), c.preloaded ? 1 : 0) << c.name << ": before play";
    ASSERT_TRUE(rig.runUntilOnScreen("v")) << c.name;
    EXPECT_EQ(rig.loadsOf(address), 1) << c.name << testing::PrintToString(rig.loadAddresses());
    const auto next = rig.show.nextChange(120);
    EXPECT_NE(next.first, "v") << c.name;
    EXPECT_NEAR(next.second, c.stands, 0.2) << c.name;
  }
}

// The end poll: the next item starts once it has loaded; without one the item repeats after six
// misses, and after the page said "stop" the walker is asked again every second instead.
TEST(MediaPages, TheEndPollHandsOverOrRepeats) {
  struct Case {
    const char* name;
    const char* type;
    bool pageSaysStop;
    double repeatAt;        // seconds after play when the item repeats; 0: it does not
    double handOverBefore;  // seconds after play by which the picture follows; 0: it does not
  } cases[] = {
      {"silent video page", "video", false, 21 * 1.5 + 6, 0},
      {"silent GIF page", "gif", false, 21 * 1.5 + 6, 0},
      {"video page that says stop", "video", true, 0, 3 + 3},
      {"GIF page that says stop", "gif", true, 0, 4.25 + 3},
  };
  for (const auto& c : cases) {
    PagesRig rig;
    const bool video = std::string(c.type) == "video";
    if (c.pageSaysStop)
      rig.pageStopsAfterInit(video ? kVideoPage : kGifPage, video ? "videoinwebview" : "gifinwebview", 3);
    rig.start(PictureShow::item("a") + mediaItem(c.type, "m", 20) + PictureShow::item("b"));
    ASSERT_TRUE(rig.runUntilOnScreen("m")) << c.name;
    const double t0 = rig.show.world.now();
    // The walker is never asked for the next item by the almost-over call.
    killAndClear(rig.slot(1).timeToOut_itemRodando_delayedCall);
    const std::string update = "update(" + dataOf("m") + ");";
    if (c.repeatAt > 0) {
      EXPECT_NEAR(rig.secondsUntilEvaluated(update, 60), c.repeatAt, 0.1) << c.name;
      EXPECT_EQ(rig.show.onScreen(), "m") << c.name;
      EXPECT_EQ(rig.show.plays("m"), 2) << c.name << ": a repeat is a play";
    } else {
      ASSERT_TRUE(rig.show.world.runUntil([&] { return rig.show.onScreen() == "b"; }, 30)) << c.name;
      EXPECT_LT(rig.show.world.now() - t0, c.handOverBefore) << c.name;
      EXPECT_EQ(rig.evaluatedCount(update), 0) << c.name;
    }
  }
}

TEST(VideoPages, AVideoAloneRepeatsInTheSamePage) {
  PagesRig rig;
  rig.pageStopsAfterInit(kVideoPage, "videoinwebview", 4);
  rig.start(videoItem("v", 10));
  ASSERT_TRUE(rig.runUntilOnScreen("v"));
  EXPECT_GT(rig.secondsUntilEvaluated("update(" + dataOf("v") + ");", 30), 0);
  EXPECT_EQ(rig.loadsOf(rig.videoPage), 1) << "no reload for a repeat";
  rig.show.world.runFor(1.5);
  EXPECT_EQ(rig.show.plays("v"), 2);
}

// A page loaded at play gets the item's data at each "pronto", whatever was sent before, and
// once from the watcher while no page has spoken in the run; a silent page gets it from the
// watcher; a preloaded page gets it once, a ready GIF page when the view shows.
TEST(MediaPages, ThePageGetsItsDataOnReadyAndFromTheWatcher) {
  struct Case {
    const char* name;
    std::string items;
    const char* page;
    const char* kind;
    std::vector<std::pair<double, std::string>> says;
    const char* item;
    double initAfter;  // seconds after play
    int inits;
  } cases[] = {
      {"video page at play, ready twice",
       PictureShow::item("a") + gifItem("g", 8) + videoItem("v", 20),
       kVideoPage,
       "videoinwebview",
       {{0.5, "pronto"}, {0.9, "pronto"}},
       "v",
       0.5,
       3},
      {"silent video page at play",
       PictureShow::item("a") + gifItem("g", 8) + videoItem("v", 20),
       kVideoPage,
       "videoinwebview",
       {},
       "v",
       5,
       1},
      {"preloaded ready video page",
       PictureShow::item("a") + videoItem("v", 20),
       kVideoPage,
       "videoinwebview",
       {{0.2, "pronto"}},
       "v",
       0,
       1},
      {"silent preloaded video page",
       PictureShow::item("a") + videoItem("v", 20),
       kVideoPage,
       "videoinwebview",
       {},
       "v",
       3,
       1},
      {"GIF page at play, ready twice",
       PictureShow::item("a") + videoItem("v", 8) + gifItem("g", 20),
       kGifPage,
       "gifinwebview",
       {{0.5, "pronto"}, {0.9, "pronto"}},
       "g",
       0.25 + 0.5,
       3},
      {"preloaded ready GIF page: when the view shows",
       PictureShow::item("a") + gifItem("g", 20),
       kGifPage,
       "gifinwebview",
       {{0.2, "pronto"}},
       "g",
       1.25,
       1},
  };
  for (const auto& c : cases) {
    PagesRig rig;
    rig.pageSays(c.page, c.kind, c.says);
    rig.start(c.items);
    ASSERT_TRUE(rig.runUntilOnScreen(c.item)) << c.name;
    const std::string init = "init(" + dataOf(c.item) + ");";
    EXPECT_NEAR(rig.secondsUntilEvaluated(init, 20), c.initAfter, 0.1) << c.name;
    rig.show.world.runFor(6);
    EXPECT_EQ(rig.evaluatedCount(init), c.inits) << c.name;
  }
}

// A page missing from the package is never loaded: the item gives way after 2 s without proof of
// play and an error is reported.
TEST(MediaPages, AMissingPageIsNotLoadedAndTheItemSendsNoProof) {
  struct Case {
    const char* name;
    std::string items;
    const char* item;
    const char* page;
  } cases[] = {
      {"preloaded video", PictureShow::item("a") + videoItem("v", 30), "v", kVideoPage},
      {"video at play", PictureShow::item("a") + gifItem("g", 8) + videoItem("v", 30), "v", kVideoPage},
  };
  for (const auto& c : cases) {
    PagesRig rig;
    const std::string missing = (rig.root() / c.page).string();
    std::filesystem::remove(missing);
    rig.start(c.items);
    ASSERT_TRUE(rig.runUntilOnScreen(c.item)) << c.name;
    const auto next = rig.show.nextChange(30);
    EXPECT_EQ(next.first, "a") << c.name;
    EXPECT_LT(next.second, 4) << c.name;
    EXPECT_EQ(rig.loadsOf(missing), 0) << c.name;
    EXPECT_EQ(rig.show.plays(c.item), 0) << c.name;
  }
}

// Without the package's GIF page a GIF is shown by the application's own GIF player, decided when
// its record is made: it stands its length less half a second and reports its showing once.
TEST(GifPages, WithoutTheGifPageTheApplicationsOwnPlayerShowsTheGif) {
  PagesRig rig;
  std::filesystem::remove(rig.gifPage);
  rig.show.cache(
      "g", test::makeGif(8, 8, {{std::vector<uint32_t>(64, 0xFF0000), 10}, {std::vector<uint32_t>(64, 0xFF), 10}}));
  rig.start(PictureShow::item("a") + gifItem("g", 10) + PictureShow::item("b"));
  ASSERT_TRUE(rig.runUntilOnScreen("g")) << "the GIF never came on screen";
  const ItemSlot& slot = rig.slot(rig.app().engine.getCurrentPlayingItem());
  EXPECT_EQ(slot.tipo, "gif");
  EXPECT_FALSE(slot.gifinwebview);
  const auto next = rig.show.nextChange(30);
  EXPECT_EQ(next.first, "b");
  EXPECT_NEAR(next.second, 9.5, 0.2);
  EXPECT_EQ(rig.show.plays("g"), 1);
  EXPECT_EQ(rig.loadsOf(rig.gifPage), 0);
  EXPECT_FALSE(rig.view().visible());
}

// A GIF page is sized and turned by its query; a GIF is kept upright on a forced-vertical portrait
// screen only when it is portrait itself, its size compared as numbers.
TEST(GifPages, TheAddressAndTheRotateRule) {
  struct Case {
    const char* name;
    bool first;
    const char* width;
    const char* height;
    bool forcedVerticalPortraitScreen;
    const char* expected;
  } cases[] = {
      {"first item", true, "100", "100", false,
       "h.html?windows=0&amazon=0&index=0&transicoes=1&length=10&lang=pt_BR&w=1920&h=1080&rotate=default"},
      {"after a picture", false, "100", "100", false,
       "h.html?windows=0&amazon=0&index=1&transicoes=1&length=10&lang=pt_BR&w=1920&h=1080&rotate=default"},
      {"portrait GIF", false, "720", "1280", true,
       "v.html?windows=0&amazon=0&index=1&transicoes=1&length=10&lang=pt_BR&w=1080&h=1920&rotate="},
      {"landscape GIF", false, "1280", "720", true,
       "v.html?windows=0&amazon=0&index=1&transicoes=1&length=10&lang=pt_BR&w=1080&h=1920&rotate=rotated_right"},
      {"1080 by 720 is landscape", false, "1080", "720", true,
       "v.html?windows=0&amazon=0&index=1&transicoes=1&length=10&lang=pt_BR&w=1080&h=1920&rotate=rotated_right"},
      {"a width that is no number", false, "wide", "1280", true,
       "v.html?windows=0&amazon=0&index=1&transicoes=1&length=10&lang=pt_BR&w=1080&h=1920&rotate=rotated_right"},
      {"no size", false, "", "", true,
       "v.html?windows=0&amazon=0&index=1&transicoes=1&length=10&lang=pt_BR&w=1080&h=1920&rotate=rotated_right"},
  };
  for (const auto& c : cases) {
    PagesRig rig;
    if (c.forcedVerticalPortraitScreen) {
      auto& upkeep = rig.app().upkeep;
      upkeep.Global_FullScreen_width = 1080, upkeep.Global_FullScreen_height = 1920;
      upkeep.Global_TVVerticalForcible = true;
      upkeep.Global_orientation = "rotated_right";
      rig.page("cache/entretenimentos/gifinwebview/v.html");
    }
    const std::string gif =
        gifItem("g", 10, std::string("<width>") + c.width + "</width><height>" + c.height + "</height>");
    rig.start(c.first ? gif : PictureShow::item("a") + gif);
    ASSERT_TRUE(rig.runUntilOnScreen("g")) << c.name;
    EXPECT_EQ(rig.loadsOf((rig.root() / "cache/entretenimentos/gifinwebview" / c.expected).string()), 1)
        << c.name << testing::PrintToString(rig.loadAddresses());
  }
}

// A GIF loaded at play takes its slot length (item length + 1) into its query, and with 11 s its
// almost-over call comes at 5.5 s and unlocks the walker.
TEST(GifPages, AGifLoadedAtPlayHasTheSlotLength) {
  PagesRig rig;
  rig.start(PictureShow::item("a") + videoItem("v", 8) + gifItem("g", 10) + PictureShow::item("b"));
  ASSERT_TRUE(rig.runUntilOnScreen("g"));
  rig.show.world.runFor(0.5);
  EXPECT_EQ(rig.loadsOf(rig.gifPage + "?windows=0&amazon=0&index=2&transicoes=1&length=11&"), 1)
      << testing::PrintToString(rig.loadAddresses());
  EXPECT_DOUBLE_EQ(rig.slot(2).timeToOut_itemRodando, 5.5);
  rig.show.world.runFor(4.9);
  EXPECT_TRUE(rig.slot(3).tipo.empty()) << "the walker is still locked";
  EXPECT_TRUE(rig.show.world.runUntil([&] { return rig.slot(3).tipo == "imagem"; }, 3));
}

// Two GIFs in a row share one page: the second names its slot and sends its data to the page on
// screen; nothing is loaded, no watcher sends init and no "exit();" goes to the page. The page's
// "stop" for the new slot ends the second GIF.
TEST(GifPages, TwoGifsInARowShareOnePage) {
  PagesRig rig;
  rig.view().scriptPage(kGifPage, [](const ScriptedLoadedPage& p) {
    ScriptedPageBehaviour b{
        .messages = {{0.3, {std::string("gifinwebview"), std::string("pronto"), p.number("index")}}}};
    b.onScript = [](const std::string& script) {
      if (script != "updateGlobalArgIndex(2);") return std::vector<ScriptedPageMessage>{};
      return std::vector<ScriptedPageMessage>{{3, {std::string("gifinwebview"), std::string("stop"), 2.0}}};
    };
    return b;
  });
  rig.start(PictureShow::item("a") + gifItem("g", 8) + gifItem("g2", 30) + PictureShow::item("b"));
  ASSERT_TRUE(rig.runUntilOnScreen("g2", 90));
  const double t0 = rig.show.world.now();
  const int loadsBefore = static_cast<int>(rig.view().loads().size());
  EXPECT_FALSE(isLive(rig.web().pageReadyWatch())) << "no watcher for a reused page";
  rig.show.world.runFor(2);
  EXPECT_EQ(rig.evaluatedCount("updateGlobalArgIndex(2);"), 1);
  EXPECT_EQ(rig.evaluatedCount("update(" + dataOf("g2") + ");"), 1);
  EXPECT_EQ(static_cast<int>(rig.view().loads().size()), loadsBefore) << "nothing loaded for the second GIF";
  EXPECT_EQ(rig.evaluatedCount("exit();"), 0);
  EXPECT_EQ(rig.slot(1).disposed, 0) << "the first GIF is disposed after the transition";
  ASSERT_TRUE(rig.runUntilOnScreen("b", 30));
  EXPECT_LT(rig.show.world.now() - t0, 6.5) << "the shared page's stop for the second slot ends it";
  EXPECT_EQ(rig.evaluatedCount("init(" + dataOf("g2") + ");"), 0) << "a reused page gets no init";
}

// The repeat and dispose hooks of the GIF page kind, on a slot filled by hand.
TEST(GifPages, RepeatAndDisposeHooks) {
  struct Case {
    const char* name;
    const char* jsobj;
    bool live;
    const char* update;  // the script sent, "" for none
    int plays;
  } cases[] = {
      {"live slot", R"({"n":1})", true, R"(update({"n":1});)", 1},
      {"data that is no object", "[1]", true, "", 1},
      {"disposed slot", R"({"n":1})", false, "", 0},
  };
  for (const auto& c : cases) {
    PagesRig rig;
    rig.web().carregar_local_webview(rig.gifPage, true);
    ItemSlot& s = rig.slot(2);
    s.tipo = "gif";
    s.gifinwebview = true;
    s.hash = "h-g";
    s.info = "play of g";
    s.jsobj = c.jsobj;
    s.disposed = c.live ? -1 : 0;
    s.timeToOut_itemRodando_delayedCall = rig.app().platform.timers.delayedCall(3, [] {});
    s.timeToOut_itemRodando_delayedCall->complete();
    s.timeToOut_itemRodando_called = true;
    rig.app().engine._item_repetir(2);
    std::vector<std::string> updates;
    for (const auto& script : rig.view().evaluated())
      if (script.starts_with("update(")) updates.push_back(script);
    EXPECT_EQ(updates, *c.update ? std::vector<std::string>{c.update} : std::vector<std::string>{}) << c.name;
    EXPECT_EQ(rig.show.plays("g"), c.plays) << c.name;
    EXPECT_EQ(rig.slot(2).timeToOut_itemRodando_called, !c.live) << c.name << ": the timers restart for a live slot";
  }
  // Disposed twice: the second call leaves a record written meanwhile at the same position.
  PagesRig rig;
  ItemSlot& s = rig.slot(2);
  s.tipo = "gif", s.gifinwebview = true, s.disposed = -1, s.carregado = true, s.indexItemXMLToPlay = 3;
  auto& records = rig.app().engine.Global_XMLToPlay;
  records[3].type = "gif";
  rig.app().engine._dispose_item(2);
  EXPECT_TRUE(records[3].empty());
  EXPECT_FALSE(rig.slot(2).carregado);
  records[3].type = "imagem";
  rig.app().engine._dispose_item(2);
  EXPECT_EQ(records[3].type, "imagem");
}

}  // namespace
}  // namespace krw
