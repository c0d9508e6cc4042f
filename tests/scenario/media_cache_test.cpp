#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

#include "MediaWorld.h"
#include "engine/Engine.h"
#include "platform/capture/ImageEncoder.h"
#include "platform/codec/Md5.h"
#include "platform/net/LoaderQueue.h"
#include "players/PictureCache.h"
#include "players/PictureLoader.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::bytesOf;
using test::MediaWorld;
using Fault = SimHttpTransport::Fault;

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// A resource named through the built-in host group "files.atena", whose hosts the sim network
// all answers from the content server.
std::string groupResource(const std::string& relative) {
  return R"({"host":"files.atena","path":"/files/)" + relative + R"("})";
}

TEST(MediaCache, ADownloadIsWrittenOnceAndLaterHandOversCountItCached) {
  MediaWorld m;
  const std::string bytes = bytesOf("a", 1000);
  const std::string url = m.serve("media/a.jpg", bytes);
  auto& cache = m.app().store.mediaCache;
  cache.photo_video_cache("imagem", "a.jpg", url, "", "", "", "imagem", false, 1000, md5Hex(bytes));
  cache.photo_video_cache("imagem", "a.jpg", url, "", "", "", "imagem", false, 1000, md5Hex(bytes));
  m.runFor(2);

  EXPECT_EQ(m.requestsTo("media/a.jpg"), 1u) << "one pass, one download";
  EXPECT_EQ(m.w.readFile("cache/imagem/a.jpg"), bytes);
  EXPECT_EQ(m.filesBelow("cache"), std::vector<std::string>{"imagem/a.jpg"});
  const auto& rec = m.record(url);
  EXPECT_TRUE(rec.cached);
  EXPECT_FALSE(rec.caching);
  EXPECT_FALSE(rec.loader) << "the download is released once written";
  EXPECT_EQ(rec.loader_queue, "imagem");
  EXPECT_TRUE(m.app().store.Global_FileIntegrityChecker_Validated.count("imagem/a.jpg"));
  EXPECT_TRUE(m.app().store.cacheAccess.Global_AcessControl.find("imagem/a.jpg"));
  EXPECT_EQ(m.app().shell.resourceUrls.Global_URLs[url].status.success, 1);
  EXPECT_EQ(m.app().store.getDownloadChildrens(), 0);

  std::filesystem::remove(m.w.root() + "/cache/imagem/a.jpg");
  cache.photo_video_cache("imagem", "a.jpg", url, "", "", "", "imagem");
  m.runFor(2);
  EXPECT_EQ(m.requestsTo("media/a.jpg"), 2u) << "a cached record without its file is downloaded again";
  EXPECT_EQ(m.w.readFile("cache/imagem/a.jpg"), bytes);
}

// A resource is cached for an item only when its file lies under that item's category and
// name: a list that renames the file or moves it to another category, and a second item that
// names the same resource under its own name, each get their file.
TEST(MediaCache, AResourceAlreadyCachedUnderAnotherNameIsFetchedForTheNewName) {
  MediaWorld m;
  const std::string url = m.serve("media/r.jpg", "r");
  auto& cache = m.app().store.mediaCache;
  const std::pair<const char*, const char*> names[] = {
      {"imagem", "r.jpg"}, {"imagem", "renamed.jpg"}, {"other", "r.jpg"}};
  for (const auto& [cat, name] : names) {
    cache.photo_video_cache(cat, name, url, "", "", "", "imagem");
    m.runFor(2);
    EXPECT_EQ(m.w.readFile(std::string("cache/") + cat + "/" + name), "r") << cat << "/" << name;
    EXPECT_TRUE(m.record(url).cached);
  }
  EXPECT_EQ(m.requestsTo("media/r.jpg"), 3u);
  for (const auto& [cat, name] : names) cache.photo_video_cache(cat, name, url, "", "", "", "imagem");
  m.runFor(2);
  EXPECT_EQ(m.requestsTo("media/r.jpg"), 3u) << "every file is there now: nothing more to fetch";
}

