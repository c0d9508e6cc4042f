// Videos on the runtime's own decoder under the sim backend: lengths and timers from the file,
// the transitions by the item before, the single decoder stream, failures and an hour of show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PictureShow.h"
#include "WebPagesRig.h"
#include "engine/Engine.h"
#include "players/Players.h"
#include "players/RuntimeVideoItem.h"
#include "shell/PlayerApp.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {
namespace {

using test::PictureShow;

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

std::string videoItem(const std::string& name, std::optional<int> length, const std::string& audio = "1") {
  std::string item = PictureShow::item(name, "video", length.value_or(0));
  if (!length) item.replace(item.find("<length>0</length>"), 18, "<length></length>");
  return item.replace(item.find("</item>"), 7, "<audio>" + audio + "</audio></item>");
}

struct VideoShow : PictureShow {
  // The playlist's decoder setting "runtime" (anything but the native player's).
  explicit VideoShow(bool reportPlays = false) : PictureShow(reportPlays) {
    app->upkeep.updateVideoPlayerDecoder(Global_videoPlayerDecoder_RUNTIME);
  }

  void cacheVideo(const std::string& name, double duration, double frameRate = 30, double loadSeconds = 0.2) {
    ScriptedMediaScript script;
    script.duration = duration;
    script.frameRate = frameRate;
    script.loadSeconds = loadSeconds;
    cacheVideo(name, script);
  }
  void cacheVideo(const std::string& name, const ScriptedMediaScript& script) {
    cache(name, "video bytes of " + name);
    world.backend->mediaFiles.script(name, script);
  }
  ScriptedRuntimeVideo& decoder() { return world.backend->runtimeVideo; }
  ScriptedVideoStream* stream(const std::string& name) { return decoder().liveStream(cachedUrl(name)); }
  // The cached file's location, as the play record names it.
  std::string cachedUrl(const std::string& name) { return app->store.cacheFiles.resourceExistsInCache("global", name); }
  RuntimeVideoItem& video() { return app->players.runtimeVideo(); }
  int slotOf(const std::string& name) {
    for (size_t i = 0; i < app->engine.Global_arrayChildrens.size(); ++i)
      if (app->engine.Global_arrayChildrens[i].name == name && app->engine.Global_arrayChildrens[i].disposed == -1)
        return static_cast<int>(i);
    return -1;
  }
  ItemSlot& slot(const std::string& name) {
    return app->engine.Global_arrayChildrens.at(static_cast<size_t>(slotOf(name)));
  }
  bool loaded(const std::string& name) { return slotOf(name) >= 0 && slot(name).carregado; }
  // Some item container can be seen: the screen is not black.
  bool somethingShows() {
    for (const char* key : {"1", "2", "3"})
      if (layer(key).visible() && layer(key).alpha() > 0) return true;
    return false;
  }
  size_t errorReports(const std::string& msg) const {
    size_t n = 0;
    for (const auto& sent : world.backend->http.sent()) {
      if (sent.request.url.find("/error") == std::string::npos) continue;
      for (const auto& [key, value] : sent.request.form) n += key == "msg" && value == msg;
    }
    return n;
  }
  // Seconds from now until the condition holds, sampled every 5 ms; -1 when it does not in time.
  double timeUntil(const std::function<bool()>& condition, double limit) {
    const double from = world.now();
    return world.runUntil(condition, limit, 0.005) ? world.now() - from : -1;
  }
};

// What a viewer sees over a while: each change of the item on screen, how long each stood, the
// longest stretch of black, and the videos that still had their file open once they had left.
struct Watched {
  std::vector<std::string> shown;
  std::vector<double> stood;
  double longestBlack = 0;
  std::vector<std::string> leftWithStreamOpen;
};

Watched watch(VideoShow& show, double seconds) {
  Watched w;
  std::string current = show.onScreen();
  double since = show.world.now(), blackSince = -1;
  const double end = show.world.now() + seconds;
  while (show.world.now() < end) {
    show.world.runFor(0.01);
    const double now = show.world.now();
    const bool black = !show.somethingShows();
    if (black && blackSince < 0) blackSince = now;
    if (!black && blackSince >= 0) {
      w.longestBlack = std::max(w.longestBlack, now - blackSince);
      blackSince = -1;
    }
    const std::string on = show.onScreen();
    if (on.empty() || on == current) continue;
    if (!current.empty()) w.stood.push_back(now - since);
    if (!current.empty() && show.stream(current)) w.leftWithStreamOpen.push_back(current);
    w.shown.push_back(on);
    current = on;
    since = now;
  }
  return w;
}

// The item's length once its file has loaded, from the playlist's length and the file's duration.
TEST(RuntimeVideo, TheLengthComesFromTheFileWhenThePlaylistGivesNoneOrAFairShare) {
  const struct {
    std::optional<int> length;
    double duration;
    double expected;
  } cases[] = {
      {std::nullopt, 37.6, 37.6}, {std::nullopt, 0, 120}, {30, 45.4, 45}, {30, 6.2, 6}, {100, 15, 100}, {10, 0.8, 10},
  };
  for (const auto& c : cases) {
    VideoShow show;
    show.cacheVideo("v", c.duration);
    show.start(videoItem("v", c.length));
    ASSERT_TRUE(show.world.runUntil([&] { return show.loaded("v"); }, 10)) << c.duration;
    ASSERT_TRUE(show.slot("v").length);
    EXPECT_DOUBLE_EQ(*show.slot("v").length, c.expected)
        << "length " << c.length.value_or(-1) << ", file " << c.duration;
  }
}

// The almost-over timer from the file's own duration; a file under 10 s arms none and is short.
TEST(RuntimeVideo, TheAlmostOverTimerComesFromTheFileDuration) {
  const struct {
    double duration;
    std::optional<double> almostOver;
  } cases[] = {{30, 15}, {15.5, 1}, {15, 8}, {12, 6}, {10, 5}, {9.9, std::nullopt}};
  for (const auto& c : cases) {
    VideoShow show;
    show.cacheVideo("v", c.duration);
    show.start(videoItem("v", 40));
    ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "v"; }, 30)) << c.duration;
    const ItemSlot& s = show.slot("v");
    if (c.almostOver) {
      EXPECT_TRUE(isLive(s.timeToOut_itemRodando_delayedCall)) << c.duration;
      EXPECT_EQ(s.timeToOut_itemRodando, *c.almostOver) << c.duration;
    } else {
      EXPECT_FALSE(isLive(s.timeToOut_itemRodando_delayedCall)) << c.duration;
    }
  }
}

