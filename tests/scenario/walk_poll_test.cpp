#include <gtest/gtest.h>

#include "WalkRig.h"
#include "players/Players.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::mediaItem;
using test::playlistXml;
using test::WalkRig;
using Fault = SimHttpTransport::Fault;

// The gaps between consecutive poll requests from the first tick on, in seconds.
std::vector<double> gapsOf(const std::vector<double>& times) {
  std::vector<double> gaps;
  for (size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
  return gaps;
}

// From a fresh default in mode "auto" the poll asks every 120 s until its 10th tick, then
// stretches step by step to 480 s; in mode "fixed" it asks every 60 s for good.
TEST(WalkPoll, PeriodSequenceInAutoAndFixedMode) {
  struct Case {
    const char* mode;
    double hours;
    std::vector<std::pair<int, double>> runs;  // so many gaps of so many seconds
  } cases[] = {
      {"auto", 3.4, {{9, 120}, {7, 180}, {6, 240}, {6, 300}, {5, 360}, {6, 420}, {4, 480}}},
      {"fixed", 1.5, {{89, 60}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    WalkRig rig(
        playlistXml(std::string("<updatexmlfrequencymode>") + c.mode + "</updatexmlfrequencymode>", {mediaItem("p1")}));
    ASSERT_TRUE(rig.pairAndLoad());
    const int64_t armed = rig.nowUs();
    const double armedAt = rig.world->now() - 8;  // pairAndLoad ran 8 s past the walk that armed it
    rig.runFor(c.hours * 3600);
    const auto times = rig.pollTimesAfter(armed);
    ASSERT_FALSE(times.empty());
    EXPECT_NEAR(times.front() - armedAt, c.mode == std::string("auto") ? 120 : 60, 0.05);
    std::vector<double> expected;
    for (const auto& [count, seconds] : c.runs) expected.insert(expected.end(), count, seconds);
    auto gaps = gapsOf(times);
    ASSERT_GE(gaps.size(), expected.size());
    gaps.resize(expected.size());
    for (size_t i = 0; i < gaps.size(); ++i) EXPECT_NEAR(gaps[i], expected[i], 1e-3) << "gap " << i + 1;
    if (c.mode == std::string("fixed")) {
      EXPECT_EQ(rig.app->playlist.pollsRun(), 0);
    }
  }
}

// During playback a new `hash` on the server reaches the player at the next tick: the list is
// taken on and written to the cached copy, its new file is downloaded, and the period starts
// again at its default. Polls that bring the same list download nothing.
TEST(WalkPoll, ChangedHashIsTakenOnAndResetsThePeriod) {
  WalkRig rig(playlistXml("", {mediaItem("p1")}, "h1"));
  rig.serve("p1.jpg", test::picture(0xFF0000));
  rig.serve("p2.jpg", test::picture(0x00FF00));
  ASSERT_TRUE(rig.pairAndLoad());
  rig.startPlayback();
  const int64_t armed = rig.nowUs();
  rig.runFor(11 * 120 + 60);  // the 11th tick came 180 s after the 10th
  ASSERT_EQ(rig.pollTimesAfter(armed).size(), 11u);
  EXPECT_EQ(rig.fetchesOf("p1.jpg").size(), 1u) << "eleven polls of the same list download nothing again";
  EXPECT_TRUE(rig.cached("media/p1.jpg"));

  rig.setPlaylist(playlistXml("", {mediaItem("p1"), mediaItem("p2")}, "h2"));
  rig.runFor(180);  // the 12th tick
  const auto times = rig.pollTimesAfter(armed);
  ASSERT_EQ(times.size(), 12u);
  EXPECT_EQ(MainPlaylist(rig.app->playlist.Global_XMLPrincipal).hash(), "h2");
  EXPECT_NE(rig.read("cache_principal.xml").value_or("").find("<hash>h2</hash>"), std::string::npos);
  EXPECT_EQ(rig.app->playlist.pollsRun(), 0);
  EXPECT_EQ(rig.fetchesOf("p2.jpg").size(), 1u);
  EXPECT_TRUE(rig.cached("media/p2.jpg"));
  EXPECT_EQ(rig.fetchesOf("p1.jpg").size(), 1u);

  rig.runFor(125);
  const auto after = rig.pollTimesAfter(armed);
  ASSERT_EQ(after.size(), 13u);
  EXPECT_NEAR(after[12] - after[11], 120, 0.5) << "back to the default period";
  rig.runFor(10);
  EXPECT_NE(rig.read("backup/cache_principal.xml").value_or("").find("<hash>h2</hash>"), std::string::npos);
}

// The walker stores a new list's hash at its first pick, which can come in the two frames
// between the take-over and the walk. The walk compares with the hash it went over itself, so
// the change is still seen.
TEST(WalkPoll, ChangeIsSeenAlsoWhenTheWalkerStoredTheHashFirst) {
  WalkRig rig(playlistXml("", {mediaItem("p1")}, "h1"));
  ASSERT_TRUE(rig.pairAndLoad());
  rig.startPlayback();
  auto& playlist = rig.app->playlist;
  rig.runFor(11 * 120 + 60);
  ASSERT_EQ(playlist.pollPeriod(), 180);
  rig.setPlaylist(playlistXml("", {mediaItem("p1")}, "h2"));
  ASSERT_TRUE(rig.runUntil([&] { return MainPlaylist(playlist.Global_XMLPrincipal).hash() == "h2"; }, 200));
  playlist.Global_XMLPrincipal_Hash = "h2";  // what the walker's pick does
  rig.runFor(1);
  EXPECT_EQ(playlist.pollsRun(), 0);
  EXPECT_EQ(playlist.pollPeriod(), 120);
}

// While the player is offline a tick sends nothing, but it still counts towards the stretch.
TEST(WalkPoll, OfflineTicksCountButSendNothing) {
  WalkRig rig(playlistXml("", {mediaItem("p1")}));
  ASSERT_TRUE(rig.pairAndLoad());
  const int64_t armed = rig.nowUs();
  const double armedAt = rig.world->now() - 8;
  rig.runUntilAfter(armedAt, 5 * 120 + 30);
  const auto offline = rig.http().addFault("ping.html", Fault::refused());
  ASSERT_TRUE(rig.runUntil([&] { return !rig.app->upkeep.Global_isOnline; }, 60));
  rig.runUntilAfter(armedAt, 10 * 120 + 30);  // ticks 6 to 10 pass offline
  EXPECT_EQ(rig.pollTimesAfter(armed).size(), 5u);
  rig.http().removeFault(offline);
  rig.runUntilAfter(armedAt, 10 * 120 + 170);
  EXPECT_TRUE(rig.app->upkeep.Global_isOnline);
  EXPECT_EQ(rig.pollTimesAfter(armed).size(), 5u) << "the 11th tick comes 180 s after the 10th";
  rig.runUntilAfter(armedAt, 10 * 120 + 190);
  EXPECT_EQ(rig.pollTimesAfter(armed).size(), 6u);
  EXPECT_EQ(rig.app->playlist.pollPeriod(), 180);
}

// A server slower than the period: the tick that finds the request under way sends nothing, so
// an older reply can never arrive after a newer one.
TEST(WalkPoll, OneRequestInFlightAtATime) {
  WalkRig rig(playlistXml("", {mediaItem("p1")}));
  ASSERT_TRUE(rig.pairAndLoad());
  const int64_t armed = rig.nowUs();
  const double armedAt = rig.world->now() - 8;
  rig.http().addFault("/xml/", Fault::slow(200), 1);
  rig.runUntilAfter(armedAt, 2 * 120 + 1);  // the second tick finds the first request under way
  EXPECT_EQ(rig.pollTimesAfter(armed).size(), 1u);
  rig.runUntilAfter(armedAt, 3 * 120 + 1);
  EXPECT_EQ(rig.pollTimesAfter(armed).size(), 2u) << "the third tick asks again";
  EXPECT_EQ(rig.app->playlist.pollsRun(), 3);
}

// What a reply changes, by its kind: a rejected one moves the group "xml" to its next host and
// nothing else; state "0" during playback stores the state and keeps the list; state "1"
// without items stores the settings and keeps the list and its cached copy.
TEST(WalkPoll, RepliesThatBringNoNewList) {
  struct Case {
    const char* name;
    std::optional<HttpResponse> reply;  // none: the content folder's list with the next state
    const char* state;
    bool rotates;
  } cases[] = {
      {"200 without XML", server::ContentServer::text(200, "<html>busy</html"), "1", true},
      {"XML with 404", server::ContentServer::text(404, "<playlist/>"), "1", true},
      {"state 0", std::nullopt, "0", false},
      {"state 1 without items",
       server::ContentServer::text(200,
                                   "<playlist><hash>h9</hash><config><ativacao>1</ativacao>"
                                   "<contentscalemode>exactFit</contentscalemode></config>"
                                   "<timeline><items/></timeline></playlist>"),
       "1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WalkRig rig(playlistXml("", {mediaItem("p1")}, "h1"));
    ASSERT_TRUE(rig.pairAndLoad());
    rig.startPlayback();
    auto& app = *rig.app;
    const auto cachedList = rig.read("cache_principal.xml");
    const std::string host = app.shell.hostGroups.getURLPath("xml");
    if (c.reply) {
      rig.world->server.reply("xml", *c.reply);
    } else {
      rig.pairing.setState(rig.device(), c.state);
    }
    rig.runFor(121);
    EXPECT_EQ(app.shell.hostGroups.getURLPath("xml") != host, c.rotates);
    EXPECT_EQ(MainPlaylist(app.playlist.Global_XMLPrincipal).hash(), "h1");
    EXPECT_EQ(rig.read("cache_principal.xml"), cachedList);
    EXPECT_EQ(app.store.config.value("ativacao"), c.state);
    if (std::string(c.name) == "state 1 without items") {
      EXPECT_EQ(app.players.Global_ContentScaleMode, "exactFit") << "the settings are taken";
    }
  }
}

// The poll posts the changing device facts and nothing else, in a fixed order.
TEST(WalkPoll, FormCarriesTheTwentyTwoChangingFacts) {
  WalkRig rig(playlistXml("", {mediaItem("p1")}));
  ASSERT_TRUE(rig.pairAndLoad());
  const int64_t armed = rig.nowUs();
  rig.runFor(121);
  std::string names;
  for (const auto& sent : rig.mainPlaylistRequests()) {
    if (sent.atUs <= armed) continue;
    for (const auto& field : sent.request.form) names += field.first + " ";
    EXPECT_TRUE(sent.request.noCache);
  }
  EXPECT_EQ(names,
            "os_espaco_usado os_espaco_livre os_network_nome os_network_mac resolucao_x resolucao_y screens_length "
            "stagevideo_disponivel pode_usar_reproducao_videos_otimizada pode_usar_webview pode_usar_video_in_webview "
            "versao_entretenimentos time_updated todos_itens_requerem_estar_online todos_itens_requerem_time_sync "
            "timezoneid isautotimeenabled isautotimezoneenabled file_integrity_checker_invalidated "
            "support_start_on_wakeup start_on_wakeup_enabled support_autostart ");
}

}  // namespace
}  // namespace krw
