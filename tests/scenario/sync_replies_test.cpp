#include <gtest/gtest.h>

#include "SyncRig.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"

namespace krw {
namespace {

using test::SyncRig;
using Fault = SimHttpTransport::Fault;

std::string nested(int depth) {
  std::string xml;
  for (int i = 0; i < depth; ++i) xml += "<a>";
  for (int i = 0; i < depth; ++i) xml += "</a>";
  return xml;
}

// A paired screen restarts and its server answers, with status 200, something that is no main
// playlist. The cached list and the configuration stay byte for byte, each reply moves the
// host group on, and from the fifth such reply the screen plays its cached list.
TEST(SyncReplies, ADocumentThatIsNoMainPlaylistNeverReplacesTheCachedList) {
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"garbage", "%PDF-1.4\n\x01\x02\xff binary"},
      {"an empty body", ""},
      {"a portal's page", "<html><head><title>Sign in</title></head><body><form/></body></html>"},
      {"a server's error document", "<error><message>maintenance</message></error>"},
      {"a cut-off list", "<playlist><config><ativacao>1</ativacao><timeline><items>"},
      {"a list nested beyond reason",
       "<playlist><config><ativacao>1</ativacao></config>" + nested(100000) + "</playlist>"},
      {"a huge list",
       "<playlist><config><ativacao>1</ativacao></config><!--" + std::string(17 * 1024 * 1024, 'x') + "--></playlist>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRig rig;
    ASSERT_TRUE(rig.pairAndLoad());
    const auto cached = rig.read("cache_principal.xml");
    const auto config = rig.read("config.xml");
    rig.restart();
    rig.http().addFault("/xml/", Fault::withStatus(200, c.body));
    auto& app = *rig.app;

    ASSERT_TRUE(rig.runUntil([&] { return app.playlist.Global_XMLPrincipalCarregado; }, 40));
    EXPECT_EQ(rig.mainPlaylistRequests().size(), 5u);
    EXPECT_EQ(app.shell.hostGroups.Global_URLPaths.at("xml").index, 5);
    EXPECT_EQ(MainPlaylist(app.playlist.Global_XMLPrincipal).items().at(0).hash(), "p1") << "the cached list plays";
    rig.runFor(10);
    EXPECT_EQ(rig.read("cache_principal.xml"), cached);
    EXPECT_EQ(rig.read("config.xml"), config);
  }
}

// A list whose size is announced beyond the limit is stopped before it has arrived.
TEST(SyncReplies, AnOversizedReplyIsStoppedOnTheWay) {
  SyncRig rig;
  rig.http().addFault("/xml/", Fault::slow(0, 1024 * 1024), 1);
  rig.world->server.reply("xml", server::ContentServer::text(200, std::string(64 * 1024 * 1024, ' ')));
  ASSERT_TRUE(
      rig.runUntil([&] { return rig.app->playlist.Global_XMLPrincipal_TentativasDeCarregamento_Sum == 2; }, 30));
  EXPECT_LT(rig.world->now(), 12) << "not the minute the whole body would take";
  EXPECT_EQ(rig.app->shell.hostGroups.Global_URLPaths.at("xml").index, 1) << "an invalid reply";
}

}  // namespace
}  // namespace krw