// How the video replaces the item before it: when its picture starts to move after the play,
// when its container comes forward, and what happened to the item before (C for the first item
// and after a video its end has disposed, A1 after a picture).
TEST(RuntimeVideo, TheTransitionFollowsTheItemBefore) {
  enum class Before { Nothing, Photo, Video };
  const struct {
    const char* name;
    Before before;
    bool transitions;
    double startsAfter;  // the video moves this long after its play
  } cases[] = {
      {"first item", Before::Nothing, true, 0},
      {"after a photo, with transitions", Before::Photo, true, 1.15},
      {"after a photo, without transitions", Before::Photo, false, 0},
      {"after a video, disposed at its end", Before::Video, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoShow show;
    show.app->players.Global_usarTransicao = c.transitions;
    show.cachePicture("p", kRed);
    show.cacheVideo("b", 12);
    show.cacheVideo("v", 30);
    const std::string first = c.before == Before::Photo   ? PictureShow::item("p")
                              : c.before == Before::Video ? videoItem("b", 12)
                                                          : "";
    show.start(first + videoItem("v", 30));
    const int playsBefore = c.before == Before::Nothing ? 0 : 1;
    // The play counts itself at once: that is its moment.
    ASSERT_TRUE(show.world.runUntil([&] { return show.app->engine.Global_itensExecutados > playsBefore; }, 40, 0.005));
    const double played = show.world.now();
    const std::string container = show.slot("v").id_container;
    const std::string other = container == "1" ? "2" : "1";
    if (c.before == Before::Video) {
      EXPECT_EQ(show.slotOf("b"), -1) << "disposed before the play";
      EXPECT_FALSE(show.layer(other).visible()) << "its container hidden at once";
    }
    ASSERT_TRUE(show.world.runUntil([&] { return !show.stream("v")->paused(); }, 5, 0.005));
    EXPECT_NEAR(show.world.now() - played, c.startsAfter, 0.03);
    show.world.runFor(0.1);
    EXPECT_TRUE(show.layer(container).visible());
    EXPECT_EQ(show.layer(container).alpha(), 1);
    if (c.before == Before::Photo) {
      EXPECT_EQ(show.slotOf("p"), -1) << "the photo's slot is disposed by then";
      EXPECT_FALSE(show.layer(other).visible());
    }
    EXPECT_EQ(show.stream("v")->volume(), 0.4);
    EXPECT_EQ(show.rate(), 30) << "the file's own rate";
  }
}

// After a web page (A2) the page's slot goes at once and the video starts when the view's black
// layer has faded, or 0.15 s after the play without transitions. A video that cuts short a video
// still loaded (B: a replacement played the moment it has loaded) starts 0.175 s after its play
// and fades in over it from 0.333 s; that play leaves the video before it to its own dispose.
TEST(RuntimeVideo, TheTransitionAfterAWebPageOrOverALoadedVideo) {
  const struct {
    const char* name;
    bool afterPage;  // else over a native player's video still loaded
    bool transitions;
    double startsAfter;
    double inFullAfter;  // the video's container stands at alpha 1 from then on
  } cases[] = {
      {"after a web page, with transitions", true, true, 1, 1},
      {"after a web page, without transitions", true, false, 0.15, 0.15},
      {"over a loaded video", false, true, 0.175, 1.333},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::PagesRig rig;
    PictureShow& show = rig.show;
    show.app->web.Global_usarVideoInWebview = false;  // videos on the runtime's decoder
    show.app->players.Global_usarTransicao = c.transitions;
    show.cache("v", "video bytes of v");
    ScriptedMediaScript script;
    script.duration = 30;
    show.world.backend->mediaFiles.script("v", script);
    Engine& engine = show.app->engine;
    int before = -1;
    if (c.afterPage) {
      rig.start(PictureShow::item("a") + test::webItem("w", "http://pages.test/w", 8) + videoItem("v", 30));
      ASSERT_TRUE(rig.runUntilOnScreen("w", 60));
      before = engine.getCurrentPlayingItem();
      ASSERT_TRUE(show.world.runUntil([&] { return show.app->engine.Global_itensExecutados > 2; }, 20, 0.005));
    } else {
      rig.start(PictureShow::item("a", "imagem", 100));
      ASSERT_TRUE(rig.runUntilOnScreen("a"));
      // A native player's video on screen, then the runtime video played the moment it loads.
      PlayRecord record = engine.Global_XMLToPlay[static_cast<size_t>(
          engine.Global_arrayChildrens[static_cast<size_t>(engine.getCurrentPlayingItem())].indexItemXMLToPlay)];
      record.type = "video";
      record.name = "native";
      record.video_mediaplayer = true;
      engine.Global_XMLToPlay[20] = record;
      before = engine.beginItemSlot(20);
      rig.slot(before).carregado = true;
      rig.slot(before).playing = 1;
      record.name = "v";
      record.video_mediaplayer = false;
      record.resource = show.app->store.cacheFiles.resourceExistsInCache("global", "v");
      engine.Global_XMLToPlay[21] = record;
      show.app->players.runtimeVideo().video_addToTimeline(21);
      const int v = engine.getCurrent_indexAtualEmExecucao();
      ASSERT_TRUE(show.world.runUntil([&] { return rig.slot(v).carregado; }, 5, 0.005));
      engine.playProximoItem(v);
    }
    const double played = show.world.now();
    const int v = engine.getCurrent_indexAtualEmExecucao();
    const std::string container = rig.slot(v).id_container;
    EXPECT_EQ(rig.slot(before).disposed == 0, c.afterPage) << "disposed at the play only after a page";
    EXPECT_EQ(rig.slot(before).playing, 0);
    ScriptedVideoStream* stream =
        show.world.backend->runtimeVideo.liveStream(show.app->store.cacheFiles.resourceExistsInCache("global", "v"));
    ASSERT_NE(stream, nullptr);
    const auto since = [&](const std::function<bool()>& condition) {
      show.world.runUntil(condition, 5, 0.005);
      return show.world.now() - played;
    };
    EXPECT_NEAR(since([&] { return !stream->paused(); }), c.startsAfter, 0.03);
    EXPECT_NEAR(since([&] { return show.layer(container).visible() && show.layer(container).alpha() == 1; }),
                c.inFullAfter, 0.03);
    EXPECT_EQ(rig.slot(before).disposed == 0, c.afterPage) << "still as it was over a loaded video";
  }
}

// A photo, two videos, a photo and a short video for an hour of virtual time: every item in order,
// one proof of play per play, and never two files on the decoder at once.
TEST(RuntimeVideo, PhotosAndVideosPlayInOrderForAnHour) {
  VideoShow show(true);
  show.cachePicture("a", kRed);
  show.cacheVideo("v1", 30);
  show.cacheVideo("v2", 20, 25);
  show.cachePicture("b", kBlue);
  show.cacheVideo("short", 6);
  show.start(PictureShow::item("a") + videoItem("v1", 30) + videoItem("v2", 20) + PictureShow::item("b") +
             videoItem("short", 6));
  ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "a"; }, 30));
  const std::vector<std::string> order = {"v1", "v2", "b", "short", "a"};
  std::vector<std::string> reports = {"play of a"};
  int changes = 0;
  while (show.world.now() < 3600) {
    const auto [name, stood] = show.nextChange(90);
    ASSERT_EQ(name, order[static_cast<size_t>(changes % 5)]) << "change " << changes << " at " << show.world.now();
    reports.push_back("play of " + name);
    ++changes;
  }
  show.world.runFor(2);
  EXPECT_GT(changes, 200);
  EXPECT_EQ(show.decoder().peakOpenStreams(), 1);
  std::vector<std::string> played;
  for (const auto& msg : show.playLog())
    if (msg.starts_with("play of ")) played.push_back(msg);
  EXPECT_EQ(played, reports);
}

