#include <gtest/gtest.h>

#include "SyncRig.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::SyncRig;
using Fault = SimHttpTransport::Fault;

constexpr double kFirstFrame = 1.0 / 12;

// The first load starts 2 s after the 25 % step, 0.45 s in a run that restarted itself.
TEST(SyncStartup, TheFirstLoadFollowsThe25PercentStep) {
  struct Case {
    const char* name;
    bool autoRestarted;
    double firstRequest;  // seconds after the start-up frame
  } cases[] = {
      {"an ordinary run: _init_ at 1 s, its work 1 s later", false, 1 + 1 + 2},
      {"an automatic restart: _init_ at once, its work 0.25 s later", true, 0.25 + 0.45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRig rig;
    if (c.autoRestarted) rig.write("autorestart", "1");
    ASSERT_TRUE(rig.runUntil([&] { return !rig.mainPlaylistRequests().empty(); }, 10));
    EXPECT_NEAR(rig.mainPlaylistRequests().front().atUs / 1e6 - kFirstFrame, c.firstRequest, 0.011);
    EXPECT_EQ(rig.app->shell.Global_autoRestarted, c.autoRestarted);
  }
}

// The device facts of the first load, as the server receives them.
TEST(SyncStartup, TheFirstLoadPostsTheDeviceFacts) {
  SyncRig rig;
  ASSERT_TRUE(rig.runUntil([&] { return rig.requestsTo("xml") == 1; }, 10));
  const auto request = rig.world->server.receivedAt("xml").front();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.deviceCode, rig.device());
  EXPECT_EQ(request.headers.at("cache-control"), "no-cache");
  const std::pair<const char*, std::string> facts[] = {
      {"versao_app", "1.0.0"},        {"app_id", "com.kerrowan.player"},
      {"os_tipo", "android"},         {"app_corporativo", "1"},
      {"nodependencies", "0"},        {"watchdog_instalado", "0"},
      {"pode_instalar_pacotes", "0"}, {"stagevideo_disponivel", "0"},
      {"android_version", "14"},      {"support_autostart", rig.app->shell.Global_autoStartSupported ? "1" : "0"},
  };
  for (const auto& [name, value] : facts) EXPECT_EQ(request.field(name), value) << name;
  EXPECT_EQ(request.field("resolucao_x"), std::to_string(rig.app->upkeep.Global_FullScreen_width));
}

// While the first request of the run is under way, the figure creeps up 1 % every 5 s from 5 s
// after the call; a request that stays silent for 5 s is abandoned, and one still running after
// a minute too.
TEST(SyncStartup, TheFigureCreepsWhileTheFirstRequestIsUnderWay) {
  SyncRig rig;
  rig.http().addFault("/xml/", Fault::slow(0, 1), 1);  // a byte a second: the reply takes minutes
  ASSERT_TRUE(rig.runUntil([&] { return rig.mainPlaylistRequests().size() == 1; }, 10));
  const double called = rig.world->now();
  auto& shell = rig.app->shell;
  rig.runFor(4.9);
  EXPECT_EQ(shell.Global_LoadingProgress, 27);
  rig.runFor(0.2);
  EXPECT_EQ(shell.Global_LoadingProgress, 28);
  rig.runFor(5);
  EXPECT_EQ(shell.Global_LoadingProgress, 29);
  rig.runFor(called + 59 - rig.world->now());
  EXPECT_EQ(shell.Global_LoadingProgress, 38);
  EXPECT_TRUE(rig.app->playlist.Global_XMLPrincipal_EmProgressoDeCarregamento) << "still under way";
  rig.runFor(1.5);
  EXPECT_FALSE(rig.app->playlist.Global_XMLPrincipal_EmProgressoDeCarregamento)
      << "a reply that trickles for a minute ends like a failed one";

  SyncRig silent;
  silent.http().addFault("/xml/", Fault::timeout(), 1);
  ASSERT_TRUE(silent.runUntil([&] { return silent.mainPlaylistRequests().size() == 1; }, 10));
  const double sent = silent.world->now();
  ASSERT_TRUE(silent.runUntil([&] { return !silent.app->playlist.Global_XMLPrincipal_EmProgressoDeCarregamento; }, 10));
  EXPECT_NEAR(silent.world->now() - sent, 5, 0.02);
  EXPECT_EQ(silent.app->shell.hostGroups.Global_URLPaths.at("xml").index, 1) << "a failure";
}

