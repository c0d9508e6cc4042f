/*
 * Runs the whole player against a simulated platform and clock, and checks what start-up leaves
 * behind: the display layers, the download queues, and the timed steps from a loaded playlist to
 * the start of the walker. The usual pattern is to build a rig, run past the first frame, plant
 * state by hand, run on and compare. Times in the expectations count from the start-up frame, not
 * from the world's zero, which is why kFirstFrame is added to so many waits. The first-item tests
 * share two helpers: one plants the state of a loaded playlist, the other reads from the recorded
 * percentages when the trigger fired.
 */
#include <gtest/gtest.h>

#include "StartupRig.h"
#include "engine/Engine.h"
#include "platform/display/RectNode.h"
#include "platform/net/LoaderQueue.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {
namespace {

using test::StartupRig;

// Seconds by which a recorded time may miss its expected value; a step that came one half-second
// tick late still fails.
constexpr double kTolerance = 0.015;

// The two builds must agree on order, visibility and size; only the fill colours differ, and a
// release build fills all four with 0.
TEST(StartupLayers, SixLayersBottomToTopWithTheirStartState) {
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug build" : "release build");
    test::SimWorld world;
    PlayerSettings settings;
    settings.debugBuild = debug;
    PlayerApp app(world.platform(), settings);
    world.runFor(test::kFirstFrame);
    struct Layer {
      const char* key;
      std::optional<uint32_t> fill;  // none: empty
      bool shown;
    } layers[] = {{"0", debug ? 0xB3B3B3 : 0, true},  {"1", debug ? 0xF0B006 : 0, false},
                  {"2", debug ? 0x8A06F0 : 0, false}, {"3", debug ? 0x06F032 : 0, false},
                  {"00", std::nullopt, true},         {"10", std::nullopt, true}};
    // The stage's child order is the stacking order, so place i is compared with the layer found
    // by key, which proves both the key and the position.
    const auto& stacked = world.platform().stage.root()->children();
    ASSERT_EQ(stacked.size(), std::size(layers));
    for (size_t i = 0; i < std::size(layers); ++i) {
      const auto& l = layers[i];
      const auto layer = app.shell.Global_Containers[l.key];
      ASSERT_TRUE(layer) << l.key;
      EXPECT_EQ(stacked[i], layer) << l.key << " at place " << i;
      EXPECT_EQ(layer->visible(), l.shown) << l.key;
      // Alpha has to follow visibility: a hidden layer also starts at 0, not merely switched off
      // at full alpha.
      EXPECT_EQ(layer->alpha(), l.shown ? 1 : 0) << l.key;
      if (!l.fill) {
        // Layer "10" may already hold children at this moment, so only "00" is required to be
        // empty.
        EXPECT_TRUE(l.key == std::string("10") || layer->children().empty()) << l.key;
        continue;
      }
      ASSERT_EQ(layer->children().size(), 1u) << l.key;
      // The cast gives null for any other kind of node, so the assertion below must come before
      // the colour and size are read.
      const auto rect = std::dynamic_pointer_cast<RectNode>(layer->children().front());
      ASSERT_TRUE(rect) << l.key;
      EXPECT_EQ(rect->color(), *l.fill) << l.key;
      EXPECT_EQ(rect->fillAlpha(), 1) << l.key;
      EXPECT_EQ(rect->width(), 1920) << l.key;
      EXPECT_EQ(rect->height(), 1080) << l.key;
    }
  }
}

TEST(StartupQueues, FourQueuesWithTheirConnectionLimits) {
  StartupRig run;
  run.runFor(test::kFirstFrame);
  const std::pair<const char*, std::pair<const char*, int>> expected[] = {{"main", {"mainQueue", 2}},
                                                                          {"video", {"videoQueue", 1}},
                                                                          {"imagem", {"imagemQueue", 2}},
                                                                          {"gif", {"gifQueue", 1}}};
  auto& shell = run.app->shell;
  // The size is checked before any lookup by key, so a lookup that added an entry could not hide a
  // missing queue.
  ASSERT_EQ(shell.Download_Queue.size(), 4u);
  for (const auto& [key, queue] : expected) {
    ASSERT_TRUE(shell.Download_Queue[key]) << key;
    EXPECT_EQ(shell.Download_Queue[key]->name(), queue.first);
    EXPECT_EQ(shell.Download_Queue[key]->maxConnections(), queue.second);
    EXPECT_EQ(shell.Download_Progress[key].bytesLoaded, 0);
    EXPECT_EQ(shell.Download_Progress[key].bytesTotal, 0);
  }
}