// Every item shows once a round, with one proof of play, whatever the videos' lengths: a short
// video has no almost-over time and asks for the next item only at its end, and a following video
// gets the stream released to it by the end's poll, however late it comes; a video that has left
// the screen has given its stream up, never two are open, and the black between two videos lasts
// little more than the second one's load.
TEST(RuntimeVideo, EveryItemShowsOnceARoundWithOneStreamOpen) {
  struct File {
    const char* name;
    double duration;  // 0: a picture
    int length;
    double loadSeconds;
  };
  const struct {
    const char* name;
    std::vector<File> files;
    double maxBlack;
    double maxOverLength;  // how much longer than its length an item may stand
  } cases[] = {
      {"a picture and two short videos", {{"p", 0, 5, 0}, {"A", 5, 5, 0.2}, {"B", 5, 5, 0.5}}, 0.5 + 0.75, 3},
      {"a short video before one that loads slowly", {{"A", 5, 5, 0.2}, {"B", 5, 5, 3}}, 3 + 0.75, 3 + 3},
      {"a long video and a picture", {{"v", 12, 12, 0.2}, {"p", 0, 5, 0}}, 0.75, 3},
      {"a short file held long, two pictures and a video",
       {{"a", 5, 30, 0.2}, {"b.png", 0, 10, 0}, {"a.png", 0, 10, 0}, {"green", 10, 10, 0.2}},
       0.75,
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoShow show(true);
    std::string items;
    std::vector<std::string> round;
    double roundLength = 0;
    for (const auto& f : c.files) {
      if (f.duration > 0) {
        show.cacheVideo(f.name, f.duration, 30, f.loadSeconds);
        items += videoItem(f.name, f.length);
      } else {
        show.cachePicture(f.name, kRed);
        items += PictureShow::item(f.name, "imagem", f.length);
      }
      round.push_back(f.name);
      roundLength += f.length + 3;
    }
    show.start(items);
    ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == round.front(); }, 30));
    const Watched w = watch(show, 3 * roundLength);
    show.world.runFor(2);

    ASSERT_GE(w.shown.size(), 2 * round.size());
    for (size_t i = 0; i < w.shown.size(); ++i) {
      ASSERT_EQ(w.shown[i], c.files[(i + 1) % c.files.size()].name) << "change " << i;
      // What stood until this change.
      const File& before = c.files[i % c.files.size()];
      EXPECT_LT(w.stood[i], before.length + c.maxOverLength) << before.name << " before change " << i;
    }
    std::vector<std::string> proofs;
    for (const auto& msg : show.playLog())
      if (msg.starts_with("play of ")) proofs.push_back(msg.substr(8));
    std::vector<std::string> expected = {round.front()};
    expected.insert(expected.end(), w.shown.begin(), w.shown.end());
    // The showing that began as the watch ended may have its proof too.
    if (proofs.size() == expected.size() + 1) proofs.pop_back();
    EXPECT_EQ(proofs, expected) << "one proof of play per showing";
    EXPECT_LT(w.longestBlack, c.maxBlack);
    EXPECT_EQ(w.leftWithStreamOpen, std::vector<std::string>{});
    EXPECT_EQ(show.decoder().peakOpenStreams(), 1);
  }
}

