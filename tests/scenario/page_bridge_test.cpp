/*
 * Drives the handling of messages and load failures from web pages through a playing slot, and
 * checks when that slot's timers fire. BridgeRig puts one item into slot 1, loads its page and
 * arms three timers that record their firing time instead of advancing the playlist. A test then
 * posts page messages or calls the web layer directly, moves the simulated clock on and reads the
 * recorded times, the slot's marks and the scripts evaluated in the view. The item must be set up
 * before anything is posted, because the setup resets the slot. The cases build their own rigs, so
 * times and script counts start fresh.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "WebRig.h"
#include "engine/Engine.h"
#include "playlist/Playlist.h"

namespace krw {
namespace {

using test::WebRig;
// Serves as both the loaded address and the address reported as failing, so a load failure matches
// the slot's page exactly. Its index=1 agrees with the slot the rig uses.
constexpr const char* kVideoPage = "http://s.test/video?windows=0&index=1";

// One playing slot with its end, almost-over and proof-of-play timers, the page it loaded in the
// view, and what fired.
struct BridgeRig : WebRig {
  // Seconds from the arming of the timers to the firing, or -1 while a timer has not fired. Zero
  // is a real result: a timer completed before the clock moves records 0, so the tests compare
  // with < 0 and >= 0.
  struct Fired {
    double end = -1, almostOver = -1, proof = -1;
  } fired;

  // The index is fixed at 1 and has to agree with the 1.0 that say() posts and with the index=1 in
  // the page addresses.
  ItemSlot& slot() { return app().engine.Global_arrayChildrens[1]; }

  // kind: "webvideo", "videoinwebview", "gifinwebview", "entretenimento"; the page is loaded as its kind would.
  void playing(const std::string& kind, double length = 60) {
    ItemSlot& s = slot();
    // Wipes whatever an earlier call left, so changes a test makes to the slot have to come after
    // playing().
    s = {};
    s.disposed = -1;
    s.carregado = true;
    s.playing = 1;
    s.length = length;
    // The slot type differs from the message kind: "webvideo" is stored as "webview" plus the
    // webvideo mark, and a name that matches none of the first three becomes an entertainment
    // slot.
    s.tipo = kind == "webvideo"         ? "webview"
             : kind == "videoinwebview" ? "video"
             : kind == "gifinwebview"   ? "gif"
                                        : "entretenimentowebview";
    s.webvideo = kind == "webvideo";
    s.videoinwebview = kind == "videoinwebview";
    s.gifinwebview = kind == "gifinwebview";
    s.jsobj = R"({"n":1})";
    // The slot and the playlist get the same identifier, so a ping counts as coming from the
    // current playlist until a test changes the playlist's side.
    s.UIDList = app().playlist.Global_XMLPrincipal_UIDList = "L";
    if (kind == "webvideo") {
      s.url_to_load = s.pageAddress = kVideoPage;
      web().carregar_webview(kVideoPage, true);
    } else {
      s.pageAddress = page("cache/entretenimentos/" + kind + "/h.html") + "?index=1";
      web().carregar_local_webview(s.pageAddress, true);
    }
    auto& timers = app().platform.timers;
    const double t0 = show.world.now();
    // Marks the end timer as armed. With this mark true a "stop" is ignored, as a row of the
    // dispatch table shows.
    s.delayedcall_killed = false;
    // With the default length of 60 the end is due at 59.5 s, almost-over at 45 s and proof of
    // play at 30 s. A length has to be above 15 to keep the almost-over delay positive.
    s.delayedcall = timers.delayedCall(length - 0.5, [this, t0] { fired.end = show.world.now() - t0; });
    s.timeToOut_itemRodando_delayedCall = timers.delayedCall(length - 15, [this, t0] {
      slot().timeToOut_itemRodando_called = true;
      fired.almostOver = show.world.now() - t0;
    });
    s.delayedCall_SetMsgPutPlayerOnlineLog = timers.delayedCall(30, [this, t0] {
      slot().delayedCall_SetMsgPutPlayerOnlineLog_called = true;
      fired.proof = show.world.now() - t0;
    });
  }

  // Posts kind, event, slot index, seconds and the live flag in that order, then lets 10 ms pass
  // for the handling. Each call therefore shifts the clock slightly, which the 0.05 s tolerances
  // absorb.
  void say(const std::string& kind, const std::string& event, double seconds = 0, const std::string& live = "0") {
    view().post({kind, event, 1.0, seconds, live});
    show.world.runFor(0.01);
  }
  // Counts exact matches over all scripts the view has evaluated so far, so a script that differs
  // by one character is not counted.
  int evaluatedCount(const std::string& script) {
    const auto& e = view().evaluated();
    return static_cast<int>(std::count(e.begin(), e.end(), script));
  }
};

// A stop completes the end timer for web videos and for video and GIF pages, but the almost-over
// timer only for web videos. An error does what a web video's stop does and also marks the address
// as failed. Entertainment stops and unknown events leave the timers alone.
TEST(PageBridge, DispatchTable) {
  struct Case {
    const char* name;
    const char* kind;
    const char* event;
    void (*prepare)(ItemSlot&);
    bool endsNow, almostOverNow, failed, forced, readyMark;
  } cases[] = {
      {"web video ready", "webvideo", "pronto", nullptr, false, false, false, false, true},
      {"web video stop", "webvideo", "stop", nullptr, true, true, false, true, false},
      {"web video error", "webvideo", "error", nullptr, true, true, true, true, false},
      {"web video stop before its end timer is armed", "webvideo", "stop",
       [](ItemSlot& s) { s.delayedcall_killed = true; }, false, false, false, false, false},
      {"web video stop while not playing", "webvideo", "stop", [](ItemSlot& s) { s.playing = 0; }, false, false, false,
       false, false},
      {"video page stop", "videoinwebview", "stop", nullptr, true, false, false, true, false},
      {"GIF page stop", "gifinwebview", "stop", nullptr, true, false, false, true, false},
      {"video page play", "videoinwebview", "play", nullptr, false, false, false, false, false},
      {"entertainment stop", "entretenimento", "stop", nullptr, false, false, false, false, false},
      {"unknown event", "webvideo", "jump", nullptr, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    BridgeRig rig;
    rig.playing(c.kind);
    // Has to follow playing(), which would otherwise overwrite the changed mark.
    if (c.prepare) c.prepare(rig.slot());
    rig.say(c.kind, c.event);
    EXPECT_EQ(rig.fired.end >= 0, c.endsNow) << c.name;
    EXPECT_EQ(rig.fired.almostOver >= 0, c.almostOverNow) << c.name;
    EXPECT_EQ(rig.slot().url_failed_to_load, c.failed) << c.name;
    EXPECT_EQ(rig.slot().delayedcall_forcado, c.forced) << c.name;
    // Readiness may be held in either of two marks, so the check accepts whichever one is set.
    EXPECT_EQ(rig.slot().webvideopronto || rig.slot().pronto, c.readyMark) << c.name;
    // Holds for the ignored rows too: the mark records that a page message arrived, not that it
    // had an effect.
    EXPECT_TRUE(rig.web().Global_JS_to_AS_Calledback) << c.name;
  }
}

// A page may drive only the slot it was loaded for, and only as the slot's own kind.
TEST(PageBridge, MessagesFromAnotherPageOrKindChangeNothing) {
  // The first two rows differ in kind. The others send the right kind and fail on the slot's
  // webvideo mark or on the page now in the view.
  struct Case {
    const char* name;
    const char* slotKind;
    const char* messageKind;
    void (*prepare)(BridgeRig&);
  } cases[] = {
      {"entertainment page ends a web video", "webvideo", "entretenimento", nullptr},
      {"a video page message to a GIF slot", "gifinwebview", "videoinwebview", nullptr},
      {"a plain web page", "webvideo", "webvideo", [](BridgeRig& r) { r.slot().webvideo = false; }},
      {"another page on screen", "webvideo", "webvideo",
       [](BridgeRig& r) { r.web().carregar_webview("http://evil.test/", true); }},
      {"the interactive screensaver page", "gifinwebview", "gifinwebview",
       [](BridgeRig& r) { r.web().carregar_webview("http://screensaver.test/", true, false); }},
  };
  for (const auto& c : cases) {
    BridgeRig rig;
    rig.playing(c.slotKind);
    if (c.prepare) c.prepare(rig);
    rig.say(c.messageKind, "stop");
    EXPECT_LT(rig.fired.end, 0) << c.name;
    EXPECT_FALSE(rig.slot().delayedcall_forcado) << c.name;
  }
  BridgeRig rig;
  rig.playing("webvideo");
  // Posted directly because say() can only address slot 1. One index is out of range and the other
  // is not a number.
  rig.view().post({std::string("webvideo"), std::string("stop"), 7.0});
  rig.view().post({std::string("webvideo"), std::string("stop"), std::string("x")});
  rig.show.world.runFor(0.1);
  EXPECT_LT(rig.fired.end, 0) << "no such slot";
}

// A page whose messages are refused cannot fill the trace: one error line for its first refusal
// of a kind, one with the count once the view shows another page. A message the view would not
// read is refused the same way and is no page message of the run.
TEST(PageBridge, RefusedMessagesAreTracedOncePerPageAndKindWithACount) {
  BridgeRig rig;
  std::vector<std::string> errors;
  rig.app().shell.traceConsole = [&](const std::string& line) {
    if (line.find("ERROR") != std::string::npos) errors.push_back(line);
  };
  rig.playing("webvideo");
  rig.web().carregar_webview("http://evil.test/", true);
  // Cleared by hand so that the next check can tell whether the unreadable message sets it.
  rig.web().Global_JS_to_AS_Calledback = false;
  rig.web().jsToAsCallback({{}, "js_to_as", "", "http://evil.test/", "nested deeper than 2 levels"});
  EXPECT_FALSE(rig.web().Global_JS_to_AS_Calledback);
  for (int i = 0; i < 1000; ++i) rig.view().post({std::string("webvideo"), std::string("stop"), 1.0});
  rig.show.world.runFor(0.1);
  EXPECT_LT(rig.fired.end, 0);
  // One line is for the unreadable message and one for the first refused "stop"; the other 999 add
  // nothing.
  EXPECT_EQ(errors.size(), 2u) << testing::PrintToString(errors);
  // The closing line is expected as soon as the new page is loaded, with no clock step between.
  // Its 1000 includes the refusal that already had its own line, and the single unreadable message
  // gets no count line.
  rig.web().carregar_webview("http://other.test/", true);
  ASSERT_EQ(errors.size(), 3u) << testing::PrintToString(errors);
  EXPECT_NE(errors.back().find("refused 1000 messages of kind webvideo from http://evil.test/"), std::string::npos)
      << errors.back();
}

// The duration counts from the item's start, not from the play message: a play at 3 s with 20 s of
// video ends at 20 s, not 23 s. At 10 s a duration of 5 s has already passed, so the end comes at
// once.
TEST(PageBridge, PlayRetimesTheEndFromThePagesDuration) {
  struct Case {
    const char* name;
    double at, seconds;
    bool forcelength;
    double endAt;
  } cases[] = {
      {"the page's duration", 3, 20, false, 20},
      {"a duration already past ends at once", 10, 5, false, 10},
      {"fixed length keeps its end", 3, 20, true, 59.5},
  };
  for (const auto& c : cases) {
    BridgeRig rig;
    rig.playing("webvideo");
    rig.slot().forcelength = c.forcelength;
    rig.show.world.runFor(c.at);
    rig.say("webvideo", "play", c.seconds);
    // The proof timer was armed for 30 s, so firing at 3 s or 10 s shows that the play message
    // brought it forward.
    EXPECT_NEAR(rig.fired.proof, c.at, 0.05) << c.name << ": proof of play at the first play";
    EXPECT_EQ(rig.slot().playingvideo, 1) << c.name;
    rig.say("webvideo", "play", 40);  // a second play changes nothing
    rig.show.world.runFor(70);
    EXPECT_NEAR(rig.fired.end, c.endAt, 0.05) << c.name;
  }
}

TEST(PageBridge, ALiveStreamThatStopsPingingEndsAfterTwoMinutes) {
  for (const bool pings : {false, true}) {
    BridgeRig rig;
    // The long length puts the item's own end at 3599.5 s, so an end near 120 s can only come from
    // the missing pings.
    rig.playing("webvideo", 3600);
    rig.say("webvideo", "play", 7200, "1");
    // A ping at 100 s falls before the check at 120 s, and the 30 s that follow carry the clock
    // past that check.
    rig.show.world.runFor(100);
    if (pings) rig.say("webvideo", "ping");
    rig.show.world.runFor(30);
    if (pings) {
      EXPECT_LT(rig.fired.end, 0);
      EXPECT_FALSE(rig.slot().ping_livevideo) << "the check clears the mark";
      EXPECT_TRUE(rig.app().engine.Global_antiItemFreezerHandler_current_item_timing_reset);
    } else {
      EXPECT_NEAR(rig.fired.end, 120, 0.05);
    }
  }
}

TEST(PageBridge, APingUnderAnOlderPlaylistEndsTheItemNinetySecondsLaterOnce) {
  struct Case {
    const char* name;
    bool repeated;
    double endAt;
  } cases[] = {{"ends", false, 90.01}, {"repeated meanwhile", true, -1}};
  for (const auto& c : cases) {
    BridgeRig rig;
    rig.playing("webvideo", 3600);
    rig.app().playlist.Global_XMLPrincipal_UIDList = "L2";
    rig.say("webvideo", "ping");
    rig.show.world.runFor(10);
    // The second ping must not restart the wait: the end stays near 90 s, where a restart would
    // move it to about 100 s.
    rig.say("webvideo", "ping");
    rig.slot().is_repeting = c.repeated;
    // Runs to about 110 s, past both the right end and the one a restarted wait would give. An
    // endAt of -1 means no end is allowed.
    rig.show.world.runFor(100);
    if (c.endAt < 0) {
      EXPECT_LT(rig.fired.end, 0) << c.name;
    } else {
      EXPECT_NEAR(rig.fired.end, c.endAt, 0.05) << c.name;
      EXPECT_TRUE(rig.slot().delayedcall_forcado) << c.name;
    }
  }
}

TEST(PageBridge, APingUnderTheCurrentPlaylistPostponesTheAlmostOverPoint) {
  BridgeRig rig;
  rig.playing("webvideo", 60);  // almost over at 45 s
  rig.show.world.runFor(40);
  // Sent 5 s before the almost-over point. The expected 85 s is the ping's 40 s plus the full 45 s
  // delay.
  rig.say("webvideo", "ping");
  rig.show.world.runFor(50);
  EXPECT_NEAR(rig.fired.almostOver, 85, 0.05);
}

// A video or GIF page loaded at play gets init at each "pronto"; an entertainment page once per slot.
TEST(PageBridge, ReadyLocalPagesGetTheirInit) {
  const struct {
    const char* kind;
    int inits;
  } cases[] = {{"videoinwebview", 2}, {"gifinwebview", 2}, {"entretenimento", 1}};
  for (const auto& c : cases) {
    BridgeRig rig;
    rig.playing(c.kind);
    // Set for all three kinds, so the differing counts come from the kind alone. The script
    // carries the slot's jsobj text unchanged.
    rig.slot().carregar_no_play = true;
    rig.say(c.kind, "pronto");
    rig.say(c.kind, "pronto");
    EXPECT_TRUE(rig.slot().pronto) << c.kind;
    EXPECT_EQ(rig.evaluatedCount(R"(init({"n":1});)"), c.inits) << c.kind;
  }
  BridgeRig preloaded;
  preloaded.playing("gifinwebview");
  preloaded.say("gifinwebview", "pronto");
  EXPECT_EQ(preloaded.evaluatedCount(R"(init({"n":1});)"), 0) << "a preloaded page gets init from its play";
}

// Codes -106, 500 and -159 mark the address as failed and end the item. Another code ends it
// without the mark, and only when items have played and the view has already shown content. A
// failure of a different address changes nothing.
TEST(PageBridge, LoadFailureFilter) {
  struct Case {
    const char* name;
    int played;
    bool warmedUp;
    int code;
    const char* url;
    bool marked, forced, ends;
  } cases[] = {
      {"page on screen, -106", 3, true, -106, kVideoPage, true, true, true},
      {"page on screen, 500", 3, true, 500, kVideoPage, true, true, true},
      {"page on screen, -159", 3, true, -159, kVideoPage, true, true, true},
      {"page on screen, any other code", 3, true, -2, kVideoPage, false, true, true},
      {"a part of the page", 3, true, -106, "http://s.test/style.css", false, false, false},
      {"favicon", 3, true, -106, "http://s.test/video?favicon", false, false, false},
      {"before the first item, -106", 0, false, -106, kVideoPage, true, true, true},
      {"before the first item, other code", 0, false, -2, kVideoPage, false, false, false},
      {"items played but no warm-up, other code", 3, false, -2, kVideoPage, false, false, false},
  };
  for (const auto& c : cases) {
    BridgeRig rig;
    rig.playing("webvideo");
    rig.app().engine.Global_arrayChildrens_indexAtualEmExecucao = 1;
    rig.app().engine.Global_itensExecutados = c.played;
    rig.web().Global_webview_carregou_conteudo_pelomenos_uma_vez = c.warmedUp;
    rig.web().webview_url_failed_to_load({c.url, c.code, "failed"});
    rig.show.world.runFor(0.01);
    EXPECT_EQ(rig.slot().url_failed_to_load, c.marked) << c.name;
    EXPECT_EQ(rig.slot().delayedcall_forcado, c.forced) << c.name;
    EXPECT_EQ(rig.fired.end >= 0, c.ends) << c.name;
  }
}

// The newest slot is still loading the next page: a failure of the page on screen ends that one.
TEST(PageBridge, AFailureOfThePlayingPageEndsItWhileTheNextSlotLoads) {
  BridgeRig rig;
  rig.playing("webvideo");
  auto& engine = rig.app().engine;
  // The loading slot shares its address with the playing one, so the address alone cannot decide
  // which slot failed. It is not playing and its end timer is not armed.
  engine.Global_arrayChildrens[2] = {};
  engine.Global_arrayChildrens[2].tipo = "webview";
  engine.Global_arrayChildrens[2].url_to_load = kVideoPage;
  engine.Global_arrayChildrens[2].delayedcall_killed = true;
  engine.Global_arrayChildrens_indexAtualEmExecucao = 2;
  engine.Global_itensExecutados = 3;
  rig.web().Global_webview_carregou_conteudo_pelomenos_uma_vez = true;
  rig.web().webview_url_failed_to_load({kVideoPage, -106, "failed"});
  // The clock has not moved since the call, so the end has to be completed inside the failure
  // handler itself.
  EXPECT_GE(rig.fired.end, 0);
  EXPECT_FALSE(engine.Global_arrayChildrens[2].url_failed_to_load);
}

TEST(PageBridge, VideoPageFunctions) {
  BridgeRig rig;
  rig.playing("webvideo");
  rig.web().playWebviewVideo(3, true);
  rig.web().stopWebviewVideo();
  const auto& e = rig.view().evaluated();
  // Guards the index size() - 2 below. Only the last two scripts are compared, so earlier ones do
  // not matter.
  ASSERT_GE(e.size(), 2u);
  EXPECT_EQ(e[e.size() - 2], "playTheVideo(3,true);");
  EXPECT_EQ(e.back(), "stopTheVideo();");
}

}  // namespace
}  // namespace krw

namespace krw {
namespace {

// One page-ready watcher at a time: a new one stops the old; without a ready page the data goes
// in s + 1 seconds after the watcher started, once.
TEST(PageReadyWatcher, OneAtATimeAndForcedAfterItsWait) {
  // A wait of 1 forces the data at 2 s. The negative wait of -3 is expected at 3 s, the same as a
  // wait of 2.
  struct Case {
    int seconds;
    double forcedAt;
  } cases[] = {{1, 2}, {2, 3}, {4, 5}, {-3, 3}};
  for (const auto& c : cases) {
    BridgeRig rig;
    rig.playing("entretenimento");
    auto& engine = rig.app().engine;
    // Slot 3 is a copy of slot 1 with different data, so the evaluated init script tells which
    // watcher sent it.
    engine.Global_arrayChildrens[3] = rig.slot();
    engine.Global_arrayChildrens[3].jsobj = R"({"n":3})";
    rig.web()._webviewentretenimento_init_wait_js_binding(3, 1);
    rig.show.world.runFor(0.6);
    rig.web()._webviewentretenimento_init_wait_js_binding(1, c.seconds);
    // Stops 0.3 s before the forced moment and then runs 0.6 s, which brackets the sending to
    // within 0.3 s either way.
    rig.show.world.runFor(c.forcedAt - 0.3);
    EXPECT_EQ(rig.evaluatedCount(R"(init({"n":1});)"), 0) << c.seconds;
    rig.show.world.runFor(0.6);
    EXPECT_EQ(rig.evaluatedCount(R"(init({"n":1});)"), 1) << c.seconds;
    // Long enough for a second sending, or for the replaced watcher's own forced one, to show up.
    rig.show.world.runFor(10);
    EXPECT_EQ(rig.evaluatedCount(R"(init({"n":1});)"), 1) << c.seconds;
    EXPECT_EQ(rig.evaluatedCount(R"(init({"n":3});)"), 0) << c.seconds << ": the older watcher stopped";
  }
  BridgeRig ready;
  ready.playing("entretenimento");
  // Without a ready page this wait would send the data at 5 s, so finding it after about 0.6 s
  // shows that readiness triggered it.
  ready.web()._webviewentretenimento_init_wait_js_binding(1, 4);
  ready.say("entretenimento", "pronto");
  ready.show.world.runFor(0.6);
  EXPECT_EQ(ready.evaluatedCount(R"(init({"n":1});)"), 1) << "a ready page gets its data at the next tick";
}

}  // namespace
}  // namespace krw