// The video queue counts its open downloads; a failure never takes the count below 0, and the
// queue's completion clears the count and the byte counters.
TEST(StartupQueues, OpenVideoDownloadsAreCounted) {
  StartupRig run;
  run.runFor(test::kFirstFrame);
  auto& shell = run.app->shell;
  auto& http = run.world.platform().http;
  // Each call makes a fresh loader. The announced and sent byte counts are equal, so the reply is
  // expected to complete.
  const auto ok = [&] { return Loader::data(http, "http://media.example/test/truncated?announce=10&send=10"); };
  // Held by reference, so each later read sees the current count.
  auto& count = shell.Download_Queue_video_i_internal_count_in_queue;

  // With nothing open, two plain decrements would leave -2; the count has to stop at 0.
  run.app->upkeep.Download_Queue_video_errorHandler();
  run.app->upkeep.Download_Queue_video_errorHandler();
  EXPECT_EQ(count, 0) << "an error of a download that never opened";

  // Planted figures that are not zero, so the zeros checked later show that the completion cleared
  // them.
  shell.Download_Progress["video"] = {400, 1000};
  auto first = ok();
  auto second = ok();
  auto& queue = *shell.Download_Queue["video"];
  queue.append(first);
  queue.append(second);
  int most = 0;
  // Steps of 0.01 s sample the count while the downloads are under way, to catch its peak. The 30
  // s bound ends the test if one of them never completes.
  while (first->status() != Loader::Status::Completed || second->status() != Loader::Status::Completed) {
    run.runFor(0.01);
    most = std::max(most, count);
    ASSERT_LT(run.world.now(), 30);
  }
  // A little more time lets the queue's own completion run after the last loader has finished.
  run.runFor(0.1);
  EXPECT_EQ(most, 1) << "one video download at a time";
  EXPECT_EQ(count, 0);
  EXPECT_EQ(shell.Download_Progress["video"].bytesLoaded, 0);
  EXPECT_EQ(shell.Download_Progress["video"].bytesTotal, 0);

  // A failing download must also leave the count at 0, or the later ones would start from a wrong
  // figure.
  auto broken = Loader::data(http, "http://media.example/missing");
  queue.append(broken);
  run.runFor(2);
  EXPECT_EQ(broken->status(), Loader::Status::Failed);
  EXPECT_EQ(count, 0);
}

TEST(StartupQueues, CompletionClearsTheCountersOfItsQueue) {
  StartupRig run;
  run.runFor(test::kFirstFrame);
  auto& shell = run.app->shell;
  // All four queues get the same figures, 5 of 9 bytes, but only "imagem" is given a download; a
  // completion that cleared too much would show in "main".
  for (const char* key : {"main", "imagem", "gif", "video"}) shell.Download_Progress[key] = {5, 9};
  auto loader = Loader::data(run.world.platform().http, "http://media.example/test/truncated?announce=3&send=3");
  shell.Download_Queue["imagem"]->append(loader);
  run.runFor(2);
  EXPECT_EQ(shell.Download_Progress["imagem"].bytesTotal, 0);
  EXPECT_EQ(shell.Download_Progress["main"].bytesTotal, 9) << "other queues keep theirs";
}

// The caching walk of the playlist subsystem, as far as the trigger reads it.
void playlistLoaded(StartupRig& run, int subPlaylists, int loadedOnce) {
  auto& playlist = run.app->playlist;
  // The subscript alone creates the entry, with default values; the count of entries is what
  // matters here.
  for (int i = 0; i < subPlaylists; ++i) playlist.Global_SubXMLConfigs["sub" + std::to_string(i)];
  // Marks the first names only: with 3 sub-playlists and 2 loaded, "sub0" and "sub1" are marked
  // and "sub2" stays outstanding. loadedOnce should not exceed subPlaylists.
  for (int i = 0; i < loadedOnce; ++i) playlist.Global_numSubXMLsCarregados["sub" + std::to_string(i)] = true;
  playlist.Global_XMLPrincipalCarregado = true;
}