// At its end timer a video whose file is at its end (the first item, started at once) lowers its
// sound and fades out over what is left (the timer path); one still playing (after a picture it
// started 1.15 s late) is polled every 333 ms until it is, fades, and only then lowers its sound
// (the polling path). A short file asks for the next item once it has stopped; when that one is
// not there (a picture that fails), the video repeats at the 26th miss of a 75 ms poll: a real
// showing again, with its proof of play.
TEST(RuntimeVideo, AtItsEndTheVideoWaitsForItsFileAndRepeatsWhenTheNextIsNotThere) {
  const struct {
    const char* name;
    bool afterPicture;
    double fadeFrom;  // seconds after the video started to move
    bool lowBeforeFade;
  } cases[] = {
      {"timer path", false, 7, true},
      // The end timer at 5.85 s of the file, then the fourth poll finds it past 7 s.
      {"polling path", true, 5.85 + 4 * 0.333, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoShow show(true);
    show.cachePicture("p", kRed);
    show.cacheVideo("v", 8);
    show.cache("x", "not a picture");
    show.start((c.afterPicture ? PictureShow::item("p") : "") + videoItem("v", 8) + PictureShow::item("x"));
    ASSERT_TRUE(show.world.runUntil([&] { return show.stream("v") && !show.stream("v")->paused(); }, 40, 0.005));
    const double started = show.world.now();
    const std::string container = show.slot("v").id_container;
    ScriptedVideoStream* stream = show.stream("v");
    const auto at = [&](const std::function<bool()>& condition) {
      show.world.runUntil(condition, 15, 0.005);
      return show.world.now() - started;
    };

    ASSERT_TRUE(
        show.world.runUntil([&] { return show.layer(container).visible() && show.layer(container).alpha() == 1; }, 2));
    EXPECT_NEAR(at([&] { return show.layer(container).alpha() < 1; }), c.fadeFrom, 0.04) << "a frame or so";
    EXPECT_EQ(stream->volume(), c.lowBeforeFade ? 0.05 : 0.4);
    EXPECT_NEAR(at([&] { return !show.layer(container).visible(); }), 8, 0.02) << "faded over what was left";
    EXPECT_EQ(stream->volume(), 0.05);
    // The file stops at 8 s, seen at the first 125 ms tick; then 26 polls of 75 ms.
    EXPECT_NEAR(at([&] { return show.plays("v") == 2; }), 8 + 0.125 + 26 * 0.075, 0.02);
    EXPECT_NEAR(at([&] { return !stream->paused(); }), 8 + 0.125 + 26 * 0.075 + 0.15, 0.02) << "from 0 s again";
    EXPECT_LT(stream->position(), 0.1);
    EXPECT_EQ(show.onScreen(), "v");
    show.world.runFor(1);
    std::vector<std::string> proofs;
    for (const auto& msg : show.playLog())
      if (msg.starts_with("play of ") && msg != "play of p") proofs.push_back(msg);
    EXPECT_EQ(proofs, (std::vector<std::string>{"play of v", "play of v"}));
  }
}

// A video that did not wait and follows a video (one of the native player, which holds no
// stream) is primed: paused 0.75 s after its load, moved to 1 s at 1.5 s and back to 0 s at
// 2.25 s. One that follows a picture is left as it loaded.
TEST(RuntimeVideo, AVideoAfterAnotherPlayersVideoIsPrimed) {
  for (const bool afterVideo : {true, false}) {
    SCOPED_TRACE(afterVideo ? "after a native player's video" : "after a picture");
    VideoShow show;
    show.cachePicture("p", kRed);
    show.cacheVideo("v", 30);
    show.start(PictureShow::item("p", "imagem", 100));
    ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "p"; }, 30));
    Engine& engine = show.app->engine;
    PlayRecord record = engine.Global_XMLToPlay[static_cast<size_t>(show.slot("p").indexItemXMLToPlay)];
    record.type = "video";
    if (afterVideo) {
      record.name = "native";
      record.video_mediaplayer = true;
      engine.Global_XMLToPlay[20] = record;
      engine.Global_arrayChildrens[static_cast<size_t>(engine.beginItemSlot(20))].carregado = true;
    }
    record.name = "v";
    record.video_mediaplayer = false;
    record.resource = show.cachedUrl("v");
    engine.Global_XMLToPlay[21] = record;
    show.video().video_addToTimeline(21);
    ASSERT_TRUE(show.world.runUntil([&] { return show.loaded("v"); }, 5, 0.005));
    ScriptedVideoStream* stream = show.stream("v");
    const struct {
      double at;
      int pauses, seeks;
      double position;
    } steps[] = {{0.7, 0, 0, 0}, {0.8, 1, 0, 0}, {1.45, 1, 0, 0}, {1.55, 1, 1, 1}, {2.2, 1, 1, 1}, {2.3, 1, 2, 0}};
    double now = 0;
    for (const auto& step : steps) {
      show.world.runFor(step.at - now);
      now = step.at;
      EXPECT_EQ(stream->pauses(), afterVideo ? step.pauses : 0) << step.at;
      EXPECT_EQ(stream->seeks(), afterVideo ? step.seeks : 0) << step.at;
      EXPECT_EQ(stream->position(), afterVideo ? step.position : 0) << step.at;
    }
  }
}