TEST(MediaCache, AFileAlreadyOnDiskIsNotDownloaded) {
  MediaWorld m;
  const std::string url = m.serve("media/b.mp4", "video");
  m.w.writeFile("cache/video/b.mp4", "video");
  m.app().store.mediaCache.photo_video_cache("video", "b.mp4", url, "", "", "", "video");
  m.runFor(2);
  EXPECT_EQ(m.requestsTo("media/b.mp4"), 0u);
  EXPECT_TRUE(m.record(url).cached);
  EXPECT_TRUE(m.record(url).caching) << "a pass that found its file leaves caching set";
}

TEST(MediaCache, MissingCategoryAndCacheNameTakeTheirDefaults) {
  MediaWorld m;
  const std::string url = m.serve("media/c.png", "png bytes");
  m.app().store.mediaCache.photo_video_cache("", "", url, "", "", "", "no-such-queue");
  m.runFor(2);
  EXPECT_EQ(m.w.readFile("cache/global/" + md5Hex(url)), "png bytes");
  EXPECT_EQ(m.record(url).loader_queue, "main") << "a key that names no queue sends the download to main";
}

// A cache name or category from the playlist that would leave the cache folder is never used.
TEST(MediaCache, NamesThatLeaveTheCacheFolderAreNotDownloaded) {
  MediaWorld m;
  const std::string url = m.serve("media/d.jpg", "d");
  const std::pair<const char*, const char*> names[] = {
      {"imagem", "../../config.xml"}, {"../..", "d.jpg"},     {"imagem", "/etc/x"}, {"imagem", "a\x1b[2J.jpg"},
      {"imagem", "a\tb.jpg"},         {"imagem", "a\nb.jpg"}, {"a/./b", "d.jpg"}};
  for (const auto& [cat, name] : names) m.app().store.mediaCache.photo_video_cache(cat, name, url);
  m.runFor(2);
  EXPECT_EQ(m.requestsTo("media/d.jpg"), 0u);
}

// Names that look odd but stay inside their folder are ordinary file names.
TEST(MediaCache, OddNamesThatStayInTheCacheFolderAreDownloaded) {
  MediaWorld m;
  const std::string url = m.serve("media/f.jpg", "f");
  const std::pair<const char*, const char*> names[] = {
      {"imagem", "promo..jpg"}, {"imagem", "12:30.jpg"}, {"imagem", "a\\b.jpg"}, {"promo..2024/x:y", "f.jpg"}};
  for (const auto& [cat, name] : names) {
    SCOPED_TRACE(name);
    m.app().store.mediaCache.photo_video_cache(cat, name, url, "", "", "", "imagem", true);
    m.runFor(2);
    EXPECT_EQ(m.w.readFile(std::string("cache/") + cat + "/" + name), "f");
  }
}

