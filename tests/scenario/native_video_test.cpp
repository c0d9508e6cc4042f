#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "PictureShow.h"
#include "engine/Engine.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/Stage.h"
#include "platform/scripted/ScriptedMediaPlayer.h"
#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"

namespace krw {
namespace {

using test::PictureShow;

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kThumbnailArgb = 0xFF336699;  // the sim player's thumbnails

// Each colour channel within a JPEG's tolerance.
bool nearRgb(uint32_t pixel, uint32_t argb) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((argb >> shift) & 0xFF)) > 24)
      return false;
  return true;
}

// The picture show with native videos: the sim's native player plays every video, and the
// player's trace lines are kept.
class VideoShow : public PictureShow {
 public:
  VideoShow() : PictureShow(true) {
    app->shell.traceConsole = [this](const std::string& line) { traces.push_back(line); };
    app->shell.Global_myTrace_Enabled = true;
  }

  ScriptedMediaFiles& files() { return world.backend->mediaFiles; }
  ScriptedMediaPlayer& player() { return world.backend->mediaPlayer; }

  void cacheVideo(const std::string& name, ScriptedMediaScript script = {}) {
    cache(name, "clip " + name);
    files().script(name, script);
  }
  static std::string video(const std::string& name, const std::string& length, const std::string& audio = "1",
                           const std::string& size = "") {
    const auto at = size.find('x');
    const std::string dims = at == std::string::npos ? ""
                                                     : "<width>" + size.substr(0, at) + "</width><height>" +
                                                           size.substr(at + 1) + "</height>";
    return "<item><type>video</type><hash>h-" + name + "</hash><name>" + name + "</name><cachename>" + name +
           "</cachename><resource>http://media.test/" + name + "</resource><length>" + length + "</length><audio>" +
           audio + "</audio>" + dims + "<info>play of " + name + "</info></item>";
  }

  // One video alone in the playlist, until it is on screen and its file has started.
  void playAlone(const std::string& name, ScriptedMediaScript script, const std::string& length,
                 const std::string& size = "", double settle = 0.5) {
    cacheVideo(name, script);
    start(video(name, length, "1", size));
    ASSERT_TRUE(playing(name));
    world.runFor(settle);
  }