// 5 s after its play, a video that has not moved off 0 s is sought to 0 s and played again, once;
// one that plays, one whose file lasts 5 s or less, and one whose timeline is paused by then are
// left alone.
TEST(RuntimeVideo, AVideoStillAt0sAfter5sIsStartedAgainOnce) {
  const struct {
    const char* name;
    bool standsStill;
    double duration;
    bool paused;
    int restarts;
  } cases[] = {
      {"playing", false, 30, false, 0},
      {"standing still", true, 30, false, 1},
      {"standing still, a file of 5 s", true, 5, false, 0},
      {"standing still, the timeline paused", true, 30, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoShow show;
    ScriptedMediaScript script;
    script.duration = c.duration;
    if (c.standsStill) script.failure = ScriptedMediaScript::Failure::NeverPlays;
    show.cacheVideo("v", script);
    show.start(videoItem("v", 30));
    ASSERT_TRUE(show.world.runUntil([&] { return show.app->engine.Global_itensExecutados > 0; }, 30, 0.005));
    ScriptedVideoStream* stream = show.stream("v");
    ASSERT_EQ(stream->seeks(), 1) << "started from 0 s at its play";
    show.world.runFor(3);
    if (c.paused) show.app->engine.pauseTimeline();
    show.world.runFor(1.95);
    EXPECT_EQ(stream->seeks(), 1);
    show.world.runFor(0.1);
    EXPECT_EQ(stream->seeks(), 1 + c.restarts);
    if (c.duration > 5) {
      show.world.runFor(10);
      EXPECT_EQ(stream->seeks(), 1 + c.restarts) << "once";
    }
  }
}

// A timeline restart while the video's end waits for a next item that is not there: the video
// is not repeated while it fades away, and the list plays again from it a few seconds later.
TEST(RuntimeVideo, ATimelineRestartDuringTheEndLeavesNoRepeatBehind) {
  VideoShow show(true);
  show.cacheVideo("v", 8);
  show.cache("x", "not a picture");
  show.start(videoItem("v", 8) + PictureShow::item("x"));
  ASSERT_TRUE(show.world.runUntil([&] { return show.stream("v") && !show.stream("v")->paused(); }, 40, 0.005));
  // The end's poll would repeat it at 10.075 s, while the restart fades it out.
  show.world.runFor(9.5);
  ASSERT_EQ(show.plays("v"), 1);
  show.app->engine.restartTimeline();
  show.world.runFor(1);
  EXPECT_EQ(show.plays("v"), 1) << "no repeat while the restart takes it away";
  ASSERT_TRUE(show.world.runUntil([&] { return show.plays("v") == 2; }, 4, 0.005));
  EXPECT_EQ(show.onScreen(), "v");
  show.world.runFor(0.5);
  EXPECT_FALSE(show.stream("v")->paused());
  EXPECT_EQ(show.decoder().peakOpenStreams(), 1);
}

// A video after a video waits for the decoder stream: it opens its file only once the video on
// screen has ended, faded and been disposed, and it is not primed.
TEST(RuntimeVideo, AVideoAfterAVideoWaitsForTheStream) {
  VideoShow show;
  show.cacheVideo("v1", 20);
  show.cacheVideo("v2", 20);
  show.start(videoItem("v1", 20) + videoItem("v2", 20));
  ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "v1"; }, 30));
  ASSERT_TRUE(show.world.runUntil([&] { return show.slotOf("v2") >= 0; }, 30));
  EXPECT_TRUE(show.slot("v2").aguardando_decoderStream);
  EXPECT_EQ(show.stream("v2"), nullptr) << "nothing of it is opened yet";
  ASSERT_TRUE(show.world.runUntil([&] { return show.stream("v2") != nullptr; }, 30));
  EXPECT_EQ(show.stream("v1"), nullptr) << "the video before is disposed first";
  EXPECT_GE(show.world.now(), 19.5);
  ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "v2"; }, 5));
  EXPECT_EQ(show.decoder().peakLoadedStreams(), 1);
}