// Rejected downloads are requested again at once; the third rejection gives the pass up, which
// moves that resource to the next host of its group and asks its sub-playlist to cache again.
TEST(MediaCache, RejectedDownloads) {
  struct Case {
    const char* name;
    std::function<void(MediaWorld&, const std::string& file)> arrange;
    bool md5Upper = false;
    bool wrongMd5 = false;
    bool noMd5 = false;
    int integrityChecker = 1;
    bool accepted;
  };
  const Case cases[] = {
      {"announced 1000, delivered 999",
       [](MediaWorld& m, const std::string& f) { m.http().addFault(f, Fault::truncated(999)); }, false, false, true, 1,
       false},
      {"wrong digest", nullptr, false, true, false, 1, false},
      {"corrupted bytes", [](MediaWorld& m, const std::string& f) { m.http().addFault(f, Fault::corrupted()); }, false,
       false, false, 1, false},
      {"digest in upper case", nullptr, true, false, false, 1, true},
      {"wrong digest with the check off", nullptr, false, true, false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MediaWorld m;
    m.app().store.Global_FileIntegrityChecker = c.integrityChecker;
    m.app().playlist.Global_SubXMLConfigs["sub"];
    const std::string bytes = bytesOf("e", 1000);
    m.serve("media/e.jpg", bytes);
    const std::string resource = groupResource("media/e.jpg");
    if (c.arrange) c.arrange(m, "media/e.jpg");
    std::string md5 = c.wrongMd5 ? std::string(32, '0') : md5Hex(bytes);
    if (c.md5Upper) md5 = upper(md5);
    if (c.noMd5) md5.clear();
    m.app().store.mediaCache.photo_video_cache("imagem", "e.jpg", resource, "", "sub", "el", "imagem", false, 1000,
                                               md5);
    m.runFor(5);

    const auto& rec = m.record(resource);
    const auto& invalidated = m.app().store.Global_FileIntegrityChecker_Invalidated;
    const auto& urls = m.app().shell.resourceUrls.Global_URLs[resource];
    if (c.accepted) {
      EXPECT_EQ(m.requestsTo("media/e.jpg"), 1u);
      EXPECT_EQ(m.w.readFile("cache/imagem/e.jpg"), bytes);
      EXPECT_TRUE(rec.cached);
      EXPECT_EQ(urls.group.index, 0);
      continue;
    }
    EXPECT_EQ(m.requestsTo("media/e.jpg"), 3u) << "three attempts, all within the first seconds";
    EXPECT_TRUE(m.filesBelow("cache").empty()) << "nothing of a refused download is left";
    EXPECT_FALSE(rec.caching || rec.cached || rec.loader);
    EXPECT_EQ(rec.count_fails, 0);
    EXPECT_EQ(invalidated.count("imagem/e.jpg"), c.noMd5 ? 0u : 1u) << "only a digest failure marks the file";
    EXPECT_EQ(urls.group.index, 1) << "the resource alone moves to its group's next host";
    EXPECT_EQ(m.app().shell.hostGroups.Global_URLPaths["files.atena"].index, 0);
    EXPECT_TRUE(m.app().playlist.Global_SubXMLConfigs["sub"].refazer_cache);
    EXPECT_EQ(m.app().store.getDownloadChildrens("imagem"), 0);

    // The next walk's hand-over starts a fresh pass on that next host.
    m.http().clearFaults();
    m.http().clearSent();
    m.app().store.mediaCache.photo_video_cache("imagem", "e.jpg", resource, "", "sub", "el", "imagem", false, 1000,
                                               md5Hex(bytes));
    m.runFor(2);
    const auto sent = m.w.sentTo("media/e.jpg");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request.url, urls.urls_formated.at(1));
    EXPECT_TRUE(m.record(resource).cached);
    EXPECT_FALSE(invalidated.count("imagem/e.jpg")) << "an accepted download clears its mark";
  }
}

