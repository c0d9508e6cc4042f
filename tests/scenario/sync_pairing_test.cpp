#include <gtest/gtest.h>

#include "SyncRig.h"
#include "players/Players.h"
#include "playlist/PairingCode.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::SyncRig;

// A fresh screen: the code-generation text, then its code; the server pairs the code; within
// seconds the settings are stored, the list is cached (its backup 7.5 s later) and the caching
// walk starts.
TEST(SyncPairing, FreshScreenShowsItsCodeAndPlaysOnceThePairedListArrives) {
  SyncRig rig(
      test::playlistXml("<audio>0</audio><lang>en_US</lang>", {test::pictureItem("p1"), test::pictureItem("p2")}));
  auto& app = *rig.app;

  ASSERT_TRUE(rig.runUntil([&] { return rig.statusLine() == rig.text("GERANDO_CODIGO"); }, 10));
  EXPECT_EQ(rig.requestsTo("generatecode"), 0u) << "the first load asks for no code";
  EXPECT_EQ(rig.codeOnScreen(), "");

  ASSERT_TRUE(rig.runUntil([&] { return !rig.codeOnScreen().empty(); }, 12));
  const std::string code = rig.codeOnScreen();
  EXPECT_EQ(code.size(), kPairingCodeLength);
  EXPECT_EQ(code, rig.pairing.codeOf(rig.device()));
  EXPECT_EQ(rig.requestsTo("generatecode"), 1u);
  EXPECT_EQ(rig.statusLine(), "") << "the status line makes way for the pairing screen";
  EXPECT_EQ(app.shell.Global_Logo.posicao_em_fila.empty() ? app.shell.Global_Logo.posicao
                                                          : app.shell.Global_Logo.posicao_em_fila,
            "baixo");
  EXPECT_EQ(app.store.config.value("ativacao"), "0");
  EXPECT_FALSE(rig.read("cache_principal.xml"));

  // The screen keeps asking every 5 s while it waits.
  const size_t asked = rig.requestsTo("xml");
  rig.runFor(10.1);
  EXPECT_EQ(rig.requestsTo("xml"), asked + 2);
  EXPECT_EQ(rig.codeOnScreen(), code);

  ASSERT_TRUE(rig.pairing.pair(code));
  const double pairedAt = rig.world->now();
  ASSERT_TRUE(rig.runUntil([&] { return rig.read("cache_principal.xml").has_value(); }, 5.1));
  const double cachedAt = rig.world->now();
  EXPECT_LT(cachedAt - pairedAt, 5.1);
  EXPECT_EQ(rig.codeOnScreen(), "") << "the pairing texts are hidden";
  EXPECT_FALSE(app.playlist.Global_TextoAtivacao.visible);

  rig.runFor(0.6);
  const auto config = rig.read("config.xml");
  ASSERT_TRUE(config);
  EXPECT_NE(config->find("<ativacao>1</ativacao>"), std::string::npos);
  EXPECT_NE(config->find("<codigo>" + code + "</codigo>"), std::string::npos);
  EXPECT_NE(config->find("<audio>0</audio>"), std::string::npos);
  EXPECT_EQ(app.players.Global_audioHabilitado_status, 0);
  EXPECT_TRUE(app.playlist.Global_XMLPrincipalCarregado) << "the caching walk has started";
  EXPECT_EQ(app.playlist.mainItemCount(), 2);
  EXPECT_EQ(app.upkeep.Global_Status, "carregando-timeline");
  EXPECT_EQ(app.playlist.pollPeriod(), 120) << "the poll is armed";

  const auto cached = rig.read("cache_principal.xml");
  EXPECT_EQ(cached->rfind("<?xml", 0), std::string::npos) << "the cached list has no declaration";
  EXPECT_NE(cached->find("<hash>p2</hash>"), std::string::npos);
  rig.runFor(cachedAt + 7.4 - rig.world->now());
  EXPECT_FALSE(rig.read("backup/cache_principal.xml"));
  rig.runFor(0.2);
  EXPECT_EQ(rig.read("backup/cache_principal.xml"), cached);

  // The load is over: no further requests of the first load.
  const size_t after = rig.requestsTo("xml");
  rig.runFor(60);
  EXPECT_EQ(rig.requestsTo("xml"), after);
}

// A paired list can switch the run into debug mode, with tracing, for the rest of the run.
TEST(SyncPairing, APairedListCanSwitchTheRunIntoDebugMode) {
  SyncRig rig(test::playlistXml("<debug>1</debug>", {test::pictureItem("p1")}));
  ASSERT_TRUE(rig.runUntil([&] { return !rig.codeOnScreen().empty(); }, 20));
  EXPECT_FALSE(rig.app->shell.isDebug) << "not while unpaired";
  rig.pairing.pair(rig.codeOnScreen());
  ASSERT_TRUE(rig.runUntil([&] { return rig.app->playlist.Global_XMLPrincipalCarregado; }, 10));
  EXPECT_TRUE(rig.app->shell.isDebug);
  EXPECT_TRUE(rig.app->shell.FORCE_DEBUG);
  EXPECT_TRUE(rig.app->shell.Global_myTrace_Enabled);
}

}  // namespace
}  // namespace krw