// The trigger is recognised by the 85 % it shows. Returns the time of the first such entry, or -1
// if there is none, which matches no expected time.
double firedAt(const StartupRig& run) {
  for (const auto& [at, percent] : run.percents)
    if (percent == 85) return run.sinceStart(at);
  return -1;
}

// The ticks come one second apart. The playlist is marked loaded at 5.5 s, so the first counted
// tick is at 6 s and the 21st at 6 + 20 = 26 s. The run ends at 30.5 s, late enough for the
// slowest case.
TEST(StartupFirstItem, TriggerWaitsForEverySubPlaylistOrTwentyOneTicks) {
  struct Case {
    const char* name;
    int subPlaylists;
    int loadedOnce;
    double firesAt;
  } cases[] = {
      {"no sub-playlists: the first tick", 0, 0, 6},
      {"every sub-playlist loaded: the first tick", 3, 3, 6},
      {"one of three never loads: the 21st counted tick", 3, 2, 26},
  };
  for (const auto& c : cases) {
    StartupRig run;
    run.runFor(test::kFirstFrame + 5.5);
    playlistLoaded(run, c.subPlaylists, c.loadedOnce);
    run.runFor(25);
    EXPECT_NEAR(firedAt(run), c.firesAt, kTolerance) << c.name;
    // Once fired, the interval must be gone and its tick counter back at 0, however the wait
    // ended.
    EXPECT_FALSE(run.app->shell.interval_checkNumSubXMLsCarregados) << c.name;
    EXPECT_EQ(run.app->shell.firstItemChecks(), 0) << c.name;
  }
}

// The runs stop at 6.1, 6.6, 7.1 and 7.6 s, each 0.1 s after a warm-up step, so every check sees
// the state that one step left.
TEST(StartupFirstItem, WarmUpLoadsTheBlackPageAndHidesTheViewBeforeTheWalker) {
  StartupRig run({}, {{"cache/entretenimentos/assets/black.html", "<html></html>"}});
  run.runFor(test::kFirstFrame + 5.5);
  playlistLoaded(run, 0, 0);
  run.runFor(0.6);  // fired at 6 s
  const auto& view = run.world.backend->webView;
  EXPECT_EQ(view.initCount(), 1);
  EXPECT_FALSE(view.visible()) << "activated hidden";
  EXPECT_TRUE(run.app->web.Global_webview_carregou_conteudo_pelomenos_uma_vez);
  EXPECT_TRUE(run.app->engine.Global_aguardandoWebviewInicial);
  run.runFor(0.5);  // 6.5 s
  ASSERT_EQ(view.loads().size(), 1u);
  EXPECT_EQ(view.loads()[0].kind, ScriptedWebView::Load::Kind::LocalFile);
  EXPECT_EQ(view.loads()[0].address, run.root + "/cache/entretenimentos/assets/black.html");
  // The page gets read access to the whole storage root, not just to its own folder.
  EXPECT_EQ(view.loads()[0].access.root, run.root);
  EXPECT_TRUE(view.visible());
  run.runFor(0.5);  // 7 s
  EXPECT_FALSE(view.visible());
  // The second load replaces the page with inline HTML once the view is hidden. The waiting flag
  // falls at the same step, yet the walker starts only half a second later.
  ASSERT_EQ(view.loads().size(), 2u);
  EXPECT_EQ(view.loads()[1].kind, ScriptedWebView::Load::Kind::Html);
  EXPECT_FALSE(run.app->engine.Global_aguardandoWebviewInicial);
  EXPECT_FALSE(run.walkerAt);
  run.runFor(0.5);
  ASSERT_TRUE(run.walkerAt);
  EXPECT_NEAR(run.sinceStart(*run.walkerAt), 7.5, kTolerance);
  EXPECT_EQ(run.app->shell.Global_LoadingProgress, 100);
}