// The wait's 100 ms check belongs to its item: once the waiting slot is disposed or cleared and
// given to another item, freeing the stream opens nothing in it.
TEST(RuntimeVideo, AWaitEndsWithItsSlot) {
  for (const bool cleared : {false, true}) {
    VideoShow show;
    show.cacheVideo("v1", 60);
    show.cacheVideo("v2", 20);
    show.start(videoItem("v1", 60) + videoItem("v2", 20));
    ASSERT_TRUE(show.world.runUntil([&] { return show.slotOf("v2") >= 0; }, 60));
    const int waiting = show.slotOf("v2");
    ASSERT_TRUE(show.slot("v2").aguardando_decoderStream);
    Engine& engine = show.app->engine;
    engine._dispose_item(waiting);
    if (cleared) {
      engine._limparTudo_Global_arrayChildrens(waiting);
      ItemSlot other;
      other.tipo = "imagem";
      other.name = "another item";
      other.disposed = -1;
      engine.Global_arrayChildrens[static_cast<size_t>(waiting)] = other;
    }
    const int opened = show.decoder().streamsCreated();
    show.video()._video_dispose(show.slotOf("v1"));
    ASSERT_TRUE(show.video().decoderStream_Disponivel());
    show.world.runFor(1);
    EXPECT_EQ(show.decoder().streamsCreated(), opened) << (cleared ? "cleared" : "disposed");
    const auto& loader = engine.Global_arrayChildrens[static_cast<size_t>(waiting)].loader;
    EXPECT_TRUE(!loader || loader->disposed());
  }
}

