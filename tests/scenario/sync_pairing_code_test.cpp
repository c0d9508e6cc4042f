#include <gtest/gtest.h>

#include "SyncRig.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::SyncRig;
using Fault = SimHttpTransport::Fault;

// Replies the code request refuses: each moves the group on and asks again 2 s later; after two
// such failures the waiting text reads the longer message; the code shows once one arrives.
TEST(SyncPairingCode, RefusedCodesRetryEveryTwoSecondsOnTheNextHost) {
  struct Case {
    const char* name;
    Fault fault;
  } cases[] = {
      {"a code of 4 characters", Fault::withStatus(200, "<xml><code>ABCD</code></xml>")},
      {"a code of 6 characters", Fault::withStatus(200, "<xml><code>ABCDEF</code></xml>")},
      {"no code", Fault::withStatus(200, "<xml><codigo>ABCDE</codigo></xml>")},
      {"status 200, no XML", Fault::withStatus(200, "ABCDE")},
      {"status 500", Fault::withStatus(500, "<xml><code>ABCDE</code></xml>")},
      {"no connection", Fault::refused()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRig rig;
    const auto fault = rig.http().addFault("/generatecode/", c.fault);
    auto& playlist = rig.app->playlist;
    ASSERT_TRUE(rig.runUntil([&] { return playlist._requestCodigoCurtaParaEssaTV_Status == -1; }, 20));
    EXPECT_EQ(playlist.pegarCodigoTV(), "");
    EXPECT_EQ(rig.app->shell.hostGroups.Global_URLPaths.at("generatecode").index, 2);
    std::vector<int64_t> sent;
    for (const auto& s : rig.http().sent())
      if (s.request.url.find("/generatecode/") != std::string::npos) sent.push_back(s.atUs);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NEAR((sent[1] - sent[0]) / 1e6, 2.05, 0.01);

    ASSERT_TRUE(rig.runUntil([&] { return rig.statusLine() == rig.text("GERANDO_CODIGO_DEMORANDO"); }, 6));
    rig.http().removeFault(fault);
    ASSERT_TRUE(rig.runUntil([&] { return !rig.codeOnScreen().empty(); }, 8));
    EXPECT_EQ(playlist._requestCodigoCurtaParaEssaTV_Status, 1);
    EXPECT_EQ(rig.codeOnScreen(), rig.pairing.codeOf(rig.device()));
  }
}

// Offline, the request waits in 2 s steps and sends nothing; once online it goes out within 2 s.
TEST(SyncPairingCode, WaitsForTheNetwork) {
  SyncRig rig;
  rig.world->server.reply("ping", server::ContentServer::text(200, "someone else's page"));
  rig.runFor(30);
  EXPECT_TRUE(rig.app->playlist.pairingCodeRequested());
  EXPECT_EQ(rig.requestsTo("generatecode"), 0u);
  EXPECT_EQ(rig.statusLine(), rig.text("GERANDO_CODIGO"));
  rig.world->server.reply("ping", server::ContentServer::text(200, "KRW ping"));
  ASSERT_TRUE(rig.runUntil([&] { return rig.app->upkeep.Global_isOnline; }, 31));
  EXPECT_TRUE(rig.runUntil([&] { return rig.requestsTo("generatecode") == 1; }, 2.1));
}

// A screen paired while the code is still being asked for: the next try sends nothing.
TEST(SyncPairingCode, StopsOnceTheScreenIsPaired) {
  SyncRig rig;
  rig.http().addFault("/generatecode/", Fault::refused());
  ASSERT_TRUE(rig.runUntil([&] { return rig.app->playlist._requestCodigoCurtaParaEssaTV_Status < 1; }, 20));
  rig.app->store.config.setValue("ativacao", "1");
  const size_t tries = rig.http().sent().size();
  rig.runFor(2.1);
  size_t codeTries = 0;
  for (size_t i = tries; i < rig.http().sent().size(); ++i)
    codeTries += rig.http().sent()[i].request.url.find("/generatecode/") != std::string::npos;
  EXPECT_EQ(codeTries, 0u);
}

// The pairing texts: showing twice only places the logo again, hiding twice does nothing, and a
// turned screen centres them again at its new size.
TEST(SyncPairingCode, PairingTextsShowHideAndFollowTheScreen) {
  SyncRig rig;
  ASSERT_TRUE(rig.runUntil([&] { return !rig.codeOnScreen().empty(); }, 20));
  auto& playlist = rig.app->playlist;
  const auto code = rig.textNode("myTextBoxAtivando2");
  const auto instruction = rig.textNode("myTextBoxAtivando1");
  playlist.mostrarTextoAtivacao();
  EXPECT_TRUE(playlist.Global_TextoAtivacao.visible);
  playlist.ocultarTextoAtivacao();
  playlist.ocultarTextoAtivacao();
  EXPECT_FALSE(code->visible());
  EXPECT_EQ(instruction->alpha(), 0);

  auto& upkeep = rig.app->upkeep;
  const double size = code->fontSize();
  upkeep.Global_FullScreen_width = 1080;
  upkeep.Global_FullScreen_height = 1920;
  playlist.reajustarPosicaoTextoAtivacao();
  EXPECT_NEAR(code->x() + code->width() / 2, 540, 1);
  EXPECT_NEAR(code->y() + code->height() / 2, 960, 1);
  EXPECT_NEAR(instruction->y() + instruction->height() / 2, 480, 1);
  EXPECT_EQ(code->fontSize(), size);
}

}  // namespace
}  // namespace krw