TEST(StartupFirstItem, WarmUpWithoutThePageOrWithoutAUsableWebView) {
  DeviceProfile old;
  // Android before 6 has no runtime permissions, so this profile has storage granted and
  // permission requests unsupported.
  old.device->osVersion = "4.3";
  old.storageGranted = true;
  old.permissionsSupported = false;
  struct Case {
    const char* name;
    DeviceProfile profile;
    int loads;
    int inits;
  } cases[] = {{"the page is missing: the view is shown and blanked", {}, 1, 1},
               {"Android 4.3: no web view at all", old, 0, 0}};
  for (const auto& c : cases) {
    StartupRig run(c.profile);
    run.runFor(test::kFirstFrame + 5.5);
    playlistLoaded(run, 0, 0);
    run.runFor(3);
    const auto& view = run.world.backend->webView;
    EXPECT_EQ(view.initCount(), c.inits) << c.name;
    ASSERT_EQ(static_cast<int>(view.loads().size()), c.loads) << c.name;
    if (c.loads) {
      EXPECT_EQ(view.loads()[0].kind, ScriptedWebView::Load::Kind::Html) << c.name;
    }
    ASSERT_TRUE(run.walkerAt) << c.name;
    // The walker's start does not depend on the web view: both cases keep the 7.5 s of the full
    // warm-up.
    EXPECT_NEAR(run.sinceStart(*run.walkerAt), 7.5, kTolerance) << c.name;
  }
}

// On this device the steps after the trigger take 6, 3 and 4 s instead of half a second each, so
// 85 % at 2 s leads to 100 % at 15 s.
TEST(StartupFirstItem, DelayedDeviceFamilyWarmsUpOverThirteenSeconds) {
  DeviceProfile profile;
  profile.device->manufacturer = "Proeletronic";
  profile.device->model = "PROSK-2000";
  profile.display.widthPx = 1080;
  profile.display.heightPx = 1920;
  StartupRig run(profile);
  run.runFor(test::kFirstFrame + 1.5);
  ASSERT_TRUE(run.app->shell.enginesStartDelayed());
  playlistLoaded(run, 0, 0);
  run.runFor(20);
  std::vector<std::pair<int, double>> warmUp;
  for (const auto& [at, percent] : run.percents)
    if (percent >= 85) warmUp.emplace_back(percent, run.sinceStart(at));
  const std::vector<std::pair<int, double>> expected = {{85, 2}, {90, 8}, {95, 11}, {100, 15}};
  ASSERT_EQ(warmUp.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(warmUp[i].first, expected[i].first);
    EXPECT_NEAR(warmUp[i].second, expected[i].second, kTolerance) << expected[i].first << " %";
  }
  EXPECT_NEAR(run.sinceStart(*run.walkerAt), 15, kTolerance);
}

// Every 10 s until the timeline runs, the wait for ring slot 0 is started.
TEST(StartupFirstItem, ForcedTimelineStartUntilTheTimelineRuns) {
  StartupRig run;
  auto& engine = run.app->engine;
  auto& shell = run.app->shell;
  // The first tick is due at 10 s; the checks at 9.9 s and 10.1 s lie on either side of it.
  run.runFor(test::kFirstFrame + 9.9);
  EXPECT_FALSE(engine.createTimelineWait());
  run.runFor(0.2);
  EXPECT_TRUE(isLive(engine.createTimelineWait()));
  engine.Global_arrayChildrens[0].disposed = -1;  // an add operation has loaded slot 0
  engine.Global_arrayChildrens[0].carregado = true;
  run.runFor(1);
  EXPECT_TRUE(engine.Global_TimelineIniciada);
  EXPECT_FALSE(engine.createTimelineWait());
  EXPECT_TRUE(isLive(shell.forcedTimelinePlay()));
  // This reaches 20.1 s, just past the second tick, where the timer finds the timeline running and
  // ends itself.
  run.runFor(9);
  EXPECT_FALSE(shell.forcedTimelinePlay()) << "stopped for good at its next tick";
}

// The flag is set at 5 s, before the first tick. At 10 s that tick must end the timer without
// starting the wait for the slot.
TEST(StartupFirstItem, ForcedTimelineStartStopsWhileARestartIsPending) {
  StartupRig run;
  run.runFor(test::kFirstFrame + 5);
  run.app->upkeep.Global_appIraReiniciar = true;
  run.runFor(5.1);
  EXPECT_FALSE(run.app->shell.forcedTimelinePlay());
  EXPECT_FALSE(run.app->engine.createTimelineWait());
}

TEST(StartupFirstItem, RemoteCommandGateOpensThirtySecondsAfterStart) {
  StartupRig run;
  run.runFor(test::kFirstFrame + 29.9);
  EXPECT_FALSE(run.app->upkeep.Global_podeGetOnlineCommand);
  run.runFor(0.2);
  EXPECT_TRUE(run.app->upkeep.Global_podeGetOnlineCommand);
}

}  // namespace
}  // namespace krw