// The stream belongs to the slot that loaded it: disposing that slot frees it, whatever slot was
// allocated last, a native-player or another runtime video included; a slot that never held it
// frees nothing.
TEST(RuntimeVideo, TheStreamIsFreedByTheSlotThatHoldsIt) {
  VideoShow show;
  show.cacheVideo("v1", 60);
  show.cacheVideo("v2", 20);
  show.start(videoItem("v1", 60));
  ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "v1"; }, 30));
  Engine& engine = show.app->engine;
  RuntimeVideoItem& video = show.video();
  EXPECT_FALSE(video.decoderStream_Disponivel());

  // A native-player video is allocated after it: its dispose frees nothing.
  PlayRecord native = engine.Global_XMLToPlay[static_cast<size_t>(show.slot("v1").indexItemXMLToPlay)];
  native.name = "native";
  native.video_mediaplayer = true;
  engine.Global_XMLToPlay[20] = native;
  const int nativeSlot = engine.beginItemSlot(20);
  engine.Global_arrayChildrens[static_cast<size_t>(nativeSlot)].carregado = true;
  video._video_dispose(nativeSlot);
  EXPECT_FALSE(video.decoderStream_Disponivel());

  // The newest slot is a video that never held the stream; the holder's dispose frees it.
  engine._dispose_item(show.slotOf("v1"));
  EXPECT_TRUE(video.decoderStream_Disponivel());

  // So the next runtime video does not wait for a release that would never come.
  PlayRecord next = native;
  next.name = "v2";
  next.video_mediaplayer = false;
  next.resource = show.cachedUrl("v2");
  engine.Global_XMLToPlay[21] = next;
  video.video_addToTimeline(21);
  EXPECT_FALSE(show.slot("v2").aguardando_decoderStream);
  show.world.runFor(0.5);
  EXPECT_TRUE(show.loaded("v2"));
  EXPECT_FALSE(video.decoderStream_Disponivel());
}

