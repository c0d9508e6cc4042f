#include <gtest/gtest.h>

#include "WalkRig.h"
#include "platform/codec/Md5.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"
#include "store/Store.h"

namespace krw {
namespace {

using test::kFilesUrl;
using test::mediaItem;
using test::playlistXml;
using test::subItem;
using test::subPlaylistXml;
using test::WalkRig;

const std::string kWebItem =
    std::string("<type>webview</type><hash>w1</hash><resource>") + kFilesUrl + "page.html</resource>";

bool statusCached(PlayerApp& app, const std::string& resource) {
  const auto& status = app.store.cacheFiles.Global_cacheResources_Status;
  const auto it = status.find(resource);
  return it != status.end() && it->second.cached;
}

// Before playback every hand-off happens at once: pictures and GIFs reach the cache (a GIF
// without `filesize` too), the web page is recorded as available, every sub-playlist gets its
// state and is loaded, items of other kinds are passed over, and the walk shows 82 % and marks
// the list loaded.
TEST(WalkCaching, BeforePlaybackEverythingIsHandedOverAtOnce) {
  WalkRig rig(playlistXml("",
                          {kWebItem, mediaItem("p1"), mediaItem("g1", "gif"), "<type>function</type><hash>f1</hash>",
                           subItem("s1", "sub1.xml")},
                          "h1"));
  rig.serve("p1.jpg", test::picture(0xFF0000));
  rig.serve("g1.jpg", test::picture(0x00FF00));
  rig.serve("sub1.xml", subPlaylistXml("sh1", "15", {mediaItem("x1")}));
  rig.serve("x1.jpg", test::picture(0x0000FF));
  auto& app = *rig.app;
  ASSERT_TRUE(rig.runUntil([&] { return !rig.codeOnScreen().empty(); }, 20));
  ASSERT_TRUE(rig.pairing.pair(rig.codeOnScreen()));
  ASSERT_TRUE(rig.runUntil([&] { return app.playlist.Global_XMLPrincipalCarregado; }, 10));
  EXPECT_EQ(app.shell.Global_LoadingProgress, 82);
  EXPECT_EQ(app.playlist.Global_XMLPrincipal_Hash, "h1");
  EXPECT_EQ(app.playlist.Global_XMLPrincipal_UIDList, "u1");
  EXPECT_TRUE(statusCached(app, std::string(kFilesUrl) + "page.html"));
  EXPECT_TRUE(rig.fetchesOf("page.html").empty()) << "a web page is not downloaded";
  const SubPlaylistState* state = app.playlist.subPlaylistState("s1");
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->numitems, "1");
  rig.runFor(1);
  EXPECT_EQ(state->delayedcall_called_times, 9) << "10 from the walk, one less for its reply";
  for (const char* file : {"media/p1.jpg", "media/g1.jpg", "media/x1.jpg", "xmls/s1.xml"})
    EXPECT_TRUE(rig.cached(file)) << file;
  EXPECT_TRUE(app.playlist.Global_numSubXMLsCarregados["s1"]);
}

// During playback the walk spreads its hand-overs by list position: in a list of a web page, a
// picture and a new sub-playlist the picture goes 3.4 s after the walk and the sub-playlist
// request 6.9 s after it. A key that occurs twice is requested once.
TEST(WalkCaching, DuringPlaybackHandOffsAreSpreadByPosition) {
  WalkRig rig(playlistXml("", {mediaItem("p0")}, "h1"));
  rig.serve("p1.jpg", test::picture(0xFFFF00));
  rig.serve("sub1.xml", subPlaylistXml("sh1", "15", {}));
  ASSERT_TRUE(rig.pairAndLoad());
  rig.startPlayback();
  auto& playlist = rig.app->playlist;
  rig.setPlaylist(
      playlistXml("", {kWebItem, mediaItem("p1"), subItem("s1", "sub1.xml"), subItem("s1", "sub1.xml")}, "h2"));
  ASSERT_TRUE(rig.runUntil([&] { return MainPlaylist(playlist.Global_XMLPrincipal).hash() == "h2"; }, 130));
  const double takenOn = rig.world->now();
  rig.runFor(3);
  EXPECT_TRUE(rig.fetchesOf("p1.jpg").empty());
  rig.runFor(10);
  const auto picture = rig.fetchesOf("p1.jpg");
  const auto sub = rig.fetchesOf("sub1.xml");
  ASSERT_EQ(picture.size(), 1u);
  ASSERT_EQ(sub.size(), 1u) << "requested once although named twice";
  const double walk = takenOn + 2.0 / 12;  // two frames at the start-up frame rate
  EXPECT_NEAR(picture[0].atUs / 1e6 - walk, 3.4, 0.05);
  EXPECT_NEAR(sub[0].atUs / 1e6 - walk, 6.9, 0.05);
}

// A sub-playlist item without a cache name is requested and cached under the MD5 text of its
// key, and the name is written into the list in memory.
TEST(WalkCaching, SubPlaylistWithoutCacheNameIsCachedUnderTheDigestOfItsKey) {
  const std::string item = std::string("<type>subxml</type><hash>s1</hash><subxml>") + kFilesUrl + "sub1.xml</subxml>";
  WalkRig rig(playlistXml("", {item}));
  rig.serve("sub1.xml", subPlaylistXml("sh1", "15", {}));
  ASSERT_TRUE(rig.pairAndLoad());
  EXPECT_TRUE(rig.cached("xmls/" + md5Hex("s1")));
  EXPECT_EQ(MainPlaylist(rig.app->playlist.Global_XMLPrincipal).items().front().cachename(), md5Hex("s1"));
}

// With the closing flag set the walk hands nothing over and changes no record.
TEST(WalkCaching, ClosingFlagStopsTheWalk) {
  WalkRig rig(playlistXml("", {mediaItem("p1")}));
  ASSERT_TRUE(rig.pairAndLoad());
  auto& app = *rig.app;
  pugi::xml_document list;
  list.load_string(playlistXml("", {mediaItem("p2"), subItem("s2", "sub2.xml")}, "h2").c_str());
  app.playlist.Global_XMLPrincipal.reset(list);
  app.shell.Global_appIraFechar = true;
  app.playlist.fazerCacheXML();
  rig.runFor(5);
  EXPECT_FALSE(app.store.cacheFiles.Global_cacheResources_Status.count(std::string(kFilesUrl) + "p2.jpg"));
  EXPECT_FALSE(app.playlist.Global_SubXMLConfigs.count("s2"));
  EXPECT_EQ(app.playlist.Global_XMLPrincipal_Hash, "h1");
}

}  // namespace
}  // namespace krw
