/*
 * Drives the upkeep object's idle work and download-queue handlers in virtual time. Idle tasks
 * wait in a queue of functions: a periodic tick takes the front one while the engine is idle, and
 * a deadline lets a task run when the engine never gets there. IdleWorld swaps the queue's content
 * for numbered probes, so the numbers in ran show what has run and in which order. QueueWorld
 * instead sends real loads through the player's queues and watches the counters that the handlers
 * keep in the shell.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "TempDir.h"
#include "UpkeepWorld.h"
#include "engine/Engine.h"
#include "platform/net/Loader.h"
#include "platform/net/LoaderQueue.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"
#include "store/Store.h"

namespace krw::test {
namespace {

using Fault = SimHttpTransport::Fault;

// Seconds between two idle ticks; 2 * kTick + 0.5 is 19.5 s and so spans two of them.
constexpr double kTick = 9.5;
constexpr int64_t kMinuteMs = 60 * 1000;

// An upkeep world in playback, whose idle queue holds only numbered probe tasks.
struct IdleWorld {
  // Playback has to be started first, because before it the queue only fills. The clear then drops
  // the tasks that the start-up queued, so a number in ran can only come from a probe.
  IdleWorld() {
    w.app->engine.TimelineStarted();
    auto& queue = w.upkeep().Global_FuncoesASeremChamadasEmIDLE;
    queue.clear();
    // The probes capture this, so an IdleWorld must stay where it was built.
    for (int i = 0; i < 3; ++i) queue.push_back([this, i] { ran.push_back(i); });
  }
  // In milliseconds on the same monotonic scale as nowMs(), which is why the two can be compared
  // directly.
  int64_t deadline() { return w.upkeep().Global_IDLE_Timer; }
  int64_t nowMs() { return w.world.platform().clock.monoUs() / 1000; }

  UpkeepWorld w;
  std::vector<int> ran;
};

TEST(IdleQueue, OneTaskPerTickOnlyWhileTheEngineIsIdle) {
  IdleWorld i;
  const int64_t deadline = i.deadline();
  i.w.runFor(2 * kTick + 0.5);
  EXPECT_TRUE(i.ran.empty()) << "during a transition nothing runs";
  EXPECT_EQ(i.deadline(), deadline) << "and the deadline stays";

  i.w.app->engine.Global_imInIDLE = true;
  i.w.runFor(kTick);
  EXPECT_EQ(i.ran, (std::vector<int>{0}));
  // The tick lies at most 9.5 s back, so a deadline of tick + 900 s is at least now + 890.5 s; the
  // 10 s taken off cover that gap.
  EXPECT_GT(i.deadline(), i.nowMs() + 15 * kMinuteMs - 10000) << "15 minutes after that tick";
  i.w.runFor(2 * kTick);
  EXPECT_EQ(i.ran, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(i.w.upkeep().Global_FuncoesASeremChamadasEmIDLE.empty());
}

TEST(IdleQueue, ASaveOfTheAccessTableHoldsTheTasksButMovesTheDeadline) {
  IdleWorld i;
  i.w.app->engine.Global_imInIDLE = true;
  i.w.app->store.cacheAccess.Global_salvarCacheAccess_emAndamento = true;
  const int64_t deadline = i.deadline();
  // The engine is idle here, so the running save is the one thing that holds the task back. The
  // tick still counts as handled and renews the deadline.
  i.w.runFor(kTick + 0.1);
  EXPECT_TRUE(i.ran.empty());
  EXPECT_GT(i.deadline(), deadline);
  i.w.app->store.cacheAccess.Global_salvarCacheAccess_emAndamento = false;
  i.w.runFor(kTick);
  EXPECT_EQ(i.ran, (std::vector<int>{0}));
}

TEST(IdleQueue, NothingRunsWhileClosing) {
  IdleWorld i;
  i.w.app->engine.Global_imInIDLE = true;
  i.w.app->shell.Global_appIraFechar = true;
  const int64_t deadline = i.deadline();
  i.w.runFor(3 * kTick);
  // The same direct call runs a task outside playback in the sub-playlist test below; while
  // closing, even that is refused.
  i.w.upkeep().imInIDLE(true);
  EXPECT_TRUE(i.ran.empty());
  EXPECT_EQ(i.deadline(), deadline);
}

// 144 changes of 20 s make 2880 s. Forced runs fall near 900, 1800 and 2700 s, and a fourth would
// need about 3600 s. A run can slip to the next change, up to 20 s late, which the remaining 180 s
// absorb.
TEST(IdleQueue, ItemChangesThatNeverLeaveTheEngineIdleRunOneTaskEveryFifteenMinutes) {
  IdleWorld i;
  // Items change every 20 s and the engine is never idle at a tick.
  for (int change = 0; change < 48 * 3; ++change) {
    i.w.runFor(20);
    i.w.upkeep().chamar_IDLE_viaTimer();
  }
  // 48 minutes: the deadline passes three times, each time 15 minutes after the forced run before.
  EXPECT_EQ(i.ran, (std::vector<int>{0, 1, 2}));
}

TEST(IdleQueue, AFailingTaskLeavesTheQueueAndTheNextTickGoesOn) {
  IdleWorld i;
  auto& queue = i.w.upkeep().Global_FuncoesASeremChamadasEmIDLE;
  // The failing task goes to the front, so it takes the first tick and probe 0 the second. If it
  // stayed in the queue after throwing, it would block the probes and ran would be empty.
  queue.push_front([] { throw std::runtime_error("broken task"); });
  i.w.app->engine.Global_imInIDLE = true;
  i.w.runFor(2 * kTick + 0.2);
  EXPECT_EQ(i.ran, (std::vector<int>{0}));
  EXPECT_EQ(i.w.tracesWith("broken task"), 1u);
}

TEST(IdleQueue, StartContentsAndTheCollectionThatQueuesItself2400SecondsLater) {
  UpkeepWorld w;
  auto& queue = w.upkeep().Global_FuncoesASeremChamadasEmIDLE;
  // The access-table expiry and save, then the sub-playlist expiry.
  EXPECT_EQ(queue.size(), 3u);
  // 2399 s and then 2401 s enclose the moment at which the collection queues itself.
  w.runFor(2399);
  // The space measurement that the start-up made comes back 900 s later.
  EXPECT_EQ(queue.size(), 4u) << "before playback the queue only fills";
  w.runFor(2);
  EXPECT_EQ(queue.size(), 5u);
  w.upkeep().GarbageCollection(false);
  // Longer than 2400 s, so a collection that did queue itself again would bring the size to six.
  w.runFor(2500);
  EXPECT_EQ(queue.size(), 5u) << "a collection asked not to queue itself again";
}

TEST(IdleQueue, SubPlaylistsUnusedForAnHourAreForgottenAndTheTaskQueuesItselfAtOnce) {
  UpkeepWorld w;
  auto& playlist = w.app->playlist;
  const int64_t now = w.world.platform().clock.wallMs();
  // access_time is the last use plus one hour.
  playlist.Global_SubXMLConfigs["used59"].access_time = std::to_string(now + 1 * kMinuteMs);
  // Last used 61 minutes ago: now - 61 min + 60 min is now - 1 min, already past. The entry used59
  // still has one minute left.
  playlist.Global_SubXMLConfigs["used61"].access_time = std::to_string(now - 1 * kMinuteMs);
  playlist.Global_SubXMLConfigs["forgotten"] = {};
  // Neither a missing time nor a text that is no number may count as expired.
  playlist.Global_SubXMLConfigs["garbled"].access_time = "soon";
  playlist.Global_SubXMLCacheHash["used61"] = "abc";
  playlist.Global_numItemsInSubXML["used61"] = 4;

  auto& queue = w.upkeep().Global_FuncoesASeremChamadasEmIDLE;
  queue.clear();
  w.upkeep().Memory_SubXML_ClearByAccess();
  w.upkeep().imInIDLE(true);
  EXPECT_EQ(queue.size(), 1u) << "it appends itself again at once";
  EXPECT_FALSE(playlist.Global_SubXMLConfigs["used59"].access_time.empty());
  EXPECT_TRUE(playlist.Global_SubXMLConfigs.count("used61")) << "the key stays";
  EXPECT_TRUE(playlist.Global_SubXMLConfigs["used61"].access_time.empty());
  EXPECT_FALSE(playlist.Global_SubXMLCacheHash["used61"].has_value());
  EXPECT_EQ(playlist.Global_numItemsInSubXML["used61"], 0);
  EXPECT_EQ(playlist.Global_SubXMLConfigs["garbled"].access_time, "soon");
  EXPECT_EQ(w.tracesWith("_clean_subxml used61"), 1u);
  EXPECT_EQ(w.tracesWith("_clean_subxml"), 1u) << "only the one unused for an hour";
}

// Real downloads through the player's own queues, against the content server.
struct QueueWorld {
  QueueWorld() {
    w.world.server.setContentDir(content.path());
    // Each stream is a temporary that closes at the end of its statement, so the 1000 bytes are on
    // disk before a download asks for them.
    for (const char* name : {"a.mp4", "b.mp4"}) std::ofstream(content / name) << std::string(1000, 'v');
    std::filesystem::create_directories(w.root() + "/cache/videos");
  }
  std::shared_ptr<Loader> video(const std::string& name) {
    return Loader::video(w.world.platform().http, "http://files.kerrowan.example/files/" + name,
                         w.root() + "/cache/videos/" + name);
  }
  // at() throws for an unknown key, where operator[] would add an empty entry and the dereference
  // would fail.
  LoaderQueue& queue(const std::string& key) { return *w.app->shell.Download_Queue.at(key); }
  int& videoCount() { return w.app->shell.Download_Queue_video_i_internal_count_in_queue; }

  UpkeepWorld w;
  TempDir content;
};

TEST(DownloadQueueHandlers, TheVideoCountFollowsOpenDownloadsAndNeverFallsBelowZero) {
  QueueWorld q;
  auto& progress = q.w.app->shell.Download_Progress;
  progress["video"].bytesLoaded = 500;
  progress["video"].bytesTotal = 2000;
  // Only the first download is slowed, by 5 s. One second in, a.mp4 is therefore still open while
  // b.mp4 waits in the queue, and the count is 1 rather than 2.
  q.w.world.backend->http.addFault("/files/", Fault::slow(5), 1);
  q.queue("video").append(q.video("a.mp4"));
  q.queue("video").append(q.video("b.mp4"));
  q.w.runFor(1);
  EXPECT_EQ(q.videoCount(), 1) << "one video download at a time";
  q.w.runFor(10);
  EXPECT_EQ(q.videoCount(), 0);
  EXPECT_EQ(progress["video"].bytesTotal, 0);
  EXPECT_EQ(q.w.tracesWith("GarbageCollection"), 3u) << "after each download and when the queue completes";

  // A failed download counts down; the count of open downloads stays at 0 or above.
  q.queue("video").append(q.video("missing.mp4"));
  q.w.runFor(1);
  EXPECT_EQ(q.videoCount(), 0);
  // Called with the count already at 0, where a plain decrement would give -1.
  q.w.upkeep().Download_Queue_video_errorHandler();
  EXPECT_EQ(q.videoCount(), 0);
}

TEST(DownloadQueueHandlers, TheOtherQueuesResetTheirCountersWhenTheyComplete) {
  QueueWorld q;
  auto& progress = q.w.app->shell.Download_Progress;
  for (const char* key : {"main", "video", "imagem", "gif"}) {
    progress[key].bytesLoaded = 10;
    progress[key].bytesTotal = 20;
  }
  q.queue("imagem").append(Loader::data(q.w.world.platform().http, "http://files.kerrowan.example/files/a.mp4"));
  q.w.runFor(1);
  EXPECT_EQ(progress["imagem"].bytesTotal, 0);
  // A completed queue clears its own entry and no other: main keeps its 20 until its handler is
  // called below, and video keeps its values to the end.
  EXPECT_EQ(progress["main"].bytesTotal, 20);
  q.w.upkeep().Download_Queue_main_completeHandler();
  q.w.upkeep().Download_Queue_gif_completeHandler();
  EXPECT_EQ(progress["main"].bytesLoaded, 0);
  EXPECT_EQ(progress["gif"].bytesTotal, 0);
  EXPECT_EQ(progress["video"].bytesTotal, 20);
}

}  // namespace
}  // namespace krw::test
