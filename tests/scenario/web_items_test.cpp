/*
 * Plays whole playlists of pictures, web pages, web videos and entertainment pages in simulated
 * time against a scripted web view. A test scripts how a page answers, starts the playlist, waits
 * until an item is on screen and then measures how long it stands. The page's messages travel back
 * to the player with the slot index taken from the page's address, and the player answers with
 * scripts evaluated in the page. Scripts and files have to be in place before the start, because a
 * page may be preloaded while the item before it is still showing. The checks rest on the recorded
 * loads, the evaluated scripts and the count of plays reported.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "WebPagesRig.h"
#include "shell/Shell.h"

namespace krw {
namespace {

using test::entItem;
using test::PictureShow;
using test::webItem;
using test::WebRig;

// The player with its web view active and online, pictures cached.
struct ItemsRig : WebRig {
  // The view is activated before a playlist starts, so the items find it ready and no test has to
  // allow for its set-up.
  ItemsRig() {
    show.cachePicture("a", 0xFFFF0000);
    web().ativar_webview();
  }
  void start(const std::string& items) { show.start(items); }
  // The items on screen one after another, with how long each stood, for that many changes.
  std::vector<std::pair<std::string, double>> changes(int count) {
    std::vector<std::pair<std::string, double>> out;
    // A pair holds the item that has just come on and the time the item before it stood. With a,
    // news, video the first pair is "news" with the 9.5 s of the picture, so a duration has to be
    // read against the previous name. A change is awaited for at most 120 s.
    for (int i = 0; i < count; ++i) out.push_back(show.nextChange(120));
    return out;
  }
  // The whole address has to match, query included, so one parameter more or less makes this
  // false.
  bool loaded(const std::string& address) {
    const auto all = loadAddresses();
    return std::find(all.begin(), all.end(), address) != all.end();
  }
  // Counts exact matches, so the caller has to give the script with its arguments and its closing
  // semicolon.
  int evaluatedCount(const std::string& script) {
    const auto& e = view().evaluated();
    return static_cast<int>(std::count(e.begin(), e.end(), script));
  }
  std::vector<std::string> plays() {
    std::vector<std::string> out;
    for (const auto& m : show.playLog())
      if (m.starts_with("play of ")) out.push_back(m);
    return out;
  }
};


// The video follows another web page, so it is loaded at play with autoplay=1 instead of being
// preloaded as it is after a picture.
TEST(WebPageItems, APageAndAWebVideoPlayBetweenPictures) {
  ItemsRig rig;
  // The video page says it is ready after a second and, once started, plays for 6 s.
  rig.view().scriptPage("pages.test/video", [](const ScriptedLoadedPage& page) {
    // The index is read back from the address the player built and sent with the messages, which
    // ties them to the right slot.
    const double index = page.number("index");
    // The last number of the "play" message, 25.0, is the duration the page reports. It replaces
    // the 30 s of the item, which is why the video is expected to give way after about 25 s.
    return ScriptedPageBehaviour{.messages = {{1, {std::string("webvideo"), std::string("pronto"), index}},
                                              {2, {std::string("webvideo"), std::string("play"), index, 25.0}}}};
  });
  rig.start(PictureShow::item("a") + webItem("news", "http://pages.test/news", 12) +
            webItem("video", "http://pages.test/video?id=7", 30, "<webvideo>1</webvideo><cc>a&amp;b</cc>"));
  ASSERT_TRUE(rig.show.world.runUntil([&] { return rig.show.onScreen() == "a"; }, 30));
  const auto seen = rig.changes(3);
  ASSERT_EQ(seen[0].first, "news");
  EXPECT_NEAR(seen[0].second, 9.5, 0.3);
  ASSERT_EQ(seen[1].first, "video");
  EXPECT_NEAR(seen[1].second, 12.5, 0.3) << "a plain page stands its slot length (12 + 1) less half a second";
  EXPECT_EQ(seen[2].first, "a");
  EXPECT_NEAR(seen[2].second, 25, 0.3) << "the page's own duration ends the web video";
  EXPECT_TRUE(rig.loaded("http://pages.test/news")) << "a plain page after a picture is loaded at play, unchanged";
  const int videoSlot = 2;
  // The item's address already has a query, so the player's parameters are joined with "&". The cc
  // text "a&amp;b" is read from the XML as "a&b" and then encoded as "a%26b"; left plain, its "&"
  // would start a new parameter.
  EXPECT_TRUE(rig.loaded("http://pages.test/video?id=7&autoplay=1&windows=0&amazon=0&index=" +
                         std::to_string(videoSlot) + "&livestream=0&audio=1&cc=a%26b&rotate="))
      << testing::PrintToString(rig.loadAddresses());
  EXPECT_FALSE(rig.view().visible()) << "a picture after a web item hides the view";
}

TEST(WebPageItems, AWebVideoAfterAPictureIsPreloadedAndStartedWhenReady) {
  ItemsRig rig;
  rig.view().scriptPage("pages.test/video", [](const ScriptedLoadedPage& page) {
    // The page says it is ready half a second after its load, while the picture is still on
    // screen, so the start has to be held back until the item plays.
    return ScriptedPageBehaviour{
        .messages = {{0.5, {std::string("webvideo"), std::string("pronto"), page.number("index")}}}};
  });
  rig.start(PictureShow::item("a") + webItem("video", "http://pages.test/video", 12, "<webvideo>1</webvideo>"));
  ASSERT_TRUE(rig.show.world.runUntil([&] { return rig.show.onScreen() == "video"; }, 60));
  // A preload carries no autoplay=1, which would set the video going behind the picture. This
  // item's address has no query of its own, so the parameters begin with "?".
  EXPECT_TRUE(rig.loaded("http://pages.test/video?windows=0&amazon=0&index=1&livestream=0&audio=1&cc=&rotate="));
  rig.show.world.runFor(0.1);
  // The first argument is the slot index. Exactly one call is expected, since a second would start
  // the video again.
  EXPECT_EQ(rig.evaluatedCount("playTheVideo(1,false);"), 1);
}

TEST(WebPageItems, AWebVideoThatSaysStopEndsAtOnceAndOneThatFailsSendsNoProof) {
  for (const char* event : {"stop", "error"}) {
    ItemsRig rig;
    rig.show.app->shell.Global_alreadyCalled["_init_"] = true;
    // Preloaded after the picture, the page is ready at once and, once started, plays and then stops or fails.
    rig.view().scriptPage("pages.test/x/video", [event](const ScriptedLoadedPage& page) {
      const double index = page.number("index");
      ScriptedPageBehaviour b{.messages = {{0.2, {std::string("webvideo"), std::string("pronto"), index}}}};
      // The page stays silent until it is started and ignores other scripts. It then reports a
      // duration of 100 s, so an early end can come from the later "stop" or "error" alone.
      b.onScript = [event, index](const std::string& script) {
        if (!script.starts_with("playTheVideo(")) return std::vector<ScriptedPageMessage>{};
        return std::vector<ScriptedPageMessage>{{0.2, {std::string("webvideo"), std::string("play"), index, 100.0}},
                                                {3, {std::string("webvideo"), std::string(event), index}}};
      };
      return b;
    });
    rig.start(PictureShow::item("a") + webItem("video", "http://pages.test/x/video", 100, "<webvideo>1</webvideo>"));
    ASSERT_TRUE(rig.show.world.runUntil([&] { return rig.show.onScreen() == "video"; }, 60)) << event;
    const auto next = rig.show.nextChange(120);
    EXPECT_EQ(next.first, "a") << event;
    // The event follows 3 s after the start, which leaves a wide margin below 10 s.
    EXPECT_LT(next.second, 10) << event << ": ends long before its 101 s";
  }
}

TEST(WebPageItems, APageThatFailsToLoadIsPassedOver) {
  ItemsRig rig;
  rig.web().Global_webview_carregou_conteudo_pelomenos_uma_vez = true;
  rig.view().scriptPage("pages.test/down", [](const ScriptedLoadedPage&) {
    // The load fails after 0.3 s, while the picture before it is still showing, so the failure is
    // already known when the item's turn comes.
    return ScriptedPageBehaviour{.failures = {{0.3, -106, "net::ERR_INTERNET_DISCONNECTED"}}};
  });
  rig.start(PictureShow::item("a") + webItem("down", "http://pages.test/down", 60));
  ASSERT_TRUE(rig.show.world.runUntil([&] { return rig.show.onScreen() == "down"; }, 60));
  const auto next = rig.show.nextChange(60);
  EXPECT_EQ(next.first, "a");
  // The time is that of the failed item, whose own length is 60 s.
  EXPECT_LT(next.second, 5);
  EXPECT_EQ(rig.show.plays("down"), 0) << "no proof of play for a page never shown";
}

// A web item names a remote page: any other address (a file of the machine above all) is a load
// failure, never loaded, passed over without proof of play, also when it repeats alone.
TEST(WebPageItems, AnAddressThatIsNoRemotePageIsNeverLoaded) {
  // The length of 60 s makes a refused page that held the screen plain to see against the limit of
  // 3 s below.
  const std::string file = webItem("file", "file:///etc/os-release", 60);
  const struct {
    const char* name;
    std::string items;
  } cases[] = {
      {"first item", file + PictureShow::item("a")},
      {"after a picture", PictureShow::item("a") + file},
      {"web video after a picture",
       PictureShow::item("a") + webItem("file", "FILE:///root/config.xml", 60, "<webvideo>1</webvideo>")},
      {"alone", file},
  };
  for (const auto& c : cases) {
    ItemsRig rig;
    rig.start(c.items);
    ASSERT_TRUE(rig.show.world.runUntil([&] { return rig.show.onScreen() == "file"; }, 60)) << c.name;
    // Alone in the playlist the item is followed by itself, so there is no change to another name
    // to wait for.
    if (c.items != file) {
      const auto next = rig.show.nextChange(60);
      EXPECT_EQ(next.first, "a") << c.name;
      EXPECT_LT(next.second, 3) << c.name << ": a refused page held the screen";
    }
    // Half a minute more lets the playlist come round again, so a load or a play on a later round
    // would show too.
    rig.show.world.runFor(30);
    EXPECT_EQ(rig.show.plays("file"), 0) << c.name;
    for (const auto& address : rig.loadAddresses())
      EXPECT_FALSE(address.starts_with("file:") || address.starts_with("FILE:")) << c.name << ": " << address;
  }
}

// Long pages and live streams report that they are still on screen every 300 s.
TEST(WebPageItems, PingLogs) {
  // A plain page's count stays below the number of 300 s steps that fit: 700 s has room for two
  // and gives 1, and 500 s has room for one and gives none. The live stream of 1000 s gets all
  // three, at 300, 600 and 900 s.
  struct Case {
    const char* name;
    int length;
    const char* extra;
    int pings;
  } cases[] = {
      {"700 s page", 700, "", 1},
      {"1200 s page", 1200, "", 3},
      {"500 s page", 500, "", 0},
      {"live stream", 1000, "<webvideo>1</webvideo><webvideolivestream>1</webvideolivestream>", 3},
  };
  for (const auto& c : cases) {
    ItemsRig rig;
    rig.start(PictureShow::item("a") + webItem("long", "http://pages.test/long", c.length, c.extra));
    ASSERT_TRUE(rig.show.world.runUntil([&] { return rig.show.onScreen() == "long"; }, 60)) << c.name;
    // The handle is taken while the item is on screen, so its count can still be read should the
    // slot's field change later. An item without pings may have none, which counts as 0.
    const Delay pings = rig.app().engine.Global_arrayChildrens[1].delayedCall_ping_info;
    // A slot lasts its length plus one second, so this stops before the next item takes over.
    rig.show.world.runFor(c.length - 1);
    EXPECT_EQ(pings ? pings->timesFired() : 0, c.pings) << c.name;
  }
}

// A preloaded web video that does not say it is ready is loaded again once, 20.5 s into the wait,
// and given up 10 s later; the wait ends when the next item starts.
TEST(WebPageItems, TheReadyWaitReloadsOnceAndStopsWithTheNextItem) {
  // With a reload at 20.5 s the page answers a second later and is started once. The 12 s item has
  // gone before 20.5 s, so neither a reload nor a start may follow.
  struct Case {
    const char* name;
    int length;
    bool readyAfterReload;
    int reloads, starts;
  } cases[] = {
      {"never ready", 100, false, 1, 0},
      {"ready after the reload", 100, true, 1, 1},
      {"the next item comes first", 12, false, 0, 0},
  };
  for (const auto& c : cases) {
    ItemsRig rig;
    // Shared with the page script, which is called once for a load and has to remember how many
    // came before.
    auto loadsSeen = std::make_shared<int>(0);
    rig.view().scriptPage("pages.test/video", [loadsSeen, c](const ScriptedLoadedPage& page) {
      // The count is raised first in the condition, so it goes up for the silent cases as well.
      // The first load, the preload, never answers.
      if (++*loadsSeen < 2 || !c.readyAfterReload) return ScriptedPageBehaviour{};
      return ScriptedPageBehaviour{
          .messages = {{1, {std::string("webvideo"), std::string("pronto"), page.number("index")}}}};
    });
    rig.start(PictureShow::item("a") + webItem("video", "http://pages.test/video", c.length, "<webvideo>1</webvideo>"));
    ASSERT_TRUE(rig.show.world.runUntil([&] { return rig.show.onScreen() == "video"; }, 60)) << c.name;
    // The preload has no autoplay=1 in its address, so counting that parameter counts the reloads
    // alone.
    const auto reloads = [&] {
      int n = 0;
      for (const auto& address : rig.loadAddresses()) n += address.find("autoplay=1") != std::string::npos;
      return n;
    };
    rig.show.world.runFor(20);
    EXPECT_EQ(reloads(), 0) << c.name << ": no reload before 20.5 s";
    // This brings the total to 60 s, well past the 30.5 s at which the wait is given up, yet still
    // inside the 101 s slot of the long items, so no second round adds loads.
    rig.show.world.runFor(40);
    EXPECT_EQ(reloads(), c.reloads) << c.name;
    int starts = 0;
    for (const auto& script : rig.view().evaluated()) starts += script.starts_with("playTheVideo(");
    EXPECT_EQ(starts, c.starts) << c.name;
  }
}

TEST(EntertainmentItems, APackagePageGetsItsDataOnceWhenReady) {
  ItemsRig rig;
  // The file has to exist, since a local page is looked up before it is loaded.
  const std::string page = rig.page("cache/entretenimentos/quiz/h.html");
  rig.view().scriptPage("entretenimentos/quiz/h.html", [](const ScriptedLoadedPage& p) {
    return ScriptedPageBehaviour{
        .messages = {{0.5, {std::string("entretenimento"), std::string("pronto"), p.number("index")}},
                     {0.7, {std::string("entretenimento"), std::string("pronto"), p.number("index")}}}};
  });
  rig.start(PictureShow::item("a") + entItem("quiz", "quiz", 20, R"({"q":1})"));
  ASSERT_TRUE(rig.show.world.runUntil([&] { return rig.show.onScreen() == "quiz"; }, 60));
  EXPECT_TRUE(
      rig.loaded(page + "?windows=0&amazon=0&index=1&transicoes=1&length=20&lang=pt_BR&w=1920&h=1080&rotate=default"))
      << testing::PrintToString(rig.loadAddresses());
  rig.show.world.runFor(4);
  // The item's JSON goes into the call unchanged, as the argument of init.
  EXPECT_EQ(rig.evaluatedCount(R"(init({"q":1});)"), 1);
  const auto next = rig.show.nextChange(60);
  EXPECT_EQ(next.first, "a");
}

// A category is one folder name below the package; a page that is not there is never loaded.
TEST(EntertainmentItems, AnUnsafeCategoryOrAMissingPageEndsTheItemWithoutProofOfPlay) {
  for (const char* cat : {"../../x", "none"}) {
    ItemsRig rig;
    // Seen from cache/entretenimentos, "../../x" leads to this very file. It exists, so the first
    // case can fail only because the category is refused.
    rig.page("x/h.html");
    rig.start(PictureShow::item("a") + entItem("quiz", cat, 30, R"({"q":1})"));
    ASSERT_TRUE(rig.show.world.runUntil([&] { return rig.show.onScreen() == "quiz"; }, 60)) << cat;
    const auto next = rig.show.nextChange(60);
    EXPECT_EQ(next.first, "a") << cat;
    EXPECT_LE(next.second, 2.5) << cat;
    for (const auto& load : rig.view().loads())
      EXPECT_EQ(load.kind, ScriptedWebView::Load::Kind::Html) << cat << ": " << load.address;
    EXPECT_EQ(rig.show.plays("quiz"), 0) << cat;
  }
}

// A page that is missing and loaded at play after "exit();" to the page before is looked up first:
// the item sends no proof of play and gives way within seconds.
TEST(EntertainmentItems, AMissingPageLoadedAtPlayAfterAnotherPageSendsNoProof) {
  ItemsRig rig;
  rig.page("cache/entretenimentos/quiz/h.html");
  // The quiz page occupies the view until its item ends, so the page of "gone" cannot be preloaded
  // and is looked up at play.
  rig.start(PictureShow::item("a") + entItem("quiz", "quiz", 8, R"({"q":1})") +
            entItem("gone", "none", 30, R"({"q":2})"));
  ASSERT_TRUE(rig.show.world.runUntil([&] { return rig.show.onScreen() == "gone"; }, 60));
  const auto next = rig.show.nextChange(60);
  EXPECT_EQ(next.first, "a");
  EXPECT_LE(next.second, 2.5) << "the missing page held the screen";
  // A proof sent late, just after the change, would still be caught here.
  rig.show.world.runFor(1);
  EXPECT_EQ(rig.show.plays("gone"), 0) << "proof of play for a page never shown";
}

// The watcher's forced init can reach the page before, still on screen while the slot's own page
// is slow to come: it does not count, and the slot's page gets its data when it says it is ready.
TEST(EntertainmentItems, AnInitThatReachedThePageBeforeDoesNotCount) {
  ItemsRig rig;
  rig.page("cache/entretenimentos/one/h.html");
  rig.page("cache/entretenimentos/two/h.html");
  // Holds the scripts that arrive in the second page itself, while the view's own list also holds
  // those that went to the page before.
  auto reached = std::make_shared<std::vector<std::string>>();
  rig.view().scriptPage("entretenimentos/two/h.html", [reached](const ScriptedLoadedPage& p) {
    ScriptedPageBehaviour b{
        .messages = {{0.5, {std::string("entretenimento"), std::string("pronto"), p.number("index")}}}};
    // For 4 s the first page stays in the view although the second has been asked for, so a script
    // evaluated in that time lands in the wrong page.
    b.commitAfterSeconds = 4;
    b.onScript = [reached](const std::string& script) {
      reached->push_back(script);
      return std::vector<ScriptedPageMessage>{};
    };
    return b;
  });
  rig.start(PictureShow::item("a") + entItem("one", "one", 8, R"({"q":1})") + entItem("two", "two", 30, R"({"q":2})"));
  ASSERT_TRUE(rig.show.world.runUntil([&] { return rig.show.onScreen() == "two"; }, 60));
  const std::string init = R"(init({"q":2});)";
  ASSERT_TRUE(rig.show.world.runUntil([&] { return rig.evaluatedCount(init) >= 1; }, 10)) << "no forced init";
  // The 8 s cover the rest of the slow load and the "pronto" that follows it, after which the data
  // has to be sent again.
  rig.show.world.runFor(8);
  // One arrival means that the forced init was not taken as delivered, and that the page was not
  // given its data twice.
  EXPECT_EQ(std::count(reached->begin(), reached->end(), init), 1) << "the slot's own page never got its data";
}

}  // namespace
}  // namespace krw
