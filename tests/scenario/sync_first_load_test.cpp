#include <gtest/gtest.h>

#include "SyncRig.h"
#include "players/Players.h"
#include "playlist/Playlist.h"
#include "shell/ComposedMessages.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::SyncRig;
using Fault = SimHttpTransport::Fault;

constexpr const char* kEveryHost = "kerrowan.example";

// A restart with the server down plays the cached list: the main copy, or its backup when the
// main copy is corrupt; with neither it shows the connection message and asks every 5 s. The
// cached list's settings run, but the stored configuration stays as it was.
TEST(SyncFirstLoad, RestartWithTheServerDownFallsBackToTheCachedCopies) {
  struct Case {
    const char* name;
    bool corruptMain;
    bool removeBoth;
  } cases[] = {
      {"main copy", false, false},
      {"backup copy", true, false},
      {"no copy", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRig rig;
    ASSERT_TRUE(rig.pairAndLoad());
    const auto config = rig.read("config.xml");
    // The cached lists carry a setting the stored configuration does not have.
    for (const char* name : {"cache_principal.xml", "backup/cache_principal.xml"}) {
      std::string list = *rig.read(name);
      list.replace(list.find("<config>"), 8, "<config><contentscalemode>exactFit</contentscalemode>");
      rig.write(name, list);
    }
    if (c.corruptMain) rig.write("cache_principal.xml", "<playlist><config>");
    if (c.removeBoth) {
      std::filesystem::remove(rig.root() + "/cache_principal.xml");
      std::filesystem::remove(rig.root() + "/backup/cache_principal.xml");
    }
    rig.restart();
    rig.http().addFault(kEveryHost, Fault::refused());
    auto& app = *rig.app;

    if (c.removeBoth) {
      const std::string message = ComposedMessages{app.shell.Global_Locale}.connectionProblem();
      ASSERT_TRUE(rig.runUntil([&] { return rig.statusLine() == message; }, 10));
      const auto first = rig.mainPlaylistRequests();
      rig.runFor(20.5);
      const auto later = rig.mainPlaylistRequests();
      ASSERT_EQ(later.size(), first.size() + 4);
      for (size_t i = first.size(); i < later.size(); ++i)
        EXPECT_NEAR((later[i].atUs - later[i - 1].atUs) / 1e6, 5.05, 0.01) << "5 s after each failure";
      EXPECT_FALSE(app.playlist.Global_XMLPrincipalCarregado);
      continue;
    }
    ASSERT_TRUE(rig.runUntil([&] { return app.playlist.Global_XMLPrincipalCarregado; }, 10));
    EXPECT_EQ(app.playlist.mainItemCount(), 1);
    EXPECT_EQ(MainPlaylist(app.playlist.Global_XMLPrincipal).items().front().hash(), "p1");
    EXPECT_EQ(app.players.Global_ContentScaleMode, "exactFit") << "the cached list's settings are applied";
    rig.runFor(1);
    EXPECT_EQ(rig.read("config.xml"), config) << "but not stored";
    EXPECT_EQ(rig.mainPlaylistRequests().size(), 1u) << "the cached list ends the first load";
  }
}

// A server whose reply trickles in a byte a second never goes silent long enough for the idle
// limit; the request's deadline ends it and the cached list plays.
TEST(SyncFirstLoad, ATricklingReplyEndsAtItsDeadlineAndTheCachedListPlays) {
  SyncRig rig;
  ASSERT_TRUE(rig.pairAndLoad());
  rig.restart();
  rig.http().addFault(kEveryHost, Fault::slow(0, 1));
  auto& app = *rig.app;
  ASSERT_TRUE(rig.runUntil([&] { return app.playlist.Global_XMLPrincipalCarregado; }, 90));
  EXPECT_EQ(MainPlaylist(app.playlist.Global_XMLPrincipal).items().front().hash(), "p1");
}

// The first two hosts of the main-playlist group refuse, the third answers; the request after
// that goes to the third as well.
TEST(SyncFirstLoad, FailedRequestsMoveTheHostGroupOn) {
  SyncRig rig;
  for (const char* host : {"control.cdn1.kerrowan.example/", "control.cdn2.kerrowan.example/"})
    rig.http().addFault(std::string(host) + "player1_0/xml/", Fault::refused());
  ASSERT_TRUE(rig.runUntil([&] { return rig.mainPlaylistRequests().size() >= 4; }, 30));
  rig.runFor(0.1);
  std::vector<std::string> hosts;
  for (const auto& sent : rig.mainPlaylistRequests()) hosts.push_back(splitUrl(sent.request.url).authority);
  EXPECT_EQ(hosts, (std::vector<std::string>{"control.cdn1.kerrowan.example", "control.cdn2.kerrowan.example",
                                             "control.cdn3.kerrowan.example", "control.cdn3.kerrowan.example"}));
  EXPECT_EQ(rig.requestsTo("xml"), 2u) << "the third host answered both";
  EXPECT_EQ(rig.app->shell.hostGroups.Global_URLPaths.at("xml").index, 2);
}

// "2": the check-activation message, stored, and no more requests in this run.
TEST(SyncFirstLoad, CheckActivationShowsItsMessageAndStopsAsking) {
  SyncRig rig;
  ASSERT_TRUE(rig.runUntil([&] { return !rig.device().empty(); }, 5));
  rig.pairing.setState(rig.device(), "2");
  ASSERT_TRUE(rig.runUntil([&] { return rig.statusLine() == rig.text("VERIFIQUE_ATIVACAO_TV"); }, 10));
  EXPECT_EQ(rig.app->upkeep.Global_Status, "verifique-ativacao");
  const size_t asked = rig.requestsTo("xml");
  rig.runFor(60);
  EXPECT_EQ(rig.requestsTo("xml"), asked);
  EXPECT_EQ(rig.statusLine(), rig.text("VERIFIQUE_ATIVACAO_TV"));
  EXPECT_NE(rig.read("config.xml")->find("<ativacao>2</ativacao>"), std::string::npos);
  EXPECT_FALSE(rig.app->playlist.Global_XMLPrincipalCarregado);
}

// A paired screen that the server reports as not paired at start-up unpairs itself: no code,
// no more requests, then the cache, the configuration and the cached list go, and it restarts.
TEST(SyncFirstLoad, PairedScreenToldNotPairedAtStartUpUnpairsItself) {
  SyncRig rig;
  ASSERT_TRUE(rig.pairAndLoad());
  rig.write("cache/global/p1.jpg", "picture");
  rig.pairing.setState(rig.device(), "0");
  rig.restart();
  auto& app = *rig.app;

  const std::string unpairing = rig.text("DESATIVANDO_TV") + "...";
  ASSERT_TRUE(rig.runUntil([&] { return rig.statusLine() == unpairing; }, 10));
  EXPECT_TRUE(app.shell.Global_appIraFechar);
  const size_t asked = rig.requestsTo("xml");
  EXPECT_EQ(asked, 1u);
  rig.runFor(4.5);
  EXPECT_TRUE(rig.read("config.xml")) << "the files go 5 s after the start of the unpairing";
  rig.runFor(1);
  for (const char* name :
       {"config.xml", "cache_principal.xml", "backup/config.xml", "backup/cache_principal.xml", "cache/global/p1.jpg"})
    EXPECT_FALSE(rig.read(name)) << name;
  EXPECT_EQ(rig.world->backend->device.restart().restarts(), 0);
  rig.runFor(7.1);  // 2 s after the deletions, then the restart sequence's 5 s
  EXPECT_EQ(rig.world->backend->device.restart().restarts(), 1);
  EXPECT_EQ(rig.requestsTo("xml"), asked);
  EXPECT_EQ(rig.requestsTo("generatecode"), 0u);
  EXPECT_EQ(rig.codeOnScreen(), "");
}

}  // namespace
}  // namespace krw
