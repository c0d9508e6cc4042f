#include <gtest/gtest.h>

#include "WalkRig.h"
#include "platform/codec/Md5.h"
#include "playlist/Playlist.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::mediaItem;
using test::playlistXml;
using test::subItem;
using test::subPlaylistXml;
using test::WalkRig;
using Fault = SimHttpTransport::Fault;

std::vector<double> fetchTimes(WalkRig& rig, const std::string& name) {
  std::vector<double> out;
  for (const auto& sent : rig.fetchesOf(name)) out.push_back(sent.atUs / 1e6);
  return out;
}

bool hasLiveTimer(PlayerApp& app, const std::string& key) {
  const auto it = app.playlist.Global_SubXMLTTL.find(key);
  return it != app.playlist.Global_SubXMLTTL.end() && it->second && isLive(it->second->delayedcall);
}

std::string documentHash(PlayerApp& app, const std::string& key) {
  const auto& doc = app.playlist.Global_SubXMLToPlay[key];
  return doc ? doc->document_element().child("hash").text().as_string() : "(none)";
}

// The refresh period follows the document: `ttl` whole minutes, 5 minutes without `ttl`, 2
// minutes without items whatever the `ttl`; a `ttl` under one whole minute or no number gives
// 5 minutes rather than a refresh loop.
TEST(WalkSubPlaylist, RefreshPeriodFollowsTheDocument) {
  struct Case {
    const char* name;
    std::optional<std::string> ttl;
    bool items;
    double seconds;
  } cases[] = {
      {"ttl 15", "15", true, 900},
      {"no items", "15", false, 120},
      {"no ttl", std::nullopt, true, 300},
      {"ttl 7.9", "7.9", true, 420},
      {"ttl 0", "0", true, 300},
      {"ttl -3", "-3", true, 300},
      {"ttl not a number", "soon", true, 300},
      {"ttl 0.5", "0.5", true, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WalkRig rig(playlistXml("", {subItem("s1", "sub1.xml")}));
    rig.serve(
        "sub1.xml",
        subPlaylistXml("sh1", c.ttl, c.items ? std::vector<std::string>{mediaItem("x1")} : std::vector<std::string>{}));
    ASSERT_TRUE(rig.pairAndLoad());
    rig.startPlayback();
    rig.runFor(2 * c.seconds + 10);
    const auto times = fetchTimes(rig, "sub1.xml");
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[1] - times[0], c.seconds, 0.3);
    EXPECT_NEAR(times[2] - times[1], c.seconds, 1e-3);
  }
}

// A sub-playlist refreshes every `ttl` minutes on its own timer; polls that bring the same main
// list request it no further. A restart with its server failing plays the cached copy, which
// the parse does not write again, and the copy's own timer asks again.
TEST(WalkSubPlaylist, RefreshesOnItsTimerAndFallsBackToTheCachedCopy) {
  WalkRig rig(playlistXml("", {subItem("s1", "sub1.xml")}));
  rig.serve("sub1.xml", subPlaylistXml("sh1", "15", {mediaItem("x1")}));
  rig.serve("x1.jpg", test::picture(0xFF0000));
  ASSERT_TRUE(rig.pairAndLoad());
  rig.startPlayback();
  rig.runFor(3000);
  const auto times = fetchTimes(rig, "sub1.xml");
  ASSERT_EQ(times.size(), 4u);
  EXPECT_NEAR(times[2] - times[1], 900, 1e-3);
  EXPECT_NEAR(times[3] - times[2], 900, 1e-3);
  const auto copy = rig.read("cache/xmls/s1.xml");
  ASSERT_TRUE(copy);

  rig.restart();
  // The restarted run has a device code of its own; the server answers it as paired.
  const std::string list = playlistXml("<ativacao>1</ativacao>", {subItem("s1", "sub1.xml")});
  rig.world->server.reply("xml", server::ContentServer::text(200, list, "text/xml"));
  const auto refused = rig.http().addFault("sub1.xml", Fault::refused());
  auto& app = *rig.app;
  ASSERT_TRUE(rig.runUntil([&] { return app.playlist.Global_numSubXMLsCarregados["s1"]; }, 60));
  EXPECT_EQ(documentHash(app, "s1"), "sh1");
  EXPECT_EQ(rig.read("cache/xmls/s1.xml"), copy) << "the cached copy stays as it was";
  rig.runFor(1);
  EXPECT_TRUE(hasLiveTimer(app, "s1"));
  rig.http().removeFault(refused);
  rig.serve("sub1.xml", subPlaylistXml("sh2", "15", {mediaItem("x1")}));
  rig.runFor(901);
  EXPECT_EQ(documentHash(app, "s1"), "sh2") << "the timer of the cached copy asks the server again";
}