  // The live slot of the item with that name.
  ItemSlot* slot(const std::string& name) {
    for (auto& s : app->engine.Global_arrayChildrens)
      if (s.name == name && s.disposed == -1) return &s;
    return nullptr;
  }
  int slotIndex(const std::string& name) {
    const ItemSlot* s = slot(name);
    return s ? static_cast<int>(s - app->engine.Global_arrayChildrens.data()) : -1;
  }
  // The item on screen: the one played last, while it plays.
  std::string shown() {
    const auto& slots = app->engine.Global_arrayChildrens;
    const ItemSlot& s = slots[static_cast<size_t>(app->engine.Global_antiItemFreezerHandler_itemtoupdate_index)];
    return s.playing == 1 ? s.name : "";
  }
  bool playing(const std::string& name, double limit = 30) {
    return world.runUntil([&] { return shown() == name; }, limit, 0.01);
  }
  size_t tracesWith(const std::string& text) const {
    return static_cast<size_t>(std::count_if(traces.begin(), traces.end(),
                                             [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  // Requests the player sent to URLs holding the text, with that form field.
  size_t sentWith(const std::string& urlPart, const std::string& key, const std::string& value) const {
    size_t n = 0;
    for (const auto& s : world.backend->http.sent()) {
      if (s.request.url.find(urlPart) == std::string::npos) continue;
      for (const auto& [k, v] : s.request.form) n += k == key && v == value;
    }
    return n;
  }
  size_t errorReports(const std::string& msg) const { return sentWith("/error", "msg", msg); }
  size_t requestsTo(const std::string& urlPart) const {
    const auto& sent = world.backend->http.sent();
    return static_cast<size_t>(std::count_if(
        sent.begin(), sent.end(), [&](const auto& s) { return s.request.url.find(urlPart) != std::string::npos; }));
  }
  size_t calls(const std::string& prefix) const {
    const auto& log = const_cast<VideoShow*>(this)->player().calls();
    return static_cast<size_t>(
        std::count_if(log.begin(), log.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }
  bool cached(const std::string& name) {
    return std::filesystem::exists(app->store.files.root() + "/" +
                                   *app->store.cacheFiles.cacheFilePath("global", name));
  }
  // The walker never adds again: the item on screen has to end on its own.
  void lockWalker(const std::string& name) {
    auto& engine = app->engine;
    engine._kill_timeoutitemrodando_delayedcall_in_item(slotIndex(name));
    slot(name)->timeToOut_itemRodando_called = true;
    engine.setGlobal_podeAddItem(0);
  }

  std::vector<std::string> traces;
};

// A picture, a video and a picture: the video plays in one view above the hidden layers, at 30
// frames a second at its start, 3 once it plays and 30 again near its end; its proof of play goes
// out once, at its first playing event; the picture after it destroys the view and fades in.
TEST(NativeVideo, APictureAVideoAndAPicturePlayInOrder) {
  VideoShow show;
  show.cachePicture("a", kRed);
  show.cacheVideo("v", {.duration = 20});
  show.cachePicture("b", 0xFF0000FF);
  show.start(PictureShow::item("a") + VideoShow::video("v", "20") + PictureShow::item("b"));
  ASSERT_TRUE(show.playing("a"));
  ASSERT_TRUE(show.playing("v", 11));
  EXPECT_EQ(show.rate(), 30);
  for (const char* layer : {"0", "1", "2", "3"}) EXPECT_FALSE(show.layer(layer).visible()) << layer;
  show.world.runFor(0.5);
  ASSERT_NE(show.player().liveView(), nullptr);
  EXPECT_EQ(show.player().liveView()->viewport(),
            (Viewport{0, 0, show.app->upkeep.get_screen_width(), show.app->upkeep.get_screen_height()}));
  EXPECT_EQ(show.rate(), 3);
  EXPECT_EQ(show.plays("v"), 1);
  show.world.runFor(17.5);  // 18 s in, the file 17.8 s: 90 % is not passed yet
  EXPECT_EQ(show.rate(), 3);
  show.world.runFor(1.5);
  EXPECT_EQ(show.rate(), 30);
  ASSERT_TRUE(show.playing("b", 3));
  EXPECT_EQ(show.player().liveView(), nullptr);
  EXPECT_EQ(show.calls("destroy"), 1u);
  show.world.runFor(1.2);
  const std::string layer = show.slot("b")->id_container;
  EXPECT_TRUE(show.layer(layer).visible());
  EXPECT_DOUBLE_EQ(show.layer(layer).alpha(), 1);
  EXPECT_EQ(show.plays("v"), 1);
  show.world.runFor(5);
  std::vector<std::string> played;
  for (const auto& msg : show.playLog())
    if (msg.starts_with("play of ")) played.push_back(msg);
  EXPECT_EQ(played, (std::vector<std::string>{"play of a", "play of v", "play of b"}));
}

// Two videos in a row share the view; the audio setting decides each file's volume.
TEST(NativeVideo, ConsecutiveVideosShareTheViewAtTheVolumeTheAudioSettingGives) {
  struct Case {
    int audioSetting;
    const char* itemAudio;
    const char* volume;
  };
  for (const Case c :
       {Case{0, "1", "volume 0"}, Case{1, "0", "volume 0"}, Case{1, "1", "volume 1"}, Case{2, "0", "volume 1"}}) {
    VideoShow show;
    show.app->players.Global_audioHabilitado_status = c.audioSetting;
    show.cacheVideo("v", {.duration = 10});
    show.cacheVideo("w", {.duration = 10});
    show.start(VideoShow::video("v", "10", c.itemAudio) + VideoShow::video("w", "10", c.itemAudio));
    ASSERT_TRUE(show.playing("v"));
    ASSERT_TRUE(show.playing("w"));
    show.world.runFor(0.5);
    EXPECT_EQ(show.player().viewsCreated(), 1) << c.audioSetting << c.itemAudio;
    EXPECT_EQ(show.calls(c.volume), 2u) << c.audioSetting << c.itemAudio;
    EXPECT_EQ(show.calls("volume"), 2u) << "the pending volume is handed over once per file";
  }
}

// The almost-over time by the item's length, and what its action does: below 2 s it asks for a
// quick add, otherwise it only releases the walker. A length that is not a number reads as 60 s.
TEST(NativeVideo, AlmostOverAndSafetyEndByLength) {
  struct Case {
    const char* length;
    double almostOver;
    double safetyEnd;
  };
  for (const Case c :
       {Case{"2", 1.1, 122}, Case{"9", 1.1, 129}, Case{"10", 5, 130}, Case{"15", 7.5, 135}, Case{"16", 1.1, 136},
        Case{"19", 1.1, 139}, Case{"20", 5, 140}, Case{"60", 45, 180}, Case{"soon", 45, 180}}) {
    VideoShow show;
    show.cacheVideo("v", {.duration = 500});
    show.cachePicture("p", kRed);
    show.start(VideoShow::video("v", c.length) + PictureShow::item("p"));
    ASSERT_TRUE(show.playing("v")) << c.length;
    ItemSlot& s = *show.slot("v");
    EXPECT_DOUBLE_EQ(s.timeToOut_itemRodando, c.almostOver) << c.length;
    EXPECT_DOUBLE_EQ(s.delayedcall_time, c.safetyEnd) << c.length;
    EXPECT_TRUE(std::isfinite(s._disposeItemAnterior_time)) << c.length;
    auto& engine = show.app->engine;
    engine.setGlobal_podeAddItem(0);
    show.world.runFor(c.almostOver + 0.02);
    EXPECT_TRUE(s.timeToOut_itemRodando_called) << c.length;
    // A quick add unlocks the walker and runs it two frames later; a release only unlocks it.
    EXPECT_EQ(engine.Global_podeAddItem, c.almostOver < 2 ? 0 : 1) << c.length;
    if (c.almostOver < 2) {
      EXPECT_TRUE(show.world.runUntil([&] { return show.slot("p") != nullptr; }, 1)) << c.length;
    }
  }
}

// The playing event compares the file with the item: much shorter lets the end poll force the
// next item, somewhat shorter only marks it; a file of 1 s or less is not compared.
TEST(NativeVideo, PlayingEventThresholdsAtTheirBoundaries) {
  struct Case {
    double duration;
    bool forced;
    int alert;
  };
  for (const Case c :
       {Case{12, false, 1}, Case{12.5, true, 0}, Case{54.5, true, 0}, Case{55, false, 1}, Case{56.5, false, 1},
        Case{57, false, 0}, Case{3, false, 0}, Case{3.5, false, 1}, Case{1, false, 0}}) {
    VideoShow show;
    show.playAlone("v", {.duration = c.duration}, "60");
    const ItemSlot& s = *show.slot("v");
    EXPECT_TRUE(s.Already_HasSomePlayingState) << c.duration;
    EXPECT_EQ(s.pode_usar_delayedcall_forcado, c.forced) << c.duration;
    EXPECT_EQ(s.alertInfo, c.alert) << c.duration;
    EXPECT_EQ(show.plays("v"), 1) << c.duration;
  }
}

// A file with three recorded playback errors is deleted at its next error; the end action counts
// the failure against the download too and deletes the file once that count is above 2. Both
// happen at the moment of the error event.
TEST(NativeVideo, DamagedFileCountsDeleteTheCachedFile) {
  struct Case {
    int accessErrors;
    int countFails;
    bool nextLoaded;
    bool deleted;
    int errorsAfter;
    int countFailsAfter;
  };
  for (const Case c : {Case{0, 0, false, false, 1, 1}, Case{2, 0, false, false, 3, 1}, Case{3, 0, false, true, 3, 1},
                       Case{0, 2, false, true, 1, 0}, Case{0, 2, true, false, 1, 2}}) {
    VideoShow show;
    show.cachePicture("p", kRed);
    show.cacheVideo("v", {.duration = 100, .errorAtSeconds = 8});
    show.start(VideoShow::video("v", c.nextLoaded ? "10" : "60") + PictureShow::item("p"));
    ASSERT_TRUE(show.playing("v"));
    auto& access = show.app->store.cacheAccess;
    ASSERT_NE(access.Global_AcessControl.find("global/v"), nullptr);
    access.Global_AcessControl.find("global/v")->errors = std::to_string(c.accessErrors);
    show.app->store.cacheFiles.Global_cacheResources_Status["http://media.test/v"].count_fails = c.countFails;
    show.world.runFor(8.15);  // just before the error
    EXPECT_TRUE(show.cached("v"));
    show.world.runFor(0.1);
    EXPECT_EQ(show.cached("v"), !c.deleted) << c.accessErrors << "/" << c.countFails;
    EXPECT_EQ(access.get_itemErrorsCount("global/v"), c.errorsAfter) << c.accessErrors << "/" << c.countFails;
    EXPECT_EQ(show.app->store.cacheFiles.Global_cacheResources_Status["http://media.test/v"].count_fails,
              c.countFailsAfter)
        << c.accessErrors << "/" << c.countFails;
    EXPECT_EQ(show.errorReports("_mediaplayer_ERROR -> 1::MEDIA_ERROR_UNKNOWN"), 1u);
    // The error ends the item: the picture follows.
    EXPECT_TRUE(show.playing("p", 5));
  }
}

// A file that loads and never plays: 10 s after its loaded event the internal error follows. The
// first of the run ends the item and is counted and reported; the second, online and outside the
// recreate-on-play mode, only asks the server for that mode; offline or in that mode each one is
// handled as the first.
TEST(NativeVideo, InternalErrorEscalation) {
  struct Case {
    const char* name;
    int earlier;
    bool online;
    bool recreate;
    bool ended;
  };
  for (const Case c : {Case{"first", 0, true, false, true}, Case{"second online", 1, true, false, false},
                       Case{"second offline", 1, false, false, true}, Case{"recreate mode", 1, true, true, true}}) {
    VideoShow show;
    show.cachePicture("p", kRed);
    show.cacheVideo("v", {.duration = 30, .failure = ScriptedMediaScript::Failure::NeverPlays});
    show.app->players.Global_mediaplayer_ERROR_INTERNAL_count = c.earlier;
    if (c.recreate) {
      show.app->players.Global_MediaPlayer_recriarOnPlay = true;
      show.app->players.Global_MediaPlayerVideo = MediaPlayerVideoField::Placeholder;
    }
    show.start(VideoShow::video("v", "30") + PictureShow::item("p"));
    ASSERT_TRUE(show.playing("v")) << c.name;
    const double loadedAt = show.world.now() + (c.recreate ? 1.2 : 0.2);
    show.world.runUntil([&] { return show.world.now() >= loadedAt + 9.9; }, 15);
    show.app->upkeep.Global_isOnline = c.online;
    EXPECT_EQ(show.app->players.Global_mediaplayer_ERROR_INTERNAL_count, c.earlier) << c.name;
    show.world.runFor(0.3);
    EXPECT_EQ(show.app->players.Global_mediaplayer_ERROR_INTERNAL_count, c.earlier + 1) << c.name;
    EXPECT_EQ(show.sentWith("/putonlinecommand2", "command", "set__video_player_recriar_on_play"), c.ended ? 0u : 1u)
        << c.name;
    EXPECT_EQ(show.sentWith("/putonlinecommand2", "restart_on_success", "true"), c.ended ? 0u : 1u) << c.name;
    // The report goes out only while the player is online.
    EXPECT_EQ(show.errorReports("_mediaplayer_ERROR_INTERNAL"), c.ended && c.online ? 1u : 0u) << c.name;
    EXPECT_EQ(show.app->store.cacheAccess.get_itemErrorsCount("global/v"), c.ended ? 1 : 0) << c.name;
    show.world.runFor(1);
    EXPECT_EQ(show.shown() == "p", c.ended) << c.name;
    // A video that never played has sent no proof of play.
    EXPECT_EQ(show.plays("v"), 0) << c.name;
  }
}

// The loaded watchdog does nothing once its item has played, has been disposed, is no longer the
// view's item or has already failed with an error event.
TEST(NativeVideo, TheLoadedWatchdogKeepsQuietWhenItsItemIsSettled) {
  enum class Settled { NotAtAll, Played, Disposed, NotCurrent, ErrorEvent };
  struct Case {
    Settled settled;
    int internalErrors;
  };
  for (const Case c : {Case{Settled::NotAtAll, 1}, Case{Settled::Played, 0}, Case{Settled::Disposed, 0},
                       Case{Settled::NotCurrent, 0}, Case{Settled::ErrorEvent, 0}}) {
    VideoShow show;
    const bool plays = c.settled == Settled::Played;
    show.cacheVideo("v",
                    {.duration = 30,
                     .failure = plays ? ScriptedMediaScript::Failure::None : ScriptedMediaScript::Failure::NeverPlays});
    show.start(VideoShow::video("v", "30"));
    ASSERT_TRUE(show.playing("v"));
    show.world.runFor(3);
    const int index = show.slotIndex("v");
    auto& players = show.app->players;
    if (c.settled == Settled::Disposed) show.app->engine._dispose_item(index);
    if (c.settled == Settled::NotCurrent) players.Global_MediaPlayerVideo_indexAtualEmExecucao = (index + 1) % 5;
    if (c.settled == Settled::ErrorEvent) players._mediaplayer_ERROR(7, "decoder gone");
    show.world.runFor(8);
    EXPECT_EQ(players.Global_mediaplayer_ERROR_INTERNAL_count, c.internalErrors) << static_cast<int>(c.settled);
  }
}

// The end action by the slot's marks and whether the next item is loaded.
TEST(NativeVideo, EndActionBranches) {
  enum class Outcome { PlaysNext, Repeats, AddsAndPlays, RepeatsAfterPoll, ForcesAQuickAdd };
  struct Case {
    const char* name;
    bool nextLoaded;
    bool repetir;
    bool error;
    bool justNext;
    bool almostOverRan;
    bool forced;
    Outcome outcome;
    double within;
  };
  for (const Case c : {
           Case{"next loaded", true, false, false, false, false, false, Outcome::PlaysNext, 0.1},
           Case{"error, next loaded", true, false, true, false, false, false, Outcome::PlaysNext, 0.1},
           Case{"walker chose it again", false, true, false, false, false, false, Outcome::Repeats, 0.1},
           Case{"error, walker not yet released", false, false, true, false, false, false, Outcome::AddsAndPlays, 1},
           Case{"just next, walker not yet released", false, false, false, true, false, false, Outcome::AddsAndPlays,
                1},
           Case{"error, nothing comes", false, false, true, false, true, false, Outcome::RepeatsAfterPoll, 16.05},
           Case{"nothing comes", false, false, false, false, true, false, Outcome::RepeatsAfterPoll, 6.05},
           Case{"much shorter file", false, false, false, false, true, true, Outcome::ForcesAQuickAdd, 4.5},
       }) {
    VideoShow show;
    show.cachePicture("p", kRed);
    show.cacheVideo("v", {.duration = 500});
    show.start(VideoShow::video("v", c.nextLoaded ? "10" : "60") + PictureShow::item("p"));
    ASSERT_TRUE(show.playing("v")) << c.name;
    show.world.runFor(c.nextLoaded ? 7 : 2);
    if (!c.nextLoaded) show.lockWalker("v");
    ItemSlot& s = *show.slot("v");
    ASSERT_EQ(show.slot("p") != nullptr, c.nextLoaded) << c.name;
    s.repetir = c.repetir;
    s.player_error = c.error;
    s.just_next = c.justNext;
    s.pode_usar_delayedcall_forcado = c.forced;
    if (!c.almostOverRan) {
      s.timeToOut_itemRodando_called = false;
      show.app->engine.setGlobal_podeAddItem(0);
      s.timeToOut_itemRodando_delayedCall = show.world.platform().timers.delayedCall(1000, [&show] {
        show.slot("v")->timeToOut_itemRodando_called = true;
        show.app->engine.addDinamicItem_and_Play(true);
      });
    }
    s.delayedcall->complete();
    if (c.outcome == Outcome::RepeatsAfterPoll) {
      show.world.runFor(c.within - 1);
      EXPECT_EQ(show.slot("v")->repeticoes, 0) << c.name;
    }
    show.world.runFor(c.outcome == Outcome::RepeatsAfterPoll ? 1 : c.within);
    switch (c.outcome) {
      case Outcome::PlaysNext:
      case Outcome::AddsAndPlays:
      case Outcome::ForcesAQuickAdd: EXPECT_TRUE(show.playing("p", 1)) << c.name; break;
      case Outcome::Repeats:
      case Outcome::RepeatsAfterPoll:
        EXPECT_EQ(show.slot("v")->repeticoes, 1) << c.name;
        EXPECT_EQ(show.plays("v"), 2) << c.name;
        break;
    }
  }
}

// Without a view (the player in the background) the item gives way on its short timings.
TEST(NativeVideo, WithoutAViewTheItemGivesWayAfterOneAndFiveSeconds) {
  VideoShow show;
  show.player().setCanCreateViews(false);
  show.cachePicture("p", kRed);
  show.cacheVideo("v", {.duration = 30});
  show.start(PictureShow::item("p") + VideoShow::video("v", "30"));
  ASSERT_TRUE(show.playing("p"));
  ASSERT_TRUE(show.playing("v", 11));
  const ItemSlot& s = *show.slot("v");
  EXPECT_DOUBLE_EQ(s._disposeItemAnterior_time, 1);
  EXPECT_DOUBLE_EQ(s.timeToOut_itemRodando, 1);
  EXPECT_DOUBLE_EQ(s.delayedcall_time, 5);
  const double since = show.world.now();
  ASSERT_TRUE(show.playing("p", 10));
  EXPECT_NEAR(show.world.now() - since, 5, 0.1);
  EXPECT_EQ(show.plays("v"), 0);
}

// In the recreate-on-play mode every file gets a fresh view and starts loading 1 s after its play;
// the item after a video starts 0.5 s after the end action.
TEST(NativeVideo, RecreateOnPlayTimeline) {
  VideoShow show;
  show.app->players.Global_MediaPlayer_recriarOnPlay = true;
  show.app->players.Global_MediaPlayerVideo = MediaPlayerVideoField::Placeholder;
  show.cacheVideo("v", {.duration = 4});
  show.cacheVideo("w", {.duration = 4});
  show.start(VideoShow::video("v", "4") + VideoShow::video("w", "4"));
  for (const char* name : {"v", "w"}) {
    ASSERT_TRUE(show.playing(name));
    const double played = show.world.now();
    const size_t loads = show.calls("load");
    show.world.runUntil([&] { return show.calls("load") > loads; }, 3, 0.01);
    EXPECT_NEAR(show.world.now() - played, 1, 0.02) << name;
    EXPECT_EQ(show.calls("create"), loads + 1) << name;
    // The file ends 4 s after its load; the next item starts half a second later.
    const double loadedAt = show.world.now();
    const std::string other = std::string(name) == "v" ? "w" : "v";
    ASSERT_TRUE(show.playing(other, 10));
    EXPECT_NEAR(show.world.now() - loadedAt, 0.2 + 4 + 0.5, 0.05) << name;
  }
  EXPECT_EQ(show.player().viewsCreated(), 2);
}

// The view's handlers of ready and progress: a pending volume is handed over once, a volume of 0
// like any other; the rate goes back to 30 only beyond 90 % of the progress.
TEST(NativeVideo, ReadyAndProgressHandlers) {
  VideoShow show;
  show.playAlone("v", {.duration = 100}, "100");
  auto& players = show.app->players;
  const size_t volumes = show.calls("volume");
  players._mediaplayer_READY();
  EXPECT_EQ(show.calls("volume"), volumes);
  players.Global_MediaPlayer_setVolumePending = 0;
  players._mediaplayer_READY();
  EXPECT_EQ(show.player().calls().back(), "volume 0");
  EXPECT_FALSE(players.Global_MediaPlayer_setVolumePending);
  players._mediaplayer_PLAYINGSTATE();
  EXPECT_EQ(show.calls("volume"), volumes + 1);

  struct Case {
    double current;
    double total;
    double rate;
  };
  for (const Case c : {Case{90, 100, 3}, Case{50, 0, 3}, Case{90.1, 100, 30}, Case{95, 100, 30}}) {
    players._mediaplayer_PROGRESS(c.current, c.total);
    EXPECT_EQ(show.rate(), c.rate) << c.current << "/" << c.total;
  }
}

// Pause and play act only on a change; hiding pauses the view and shrinks it to nothing, showing
// restores full screen and resumes; none of them acts once the file has completed.
TEST(NativeVideo, PauseResizeAndVisibility) {
  VideoShow show;
  show.playAlone("v", {.duration = 20}, "60", "", 1);
  auto& players = show.app->players;
  ScriptedMediaPlayerView& view = *show.player().liveView();
  players._mediaplayer_pause();
  players._mediaplayer_pause();
  EXPECT_EQ(show.calls("pause"), 1u);
  players._mediaplayer_play();
  players._mediaplayer_play();
  EXPECT_EQ(show.calls("play"), 1u);
  players._mediaplayer_visibility(false);
  EXPECT_FALSE(view.playing());
  EXPECT_EQ(view.viewport(), (Viewport{-1, -1, 0, 0}));
  EXPECT_FALSE(view.viewportOn());
  players._mediaplayer_visibility(true);
  EXPECT_TRUE(view.playing());
  EXPECT_EQ(view.viewport().width, show.app->upkeep.get_screen_width());
  EXPECT_TRUE(view.viewportOn());
  show.world.runFor(20);  // completed: the item no longer plays
  EXPECT_FALSE(players.mediaplayer_esta_reproduzindo());
  const size_t resizes = show.calls("resize");
  players._mediaplayer_visibility(false);
  players._mediaplayer_resize(0, 0, 100, 100);
  EXPECT_EQ(show.calls("resize"), resizes);
}

// HOME holds the video on screen, its picture and its timers, until the next activation: then it
// plays on from where it stood and ends on time.
TEST(NativeVideo, HomeHoldsTheVideoUntilTheNextActivation) {
  VideoShow show;
  show.playAlone("v", {.duration = 20}, "20", "", 1);
  ScriptedMediaPlayerView& view = *show.player().liveView();
  const auto send = [&](AppStateType type, AppStateCode code) {
    show.world.backend->device.app().injectState({type, code});
    show.world.runFor(0.01);
  };
  send(AppStateType::Deactivate, AppStateCode::Home);
  const double heldAt = view.position();
  show.world.runFor(30);
  EXPECT_FALSE(view.playing());
  EXPECT_NEAR(view.position(), heldAt, 0.1) << "the picture stands still";
  EXPECT_NE(show.slot("v"), nullptr) << "the item is still the one on screen";
  send(AppStateType::Activate, AppStateCode::None);
  show.world.runFor(1);
  EXPECT_TRUE(view.playing());
  EXPECT_GT(view.position(), heldAt);
}

// A screenshot while a video plays: a thumbnail of the file at the moment on screen (never before
// its start), a third of the screen or of a smaller video, the view paused until 2 frames after it.
// The thumbnail, not the stage behind the view, becomes the stored screenshot, at its own size.
// A size that is no number counts as none.
TEST(NativeVideo, ScreenshotThumbnail) {
  struct Case {
    double at;  // seconds into the file when the screenshot is taken
    const char* size;
    const char* thumbnailSize;
    double thumbnailAt;
  };
  for (const Case c : {Case{0.05, "", "640x360", 0}, Case{5, "1920x1080", "640x360", 4.85},
                       Case{5, "600x300", "200x100", 4.85}, Case{5, "abcxdef", "640x360", 4.85}}) {
    SCOPED_TRACE(c.thumbnailSize + std::string(" at ") + std::to_string(c.at));
    VideoShow show;
    show.cacheVideo("v", {.duration = 20, .loadSeconds = 0.01});
    show.start(VideoShow::video("v", "60", "1", c.size));
    ASSERT_TRUE(
        show.world.runUntil([&] { return show.player().liveView() && show.player().liveView()->playing(); }, 30, 0.01));
    show.world.runFor(c.at);
    show.app->upkeep.takeScreenshot();
    const double frame = 1 / show.rate();
    show.world.runFor(2 * frame + 0.01);
    const auto& calls = show.player().calls();
    const auto thumbnail =
        std::find_if(calls.begin(), calls.end(), [](const auto& s) { return s.starts_with("thumbnail"); });
    ASSERT_NE(thumbnail, calls.end());
    const auto at = thumbnail->rfind(' ');
    EXPECT_TRUE(thumbnail->substr(0, at).ends_with(c.thumbnailSize)) << *thumbnail;
    EXPECT_NEAR(std::stod(thumbnail->substr(at + 1)), c.thumbnailAt, 0.02) << *thumbnail;
    EXPECT_FALSE(show.player().liveView()->playing());
    show.world.runFor(0.1 + 3 * frame);
    EXPECT_TRUE(show.player().liveView()->playing());
    show.world.runFor(2 * frame + 5);
    const auto stored = decodeImageFile(show.app->store.files.root() + "/cache/screenshot.jpg");
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(std::to_string(stored.bitmap->width()) + "x" + std::to_string(stored.bitmap->height()), c.thumbnailSize);
    EXPECT_TRUE(nearRgb(stored.bitmap->pixel(stored.bitmap->width() / 2, stored.bitmap->height() / 2), kThumbnailArgb));
    EXPECT_GE(show.requestsTo("/putscreenshot"), 1u);
  }
}

// A thumbnail that fails gives no screenshot at all (not the stage behind the view), and the
// paused view plays on.
TEST(NativeVideo, AFailedThumbnailGivesNoScreenshotAndPlaysOn) {
  VideoShow show;
  show.playAlone("v", {.duration = 20, .thumbnailFails = true}, "60", "", 2);
  show.app->upkeep.takeScreenshot();
  show.world.runFor(5);
  EXPECT_EQ(show.calls("thumbnail"), 1u);
  EXPECT_TRUE(show.player().liveView()->playing());
  EXPECT_EQ(show.tracesWith("the thumbnail failed"), 1u);
  EXPECT_FALSE(std::filesystem::exists(show.app->store.files.root() + "/cache/screenshot.jpg"));
  EXPECT_EQ(show.requestsTo("/putscreenshot"), 0u);
}

// Both holds of the item on screen, the timeline's and the application state's, stop the file
// where it is and keep the item on screen past its end; the release plays on from there, and
// the item ends once the rest of its file has played.
TEST(NativeVideo, HoldsPauseTheFileAndReleasesPlayOn) {
  struct Case {
    const char* name;
    void (Engine::*hold)(bool);
    void (Engine::*release)();
  };
  for (const Case c : {Case{"timeline", &Engine::pauseTimeline, &Engine::resumeTimeline},
                       Case{"application state", &Engine::_pause_current_item, &Engine::_resume_current_item}}) {
    SCOPED_TRACE(c.name);
    VideoShow show;
    show.cacheVideo("v", {.duration = 10});
    show.cachePicture("b", kRed);
    show.start(VideoShow::video("v", "10") + PictureShow::item("b"));
    ASSERT_TRUE(show.playing("v"));
    show.world.runFor(3);
    ScriptedMediaPlayerView& view = *show.player().liveView();
    auto& engine = show.app->engine;
    (engine.*c.hold)(false);
    const double at = view.position();
    show.world.runFor(60);
    ASSERT_EQ(show.player().liveView(), &view) << "the view went while held";
    EXPECT_FALSE(view.playing());
    EXPECT_DOUBLE_EQ(view.position(), at);
    EXPECT_EQ(show.shown(), "v");
    (engine.*c.release)();
    show.world.runFor(1);
    EXPECT_TRUE(view.playing());
    EXPECT_NEAR(view.position(), at + 1, 0.05);
    EXPECT_EQ(show.shown(), "v");
    EXPECT_TRUE(show.playing("b", 10));
    EXPECT_EQ(show.plays("v"), 1);
  }
}

}  // namespace
}  // namespace krw
