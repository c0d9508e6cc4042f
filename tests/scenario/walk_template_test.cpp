#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "MediaWorld.h"
#include "WalkRig.h"
#include "players/Players.h"
#include "playlist/Playlist.h"

namespace krw {
namespace {

using test::kFilesUrl;
using test::playlistXml;
using test::subItem;
using test::subPlaylistXml;
using test::WalkRig;

const std::string kTemplateItem = subItem(
    "s1", "sub1.xml",
    std::string("<loader>") + kFilesUrl + "t1.swf</loader><loadercachename>t1.swf</loadercachename><cat>tpl</cat>");

// A screen whose list names one sub-playlist with a movie template.
struct TemplateRig : WalkRig {
  TemplateRig() : WalkRig(playlistXml("", {kTemplateItem})) { serve("sub1.xml", subPlaylistXml("sh1", "15", {})); }
};

const SubPlaylistState& stateOf(WalkRig& rig) { return rig.app->playlist.Global_SubXMLConfigs.at("s1"); }

// The template is downloaded once and the sub-playlist marked ready with the cached file; one
// left in the cache by an earlier run is taken without a request. Later walks find it ready.
TEST(WalkTemplate, ReadyOnceTheFileIsInTheCache) {
  for (const bool fromEarlierRun : {false, true}) {
    SCOPED_TRACE(fromEarlierRun ? "cached by an earlier run" : "downloaded");
    TemplateRig rig;
    rig.serve("t1.swf", "movie bytes");
    if (fromEarlierRun) rig.write("cache/tpl/t1.swf", "movie bytes");
    ASSERT_TRUE(rig.pairAndLoad());
    rig.runFor(2 * 120 + 1);  // two polls walk the list again
    EXPECT_EQ(rig.fetchesOf("t1.swf").size(), fromEarlierRun ? 0u : 1u);
    EXPECT_TRUE(stateOf(rig).loadercarregado);
    EXPECT_EQ(stateOf(rig).loaderpath, "file:///" + rig.root() + "/cache/tpl/t1.swf");
    EXPECT_EQ(stateOf(rig).onlineloaderpath, std::string(kFilesUrl) + "t1.swf");
  }
}

// A series makes three attempts 5 s apart and then gives up until the next walk, which starts a
// new series. An answer that leaves no file (an empty body) counts as a failed attempt, never
// as a ready template.
TEST(WalkTemplate, FailedSeriesGivesUpUntilTheNextWalk) {
  for (const bool emptyBody : {false, true}) {
    SCOPED_TRACE(emptyBody ? "empty body" : "404");
    TemplateRig rig;
    if (emptyBody) rig.serve("t1.swf", "");
    ASSERT_TRUE(rig.pairAndLoad());
    rig.runFor(5);
    const auto series = rig.fetchesOf("t1.swf");
    ASSERT_EQ(series.size(), 3u);
    for (size_t i = 1; i < series.size(); ++i) EXPECT_NEAR((series[i].atUs - series[i - 1].atUs) / 1e6, 5.05, 0.01);
    const auto& record = rig.app->store.cacheFiles.Global_cacheResources_Status.at(std::string(kFilesUrl) + "t1.swf");
    EXPECT_FALSE(record.caching);
    EXPECT_EQ(record.count_fails, 0);
    EXPECT_FALSE(stateOf(rig).loadercarregado);
    EXPECT_EQ(stateOf(rig).loaderpath, std::string(kFilesUrl) + "t1.swf") << "still the online address";
    rig.runFor(120);
    EXPECT_EQ(rig.fetchesOf("t1.swf").size(), 6u) << "the next walk starts a new series";
  }
}

// A template file removed from the cache after it was saved is fetched again at the next walk
// rather than handed out as an empty location.
// A body longer than a template can be fails every attempt of its series and leaves nothing in
// the cache; bodies come into a file beside the cache file, never into memory.
TEST(WalkTemplate, ABodyOverTheCapIsAFailedAttempt) {
  PlayerSettings settings;
  settings.maxPackageBytes = 16 << 10;
  test::MediaWorld m(settings);
  const std::string big = m.serve("tpl/big.swf", test::bytesOf("t", 40000));
  const std::string small = m.serve("tpl/small.swf", "movie bytes");
  m.app().players.loader_cache("s1", "tpl", "big.swf", big);
  m.app().players.loader_cache("s2", "tpl", "small.swf", small);
  m.runFor(20);
  EXPECT_EQ(m.requestsTo("tpl/big.swf"), 3u);
  EXPECT_FALSE(m.record(big).caching) << "the series gave up";
  EXPECT_EQ(m.w.readFile("cache/tpl/small.swf"), "movie bytes");
  EXPECT_EQ(m.filesBelow("cache/tpl"), std::vector<std::string>{"small.swf"}) << "nothing else stays";
  EXPECT_EQ(m.w.sentTo("tpl/small.swf").at(0).request.saveToPath.rfind(m.w.root() + "/cache/tpl/", 0), 0u);
}

TEST(WalkTemplate, RemovedFileIsFetchedAgain) {
  TemplateRig rig;
  rig.serve("t1.swf", "movie bytes");
  ASSERT_TRUE(rig.pairAndLoad());
  ASSERT_TRUE(stateOf(rig).loadercarregado);
  std::filesystem::remove(rig.root() + "/cache/tpl/t1.swf");
  rig.runFor(121);
  EXPECT_EQ(rig.fetchesOf("t1.swf").size(), 2u);
  EXPECT_TRUE(rig.cached("tpl/t1.swf"));
  EXPECT_EQ(stateOf(rig).loaderpath, "file:///" + rig.root() + "/cache/tpl/t1.swf");
}

// One download per address at a time: a call while a series is under way sends nothing more.
TEST(WalkTemplate, SecondCallWhileDownloadingDoesNothing) {
  TemplateRig rig;
  rig.serve("t1.swf", "movie bytes");
  ASSERT_TRUE(rig.pairAndLoad());
  std::filesystem::remove(rig.root() + "/cache/tpl/t1.swf");
  const std::string address = std::string(kFilesUrl) + "t1.swf";
  rig.app->players.loader_cache("s1", "tpl", "t1.swf", address);
  rig.app->players.loader_cache("s1", "tpl", "t1.swf", address);
  rig.runFor(1);
  EXPECT_EQ(rig.fetchesOf("t1.swf").size(), 2u) << "the first load and one more";
  EXPECT_TRUE(rig.cached("tpl/t1.swf"));
}

// The category and cache name come from the playlist and make the file's path: a name that is
// not one safe segment, or a category that is not a safe relative path, is refused before any
// request, and nothing is written outside the cache.
TEST(WalkTemplate, UnsafeNamesAreRefusedWithoutARequest) {
  struct Case {
    const char* cat;
    const char* name;
  };
  for (const Case& c : std::vector<Case>{
           {"tpl", "../t1.swf"}, {"tpl", "a/t1.swf"}, {"../..", "t1.swf"}, {"/tmp", "t1.swf"}, {"tpl/./x", "t1.swf"}}) {
    SCOPED_TRACE(std::string(c.cat) + " " + c.name);
    WalkRig rig(playlistXml("", {subItem("s1", "sub1.xml",
                                         std::string("<loader>") + kFilesUrl + "t1.swf</loader><loadercachename>" +
                                             c.name + "</loadercachename><cat>" + c.cat + "</cat>")}));
    rig.serve("sub1.xml", subPlaylistXml("sh1", "15", {}));
    rig.serve("t1.swf", "movie bytes");
    ASSERT_TRUE(rig.pairAndLoad());
    rig.runFor(20);
    EXPECT_TRUE(rig.fetchesOf("t1.swf").empty());
    EXPECT_FALSE(stateOf(rig).loadercarregado);
    EXPECT_FALSE(std::filesystem::exists(rig.root() + "/t1.swf"));
  }
}

}  // namespace
}  // namespace krw