// Every accepted reply spends one of the budget that each walk naming the sub-playlist renews;
// once the main list no longer names it, the walk's own request and ten refreshes run, then the
// timer stops.
TEST(WalkSubPlaylist, StopsRefreshingAfterElevenRepliesWithoutAWalkThatNamesIt) {
  WalkRig rig(playlistXml("", {subItem("s1", "sub1.xml"), mediaItem("p1")}, "h1"));
  rig.serve("sub1.xml", subPlaylistXml("sh1", "1", {mediaItem("x1")}));
  ASSERT_TRUE(rig.pairAndLoad());
  rig.startPlayback();
  rig.setPlaylist(playlistXml("", {mediaItem("p1")}, "h2"));
  rig.runFor(30 * 60);
  EXPECT_EQ(rig.fetchesOf("sub1.xml").size(), 11u);
  EXPECT_FALSE(hasLiveTimer(*rig.app, "s1"));
  EXPECT_EQ(rig.app->playlist.Global_SubXMLConfigs["s1"].delayedcall_called_times, -1);
}

// The first "{{VH}}" of the address becomes "v" on a portrait screen and "h" on a landscape one.
TEST(WalkSubPlaylist, OrientationMarkFollowsTheScreen) {
  for (const bool portrait : {true, false}) {
    SCOPED_TRACE(portrait ? "portrait" : "landscape");
    DeviceProfile profile;
    if (portrait) {
      profile.display.widthPx = 1080;
      profile.display.heightPx = 1920;
    }
    WalkRig rig(playlistXml("", {subItem("s1", "sub_{{VH}}_{{VH}}.xml")}), profile);
    ASSERT_TRUE(rig.pairAndLoad());
    EXPECT_EQ(rig.fetchesOf(portrait ? "sub_v_{{VH}}.xml" : "sub_h_{{VH}}.xml").size(), 1u);
  }
}

// A sub-playlist whose first load fails, with no cached copy to fall back on, asks again every
// 2 minutes on its own until it answers; its refresh timer then takes over.
TEST(WalkSubPlaylist, NeverLoadedSubPlaylistKeepsAsking) {
  WalkRig rig(playlistXml("", {subItem("s1", "sub1.xml")}));
  rig.serve("sub1.xml", subPlaylistXml("sh1", "15", {mediaItem("x1")}));
  rig.http().addFault("sub1.xml", Fault::refused(), 3);
  ASSERT_TRUE(rig.pairAndLoad());
  rig.startPlayback();
  rig.runFor(30 * 60);
  const auto times = fetchTimes(rig, "sub1.xml");
  ASSERT_EQ(times.size(), 5u);
  for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(times[i] - times[i - 1], 120, 0.2) << "retry " << i;
  EXPECT_NEAR(times[4] - times[3], 900, 0.3) << "then the refresh timer";
  EXPECT_EQ(documentHash(*rig.app, "s1"), "sh1");
  EXPECT_TRUE(rig.app->playlist.Global_numSubXMLsCarregados["s1"]);
}

// Files offered while the player is offline are dropped by the cache; the next reply with the
// same version hands over again what the cache does not hold yet.
TEST(WalkSubPlaylist, FilesDroppedWhileOfflineAreHandedOverAgain) {
  WalkRig rig(playlistXml("", {subItem("s1", "sub1.xml")}));
  rig.serve("sub1.xml", subPlaylistXml("sh1", "1", {mediaItem("x1")}));
  rig.serve("x1.jpg", test::picture(0x00FF00));
  rig.serve("x2.jpg", test::picture(0x0000FF));
  ASSERT_TRUE(rig.pairAndLoad());
  rig.startPlayback();
  auto& app = *rig.app;
  EXPECT_TRUE(rig.cached("media/x1.jpg"));
  const auto offline = rig.http().addFault("ping.html", Fault::refused());
  ASSERT_TRUE(rig.runUntil([&] { return !app.upkeep.Global_isOnline; }, 60));
  rig.serve("sub1.xml", subPlaylistXml("sh2", "1", {mediaItem("x1"), mediaItem("x2")}));
  ASSERT_TRUE(
      rig.runUntil([&] { return app.playlist.Global_SubXMLCacheHash["s1"] == std::optional<std::string>("sh2"); }, 70));
  rig.runFor(5);
  EXPECT_TRUE(rig.fetchesOf("x2.jpg").empty()) << "dropped while offline";
  rig.http().removeFault(offline);
  ASSERT_TRUE(rig.runUntil([&] { return app.upkeep.Global_isOnline; }, 30));
  rig.runFor(70);
  EXPECT_EQ(rig.fetchesOf("x2.jpg").size(), 1u);
  EXPECT_TRUE(rig.cached("media/x2.jpg"));
  EXPECT_EQ(rig.fetchesOf("x1.jpg").size(), 1u) << "what the cache holds is left alone";
}