// A paired screen that gets a list without items stores and caches the empty list, shows why
// it waits and asks again 5 s later; a run that restarted itself restarts instead of waiting.
TEST(SyncStartup, AnEmptyPairedListIsCachedAndWaitedOut) {
  struct Case {
    const char* name;
    const char* otimizacao;
    bool autoRestarted;
    const char* message;
    const char* status;
  } cases[] = {
      {"files being prepared", "1", false, "AGUARDANDO_OTIMIZACAO_FINALIZAR", "aguardando-otimizacao-finalizar"},
      {"nothing assigned", "0", false, "AGUARDANDO_CONTEUDOS_VEICULACAO", "aguardando-conteudo"},
      {"nothing assigned after an automatic restart", "0", true, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRig rig;
    ASSERT_TRUE(rig.pairAndLoad());
    rig.setPlaylist(test::playlistXml(std::string("<otimizacao>") + c.otimizacao + "</otimizacao>", {}));
    if (c.autoRestarted) rig.write("autorestart", "1");
    rig.restart();
    auto& app = *rig.app;
    ASSERT_TRUE(rig.runUntil([&] { return rig.requestsTo("xml") == 1; }, 10));
    rig.runFor(0.1);
    EXPECT_EQ(rig.read("cache_principal.xml")->find("<item>"), std::string::npos) << "the empty list is cached";
    if (c.autoRestarted) {
      rig.runFor(7.1);
      EXPECT_EQ(rig.world->backend->device.restart().restarts(), 1);
      continue;
    }
    EXPECT_EQ(rig.statusLine(), rig.text(c.message) + "...");
    EXPECT_EQ(app.upkeep.Global_Status, c.status);
    EXPECT_EQ(app.playlist.mainLoadAttempts(), -2);
    rig.runFor(5.1);
    EXPECT_EQ(rig.requestsTo("xml"), 2u);
    EXPECT_EQ(app.playlist.mainLoadAttempts(), -2) << "the counter moves between -2 and -1";
    EXPECT_EQ(app.upkeep.Global_Status, c.status);
    EXPECT_FALSE(app.playlist.Global_XMLPrincipalCarregado);
  }
}

// Unpaired with a known code and no network: pairing needs the network; the cached list, even
// where one exists, is not played.
TEST(SyncStartup, OfflineWhileUnpairedWithAKnownCodeAsksForTheNetwork) {
  SyncRig rig;
  rig.write("config.xml", "<data><codigo>ABCDE</codigo><ativacao>0</ativacao></data>");
  rig.write("cache_principal.xml", test::playlistXml("", {test::pictureItem("p1")}));
  rig.http().addFault("kerrowan.example", Fault::refused());
  ASSERT_TRUE(rig.runUntil([&] { return rig.statusLine() == rig.text("NECESSARIO_CONEXAO_PARA_ATIVACAO"); }, 10));
  rig.runFor(20.5);
  EXPECT_FALSE(rig.app->playlist.Global_XMLPrincipalCarregado);
  EXPECT_EQ(rig.mainPlaylistRequests().size(), 5u) << "every 5 s";
}

// The remote command "update" sets "verificando-atualizacao" before the decision; whichever way
// the decision ends, the word saved before comes back, unless another word has been set since.
TEST(SyncStartup, TheUpdateDecisionAlwaysRestoresTheStatusWord) {
  struct Case {
    const char* name;
    bool closing;
    bool debug;
    const char* statusBefore;
    const char* expected;
  } cases[] = {
      {"nothing to install", false, false, "verificando-atualizacao", "reproduzindo"},
      {"while closing", true, false, "verificando-atualizacao", "reproduzindo"},
      {"in a debug run", false, true, "verificando-atualizacao", "reproduzindo"},
      {"changed meanwhile", false, false, "re-iniciando-timeline", "re-iniciando-timeline"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRig rig;
    rig.runFor(1);
    auto& app = *rig.app;
    app.upkeep.Global_Status_antigo = "reproduzindo";
    app.upkeep.Global_Status = c.statusBefore;
    app.shell.Global_appIraFechar = c.closing;
    app.shell.isDebug = c.debug;
    app.playlist._update(true);
    EXPECT_EQ(app.upkeep.Global_Status, c.expected);
  }
}

}  // namespace
}  // namespace krw
