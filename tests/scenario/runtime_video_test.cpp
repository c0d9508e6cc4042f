// Videos on the runtime's own decoder under the sim backend: lengths and timers from the file,
// the transitions by the item before, the single decoder stream, failures and an hour of show.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "PictureShow.h"
#include "players/RuntimeVideoItem.h"
#include "shell/PlayerApp.h"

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

  void cacheVideo(const std::string& name, double duration, double frameRate = 30) {
    cache(name, "video bytes of " + name);
    ScriptedMediaScript script;
    script.duration = duration;
    script.frameRate = frameRate;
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
  ItemSlot& slot(const std::string& name) { return app->engine.Global_arrayChildrens.at(static_cast<size_t>(slotOf(name))); }
  bool loaded(const std::string& name) { return slotOf(name) >= 0 && slot(name).carregado; }
};

// The item's length once its file has loaded, from the playlist's length and the file's duration.
TEST(RuntimeVideo, TheLengthComesFromTheFileWhenThePlaylistGivesNoneOrAFairShare) {
  const struct {
    std::optional<int> length;
    double duration;
    double expected;
  } cases[] = {
      {std::nullopt, 37.6, 37.6}, {std::nullopt, 0, 120}, {30, 45.4, 45},
      {30, 6.2, 6},               {100, 15, 100},         {10, 0.8, 10},
  };
  for (const auto& c : cases) {
    VideoShow show;
    show.cacheVideo("v", c.duration);
    show.start(videoItem("v", c.length));
    ASSERT_TRUE(show.world.runUntil([&] { return show.loaded("v"); }, 10)) << c.duration;
    ASSERT_TRUE(show.slot("v").length);
    EXPECT_DOUBLE_EQ(*show.slot("v").length, c.expected) << "length " << c.length.value_or(-1) << ", file " << c.duration;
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
// when its container comes forward, and what happened to the item before.
TEST(RuntimeVideo, TheTransitionFollowsTheItemBefore) {
  const struct {
    const char* name;
    bool photoFirst;  // else the video is the run's first item
    bool transitions;
    double startsAfter;   // the video moves this long after its play
    double photoGoneAfter;  // the photo's container is hidden, and its slot disposed, by then
  } cases[] = {
      {"first item", false, true, 0, 0},
      {"after a photo, with transitions", true, true, 1.15, 1.0},
      {"after a photo, without transitions", true, false, 0, 0},
  };
  for (const auto& c : cases) {
    VideoShow show;
    show.app->players.Global_usarTransicao = c.transitions;
    show.cachePicture("p", kRed);
    show.cacheVideo("v", 30);
    show.start((c.photoFirst ? PictureShow::item("p") : "") + videoItem("v", 30));
    const int playsBefore = c.photoFirst ? 1 : 0;
    // The play counts itself at once: that is its moment.
    ASSERT_TRUE(show.world.runUntil([&] { return show.app->engine.Global_itensExecutados > playsBefore; }, 40, 0.005))
        << c.name;
    const double played = show.world.now();
    const std::string container = show.slot("v").id_container;
    ASSERT_TRUE(show.world.runUntil([&] { return !show.stream("v")->paused(); }, 5, 0.005)) << c.name;
    EXPECT_NEAR(show.world.now() - played, c.startsAfter, 0.03) << c.name;
    show.world.runFor(0.1);
    const int photoSlot = show.slotOf("p");
    EXPECT_TRUE(show.layer(container).visible()) << c.name;
    EXPECT_EQ(show.layer(container).alpha(), 1) << c.name;
    if (c.photoFirst) {
      EXPECT_EQ(photoSlot, -1) << c.name << ": the photo's slot is disposed by then";
      EXPECT_FALSE(show.layer(container == "1" ? "2" : "1").visible()) << c.name;
    }
    EXPECT_EQ(show.stream("v")->volume(), 0.4) << c.name;
    EXPECT_EQ(show.rate(), 30) << c.name << ": the file's own rate";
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
  EXPECT_EQ(show.decoder().peakLoadedStreams(), 1);
  std::vector<std::string> played;
  for (const auto& msg : show.playLog())
    if (msg.starts_with("play of ")) played.push_back(msg);
  EXPECT_EQ(played, reports);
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

// A file that does not load is tried three times 1.1 s apart, counted and reported once, and
// counted as damaged; the show goes on without a proof of play for it.
TEST(RuntimeVideo, AFileThatNeverLoadsIsSkippedAndCountedOnce) {
  VideoShow show(true);
  show.cachePicture("a", kRed);
  show.cache("bad", "truncated");
  ScriptedMediaScript script;
  script.failure = ScriptedMediaScript::Failure::LoadError;
  script.errorKind = VideoErrorKind::InvalidStructure;
  script.errorText = "ended without a first frame";
  show.world.backend->mediaFiles.script("bad", script);
  show.start(PictureShow::item("a") + videoItem("bad", 20));
  ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "a"; }, 30));
  auto& status = show.app->store.cacheFiles.Global_cacheResources_Status["http://media.test/bad"];
  const int failsBefore = status.count_fails;
  show.world.runFor(12);
  EXPECT_EQ(show.app->store.Global_FalhasLoaders, 1);
  EXPECT_EQ(status.count_fails, failsBefore + 1);
  EXPECT_EQ(show.onScreen(), "a") << "the picture goes on";
  for (const auto& msg : show.playLog()) EXPECT_NE(msg, "play of bad");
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