// A failed transfer waits 30 s before its retry; the third failure gives the pass up.
TEST(MediaCache, FailedTransfersAreRetriedAfterThirtySeconds) {
  struct Case {
    const char* name;
    std::function<void(MediaWorld&)> arrange;
  };
  const Case cases[] = {
      {"404", [](MediaWorld&) {}},
      {"refused", [](MediaWorld& m) { m.http().addFault("media/f.mp4", Fault::refused()); }},
      {"status 500", [](MediaWorld& m) { m.http().addFault("media/f.mp4", Fault::withStatus(500)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MediaWorld m;
    if (std::string(c.name) != "404") m.serve("media/f.mp4", "f");
    c.arrange(m);
    const std::string url = MediaWorld::urlOf("media/f.mp4");
    const std::string other = m.serve("media/g.mp4", bytesOf("g", 5000));
    m.http().setBandwidth(1000);
    auto& cache = m.app().store.mediaCache;
    cache.photo_video_cache("video", "f.mp4", url, "", "", "", "video", false, 7000);
    cache.photo_video_cache("video", "g.mp4", other, "", "", "", "video", false, 3000);
    const double start = m.w.world.now();
    ASSERT_TRUE(m.w.world.runUntil([&] { return !m.record(url).caching; }, 120));
    const auto sent = m.w.sentTo("media/f.mp4");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NEAR((sent[1].atUs - sent[0].atUs) / 1e6, 30, 0.5);
    EXPECT_NEAR((sent[2].atUs - sent[1].atUs) / 1e6, 30, 0.5);
    EXPECT_LT(m.w.world.now() - start, 62);
    const auto behind = m.w.sentTo("media/g.mp4");
    ASSERT_EQ(behind.size(), 1u);
    EXPECT_GE(behind[0].atUs, sent[2].atUs) << "the video queue waits at its failed entry";
    EXPECT_EQ(m.app().shell.Download_Progress["video"].bytesTotal, 3000)
        << "the estimate of the pass given up is taken off";
    m.runFor(10);
    EXPECT_TRUE(m.record(other).cached) << "the entries behind it go on";
  }
}

// The poll reports video downloads while the count is above 0: a download that leaves the
// queue from its own handler (given up, or finding its file already there) is counted out too.
TEST(MediaCache, TheOpenVideoCountFallsBackToZeroHoweverADownloadEnds) {
  struct Case {
    const char* name;
    std::function<void(MediaWorld&)> arrange;
  };
  const Case cases[] = {
      {"given up after three refusals", [](MediaWorld& m) { m.http().addFault("media/v.mp4", Fault::refused()); }},
      {"onto a file written meanwhile",
       [](MediaWorld& m) {
         m.http().addFault("media/v.mp4", Fault::slow(5));
         m.w.world.platform().timers.delayedCall(2, [&m] { m.w.writeFile("cache/video/v.mp4", "already"); });
       }},
      {"written", [](MediaWorld&) {}},
  };
  // A second video, slow, is still downloading when the first one's download ends: the queue
  // is not done, so its completion cannot hide a count left too high.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MediaWorld m;
    const std::string url = m.serve("media/v.mp4", "video bytes");
    const std::string slow = m.serve("media/w.mp4", bytesOf("w", 200000));
    c.arrange(m);
    m.http().addFault("media/w.mp4", Fault::slow(0, 1000));
    auto& cache = m.app().store.mediaCache;
    cache.photo_video_cache("video", "v.mp4", url, "", "", "", "video");
    cache.photo_video_cache("video", "w.mp4", slow, "", "", "", "video");
    ASSERT_TRUE(m.w.world.runUntil([&] { return !m.record(url).loader; }, 120));
    m.runFor(1);
    ASSERT_TRUE(m.record(slow).loader) << "the second video still downloads";
    EXPECT_EQ(m.app().shell.Download_Queue_video_i_internal_count_in_queue, 1);
    ASSERT_TRUE(m.w.world.runUntil([&] { return m.record(slow).cached; }, 400));
    EXPECT_EQ(m.app().shell.Download_Queue_video_i_internal_count_in_queue, 0);
  }
}

// On a volume too small for a file, the file is not fetched again and again: the pass ends at
// the first look at the announced size, moves no host and counts no failure, and the next
// caching walk tries again (and succeeds once there is room). A file that fits is stored.
TEST(MediaCache, AFileThatCannotFitIsNotDownloadedAgainAndAgain) {
  MediaWorld m;
  m.w.world.platform().fs.spaceCap = 4u << 20;
  const std::string big = m.serve("media/big.mp4", bytesOf("b", 6u << 20));
  const std::string small = m.serve("media/small.mp4", bytesOf("s", 1u << 20));
  m.http().setBandwidth(500000);
  auto& cache = m.app().store.mediaCache;
  cache.photo_video_cache("video", "big.mp4", big, "", "", "", "video", false, 6u << 20);
  cache.photo_video_cache("video", "small.mp4", small, "", "", "", "video");
  m.runFor(240);

  EXPECT_EQ(m.requestsTo("media/big.mp4"), 1u);
  EXPECT_FALSE(m.w.fileExists("cache/video/big.mp4"));
  EXPECT_FALSE(m.record(big).caching);
  EXPECT_FALSE(m.record(big).loader);
  EXPECT_EQ(m.record(big).count_fails, 0);
  EXPECT_EQ(m.app().shell.resourceUrls.Global_URLs[big].status.error, 0) << "no host is to blame";
  EXPECT_EQ(m.app().shell.Download_Progress["video"].bytesTotal, 0);
  EXPECT_EQ(m.w.readFile("cache/video/small.mp4"), bytesOf("s", 1u << 20)) << "the queue goes on";
  EXPECT_EQ(m.app().shell.Download_Queue_video_i_internal_count_in_queue, 0);

  m.w.world.platform().fs.spaceCap.reset();
  cache.photo_video_cache("video", "big.mp4", big, "", "", "", "video", false, 6u << 20);
  m.runFor(60);
  EXPECT_EQ(m.requestsTo("media/big.mp4"), 2u);
  EXPECT_TRUE(m.record(big).cached);
}

TEST(MediaCache, TwoFailedTransfersAndARejectionShareOneCounter) {
  MediaWorld m;
  const std::string bytes = bytesOf("h", 800);
  const std::string url = m.serve("media/h.gif", bytes);
  m.http().addFault("media/h.gif", Fault::refused(), 2);
  m.http().addFault("media/h.gif", Fault::corrupted(), 3);
  m.app().store.mediaCache.photo_video_cache("gif", "h.gif", url, "", "", "", "gif", false, 800, md5Hex(bytes));
  m.runFor(70);
  EXPECT_EQ(m.requestsTo("media/h.gif"), 3u);
  EXPECT_FALSE(m.record(url).caching);
  EXPECT_TRUE(m.filesBelow("cache").empty());
}

// Status 200 without a size accepts an empty body, but an empty file is no cached file: the
// write is deleted and the file downloaded again, three times in all.
TEST(MediaCache, AnAcceptedEmptyDownloadIsDownloadedAgain) {
  MediaWorld m;
  const std::string url = m.serve("media/empty.jpg", "");
  m.app().store.mediaCache.photo_video_cache("imagem", "empty.jpg", url, "", "", "", "imagem");
  m.runFor(5);
  EXPECT_EQ(m.requestsTo("media/empty.jpg"), 3u);
  EXPECT_TRUE(m.filesBelow("cache").empty());
  EXPECT_FALSE(m.record(url).caching || m.record(url).cached);
  EXPECT_EQ(m.app().shell.resourceUrls.Global_URLs[url].status.error, 0) << "a failed write moves no host";
}

TEST(MediaCache, OfflineOrClosingNothingNewStartsButAQueuedDownloadIsWritten) {
  MediaWorld m;
  const std::string url = m.serve("media/i.jpg", "i bytes");
  auto& cache = m.app().store.mediaCache;
  m.app().upkeep.Global_isOnline = false;
  cache.photo_video_cache("imagem", "i.jpg", url);
  m.app().upkeep.Global_isOnline = true;
  m.app().shell.Global_appIraFechar = true;
  cache.photo_video_cache("imagem", "i.jpg", url);
  EXPECT_FALSE(m.app().store.cacheFiles.Global_cacheResources_Status.count(url)) << "no record, no bookkeeping";
  EXPECT_EQ(m.app().shell.Download_Progress["imagem"].bytesTotal, 0);

  m.app().shell.Global_appIraFechar = false;
  cache.photo_video_cache("imagem", "i.jpg", url);
  m.app().shell.Global_appIraFechar = true;
  m.runFor(2);
  EXPECT_EQ(m.w.readFile("cache/imagem/i.jpg"), "i bytes");
  EXPECT_TRUE(m.record(url).cached);
}

// The elements of a composite sub-item: what they need and what is cached, also for an element
// whose resource another hand-over is already downloading.
TEST(MediaCache, SubPlaylistElementsAreMarkedWhenTheirResourceIsCached) {
  MediaWorld m;
  auto& state = m.app().playlist.Global_SubXMLConfigs["sub"];
  const std::string url = m.serve("media/j.jpg", bytesOf("j", 2000));
  m.http().setBandwidth(100);  // 20 s for the file
  auto& cache = m.app().store.mediaCache;
  cache.photo_video_cache("imagem", "j.jpg", url, "", "sub", "el1", "imagem");
  cache.photo_video_cache("imagem", "j.jpg", url, "", "sub", "el2", "imagem");
  EXPECT_EQ(state.itens_resources["el1"].total.count(url), 1u);
  EXPECT_EQ(state.itens_resources["el2"].total.count(url), 1u);
  ASSERT_EQ(m.app().store.Global_UniqIntervals.size(), 1u);
  const auto poll = m.app().store.Global_UniqIntervals.begin()->second;

  m.runFor(25);
  EXPECT_EQ(state.itens_resources["el1"].carregados.count(url), 1u) << "marked when written";
  EXPECT_EQ(state.itens_resources["el2"].carregados.count(url), 0u) << "the wait marks at its own ticks";
  m.runFor(6);
  EXPECT_EQ(state.itens_resources["el2"].carregados.count(url), 1u) << "the 30 s tick found it cached";
  EXPECT_FALSE(poll->isActive());
  EXPECT_FALSE(m.app().store.Global_UniqIntervals.begin()->second) << "the finished poll's handle is none";
}

TEST(MediaCache, AWaitEndsByItselfAfterTenTicks) {
  MediaWorld m;
  m.app().playlist.Global_SubXMLConfigs["sub"];
  const std::string url = MediaWorld::urlOf("media/never.jpg");  // never served: the pass fails slowly
  m.http().addFault("media/never.jpg", Fault::timeout());
  auto& cache = m.app().store.mediaCache;
  cache.photo_video_cache("imagem", "never.jpg", url, "", "sub", "el1", "imagem");
  cache.photo_video_cache("imagem", "never.jpg", url, "", "sub", "el2", "imagem");
  const auto poll = m.app().store.Global_UniqIntervals.begin()->second;
  m.runFor(99);
  EXPECT_TRUE(poll->isActive());
  m.runFor(2);
  EXPECT_FALSE(poll->isActive());
  EXPECT_EQ(poll->timesFired(), 10);
  EXPECT_FALSE(m.app().store.Global_UniqIntervals.begin()->second);
}

// Before the first item is on screen every given-up pass asks its sub-playlist again; after
// that a resource asks at most twice.
TEST(MediaCache, ReCacheRequestsAreCountedOnceItemsPlay) {
  MediaWorld m;
  auto& state = m.app().playlist.Global_SubXMLConfigs["sub"];
  const std::string url = MediaWorld::urlOf("media/k.jpg");
  m.http().addFault("media/k.jpg", Fault::withStatus(200, "short"));  // announced 5, wrong digest
  auto giveUpOnce = [&] {
    state.refazer_cache = false;
    m.app().store.mediaCache.photo_video_cache("imagem", "k.jpg", url, "", "sub", "el", "imagem", false, 10,
                                               std::string(32, 'a'));
    m.runFor(3);
    return state.refazer_cache;
  };
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(giveUpOnce()) << "before playback, give-up " << i;
  EXPECT_EQ(m.record(url).setted_refazer_cache_times, 0);
  m.app().engine.Global_Timeline_Iniciou = true;
  EXPECT_TRUE(giveUpOnce());
  EXPECT_TRUE(giveUpOnce());
  EXPECT_FALSE(giveUpOnce()) << "a third request after playback started is not made";
  EXPECT_EQ(m.record(url).setted_refazer_cache_times, 2);
}

// A large picture's screen-sized copy is made as soon as its download is accepted, under the
// name its item looks for at the screen's size, so that its first showing reads the copy; a
// video gets none, and clearing the cache takes the copy with the downloads.
TEST(MediaCache, AnAcceptedLargePictureGetsItsScreenSizedCopy) {
  MediaWorld m;
  PlayerApp& app = m.app();
  const int width = app.upkeep.get_screen_width(), height = app.upkeep.get_screen_height();
  ASSERT_GT(width, 0);
  const std::string photo = encodeJpeg(*Bitmap::filled(2 * width, 2 * height, 0xFF336699), 90);
  const std::string clip = bytesOf("clip", 5000);
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"big.jpg", photo}, {"clip.mp4", clip}}) {
    const std::string url = m.serve("media/" + name, bytes);
    app.store.mediaCache.photo_video_cache("imagem", name, url, "", "", "", "imagem", false, bytes.size(),
                                           md5Hex(bytes));
  }
  const std::string folder = app.store.applicationDirectoryNativePath() + "/screen-copies";
  const auto copyOf = [&](const std::string& name) {
    const std::string path = nativePathOf(app.store.cacheFiles.resourceExistsInCache("imagem", name));
    PictureCache fresh(0);
    fresh.keepCopiesIn(folder, uint64_t{64} << 20);
    return path.empty() ? nullptr : fresh.find(path, width, height);
  };
  // The copy is made on a thread of its own, in real time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!copyOf("big.jpg") && std::chrono::steady_clock::now() < end) {
    m.runFor(0.1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const BitmapPtr copy = copyOf("big.jpg");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->width(), width);
  EXPECT_EQ(copy->height(), height);
  m.runFor(1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "none for the video";

  app.upkeep.apagarCache();
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// The progress getters over the player's own counters, as the command poll and the boot screen read them.
TEST(DownloadProgress, TheGettersReadTheCountersOfTheSelectedQueues) {
  MediaWorld m;
  auto& store = m.app().store;
  for (const char* key : {"", "main", "video", "imagem", "gif"}) {
    EXPECT_EQ(store.get_Download_Progress_OverralDownloadProgress(key), 1) << key;
    EXPECT_EQ(store.get_Download_Progress_DownloadBytesLoaded(key), 0) << key;
    EXPECT_EQ(store.get_Download_Progress_DownloadBytesTotal(key), 0) << key;
    EXPECT_EQ(store.getDownloadChildrens(key), 0) << key;
  }
  const std::string url = m.serve("media/v.mp4", bytesOf("v", 40000));
  m.http().setBandwidth(1000);
  store.mediaCache.photo_video_cache("video", "v.mp4", url, "", "", "", "video");
  m.runFor(5.05);
  EXPECT_EQ(store.get_Download_Progress_DownloadBytesTotal("video"), 20000) << "the estimate, not the real size";
  EXPECT_NEAR(store.get_Download_Progress_DownloadBytesLoaded("video"), 5000, 200);
  EXPECT_NEAR(store.get_Download_Progress_OverralDownloadProgress("video"), 0.25, 0.01);
  EXPECT_NEAR(store.get_Download_Progress_OverralDownloadProgress(""), 0.8125, 0.01);
  EXPECT_EQ(store.getDownloadChildrens("video"), 1);
  EXPECT_EQ(store.getDownloadChildrens(""), 1);
  m.runFor(20);
  EXPECT_NEAR(store.get_Download_Progress_OverralDownloadProgress("video"), 1.25, 0.01)
      << "a file larger than its estimate";
  m.runFor(20);
  EXPECT_TRUE(m.record(url).cached);
  EXPECT_EQ(store.get_Download_Progress_DownloadBytesTotal("video"), 0) << "the finished queue's pair is reset";
  EXPECT_EQ(store.get_Download_Progress_OverralDownloadProgress("video"), 1);
  EXPECT_EQ(store.get_Download_Progress_OverralDownloadProgress("videos"), 0) << "a key that names no queue";
  EXPECT_EQ(store.get_Download_Progress_DownloadBytesTotal("videos"), 0);
  EXPECT_EQ(store.getDownloadChildrens("videos"), 0);
}

}  // namespace
}  // namespace krw