// A file that does not load, or fails while on screen and then every time it is loaded again, is
// tried three times, each 1.1 s after a failure; the third failure is counted and reported once
// and counts the file as damaged in the status record the walker made for it. The failure
// handling takes the slot over at once while the video was preloading, 1 s later while it was on
// screen, and disposes it 1 s after that; the show goes on without a proof of play for a file
// that never showed.
TEST(RuntimeVideo, AFileThatFailsIsTriedThreeTimesThenCountedAndReportedOnce) {
  const struct {
    const char* name;
    bool onScreen;
    double disposedAfter;  // seconds after the third failure
  } cases[] = {{"never loads", false, 1}, {"fails on screen", true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoShow show(true);
    show.cachePicture("a", kRed);
    ScriptedMediaScript script;
    script.duration = 40;  // its almost-over time comes after the failures
    script.failure = ScriptedMediaScript::Failure::LoadError;
    script.errorKind = VideoErrorKind::InvalidStructure;
    script.errorText = "ended without a first frame";
    if (c.onScreen) {
      script.goodLoads = 1;
      script.errorAtSeconds = 2;
    }
    show.cacheVideo("bad", script);
    show.start(PictureShow::item("a") + videoItem("bad", 20));
    ASSERT_TRUE(show.world.runUntil([&] { return show.slotOf("bad") >= 0; }, 30, 0.005));
    const int slot = show.slotOf("bad");
    ItemSlot& s = show.app->engine.Global_arrayChildrens[static_cast<size_t>(slot)];
    const auto damagedCount = [&] {
      const auto& table = show.app->store.cacheFiles.Global_cacheResources_Status;
      const auto status = table.find("http://media.test/bad");
      return status == table.end() ? -1 : status->second.count_fails;
    };
    ASSERT_EQ(damagedCount(), 0) << "the walker made the file's status record";

    // Each failure, and the attempt that follows it.
    std::vector<double> failures, attempts;
    const auto stream = [&] { return show.world.backend->runtimeVideo.liveStream(show.cachedUrl("bad")); };
    int fails = 0, loads = 0;
    ASSERT_TRUE(show.world.runUntil(
        [&] {
          if (s.fails > fails) failures.push_back(show.world.now());
          fails = s.fails;
          const int now = stream() ? stream()->loads() : 0;
          if (now > loads && loads > 0) attempts.push_back(show.world.now());
          loads = std::max(loads, now);
          return show.app->store.Global_FalhasLoaders > 0;
        },
        60, 0.005));
    const double third = show.world.now();
    ASSERT_EQ(failures.size(), 2u);
    ASSERT_EQ(attempts.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(attempts[i] - failures[i], 1.1, 0.01) << "attempt " << i + 2;
    EXPECT_EQ(s.playing, c.onScreen ? 1 : 0) << "where it failed";
    ASSERT_TRUE(show.world.runUntil([&] { return s.disposed == 0 || s.name != "bad"; }, 5, 0.005));
    EXPECT_NEAR(show.world.now() - third, c.disposedAfter, 0.01);

    show.world.runFor(5);
    EXPECT_EQ(show.app->store.Global_FalhasLoaders, 1);
    EXPECT_EQ(damagedCount(), 1);
    EXPECT_EQ(show.errorReports("ClipFetcher -> 0::ended without a first frame"), 1u);
    EXPECT_EQ(show.onScreen(), "a") << "the show goes on";
    const auto log = show.playLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "play of bad"), c.onScreen ? 1 : 0);
  }
}

// The timeline's pause holds the video's picture and its timers; the resume goes on from there.
TEST(RuntimeVideo, PauseHoldsTheVideo) {
  VideoShow show;
  show.cacheVideo("v", 30);
  show.start(videoItem("v", 30));
  ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "v"; }, 30));
  show.world.runFor(3);
  show.app->engine.pauseTimeline();
  const double at = show.stream("v")->position();
  show.world.runFor(60);
  EXPECT_TRUE(show.stream("v")->paused());
  EXPECT_EQ(show.stream("v")->position(), at);
  EXPECT_EQ(show.onScreen(), "v");
  show.app->engine.resumeTimeline();
  show.world.runFor(1);
  EXPECT_FALSE(show.stream("v")->paused());
  EXPECT_NEAR(show.stream("v")->position(), at + 1, 0.05);
}

}  // namespace
}  // namespace krw