// With the integrity check on, each element of a page is checked against its own digest, or not
// at all when it has none, never against the page's; a text element counts as present at once.
TEST(WalkSubPlaylist, PageElementsAreCheckedAgainstTheirOwnDigest) {
  const std::string element = std::string("<element><type>imagem</type><resource>") + test::kFilesUrl +
                              "e1.jpg</resource><cachename>e1.jpg</cachename><md5>" + md5Hex("element one") +
                              "</md5><filesize>11</filesize></element>";
  const std::string undigested = std::string("<element><type>video</type><resource>") + test::kFilesUrl +
                                 "e2.jpg</resource><cachename>e2.jpg</cachename></element>";
  const std::string page = "<type>multielements</type><hash>m1</hash><folder>pages</folder><md5>" + md5Hex("the page") +
                           "</md5><filesize>99</filesize><elements>" + element + undigested +
                           "<element><type>texto</type></element><element><resource/><type>imagem</type></element>"
                           "</elements>";
  WalkRig rig(playlistXml("<file_integrity_checker>1</file_integrity_checker>", {subItem("s1", "sub1.xml")}));
  rig.serve("sub1.xml", subPlaylistXml("sh1", "15", {page}));
  rig.serve("e1.jpg", "element one");
  rig.serve("e2.jpg", "element two");
  ASSERT_TRUE(rig.pairAndLoad());
  EXPECT_TRUE(rig.cached("pages/e1.jpg"));
  EXPECT_TRUE(rig.cached("pages/e2.jpg"));
  const auto& resources = rig.app->playlist.Global_SubXMLConfigs["s1"].itens_resources["m1"];
  EXPECT_EQ(resources.total.size(), 3u) << "two files and the text";
  EXPECT_EQ(resources.carregados, resources.total);
}

// A re-parse request makes the next reply with the same version save the copy again and hand
// everything over again; the request is then spent.
TEST(WalkSubPlaylist, ReparseRequestSavesTheSameVersionAgain) {
  WalkRig rig(playlistXml("", {subItem("s1", "sub1.xml")}));
  rig.serve("sub1.xml", subPlaylistXml("sh1", "1", {mediaItem("x1")}));
  rig.serve("x1.jpg", "picture x1");  // a failed download would itself ask for a re-parse
  ASSERT_TRUE(rig.pairAndLoad());
  rig.startPlayback();
  rig.write("cache/xmls/s1.xml", "<stale/>");
  rig.runFor(61);
  EXPECT_EQ(rig.read("cache/xmls/s1.xml"), "<stale/>") << "the same version is not saved again";
  rig.app->playlist._set_refazer_cache_subxml("s1", 1);
  rig.runFor(61);
  EXPECT_NE(rig.read("cache/xmls/s1.xml").value_or(""), "<stale/>");
  EXPECT_FALSE(rig.app->playlist.Global_SubXMLConfigs["s1"].refazer_cache);
}

// A forgotten sub-playlist stops refreshing and keeps only its keys; the next walk that names
// it makes a new state and asks for it again. A re-parse request for it does nothing.
TEST(WalkSubPlaylist, ForgottenSubPlaylistStartsAfreshAtTheNextWalk) {
  WalkRig rig(playlistXml("", {subItem("s1", "sub1.xml")}));
  rig.serve("sub1.xml", subPlaylistXml("sh1", "15", {mediaItem("x1")}));
  ASSERT_TRUE(rig.pairAndLoad());
  rig.startPlayback();
  auto& playlist = rig.app->playlist;
  playlist._clean_subxml("s1");
  playlist._set_refazer_cache_subxml("s1", 1);
  EXPECT_EQ(playlist.subPlaylistState("s1"), nullptr);
  EXPECT_FALSE(playlist.Global_SubXMLTTL.at("s1"));
  EXPECT_FALSE(playlist.Global_SubXMLToPlay.at("s1"));
  EXPECT_FALSE(playlist.Global_SubXMLCacheHash.at("s1"));
  EXPECT_TRUE(rig.read("cache/xmls/s1.xml")) << "the cached copy stays";
  const size_t before = rig.fetchesOf("sub1.xml").size();
  rig.runFor(125);  // the next poll walks the list
  EXPECT_EQ(rig.fetchesOf("sub1.xml").size(), before + 1);
  ASSERT_NE(playlist.subPlaylistState("s1"), nullptr);
  EXPECT_FALSE(playlist.subPlaylistState("s1")->refazer_cache);
  EXPECT_EQ(documentHash(*rig.app, "s1"), "sh1");
  EXPECT_TRUE(hasLiveTimer(*rig.app, "s1"));
}

}  // namespace
}  // namespace krw
