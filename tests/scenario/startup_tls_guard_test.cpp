// A screen whose stored configuration asks for a secured server ("connect_via_ssl" 1 or 2) sends
// its first requests over plain http, as every run does until a list's settings are applied; no
// reply that came that way may unpair it or wipe its cache. In mode 0 the server chose http.
#include <gtest/gtest.h>

#include "SyncRig.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::SyncRig;
using Fault = SimHttpTransport::Fault;

std::string listInMode(int mode) {
  return test::playlistXml("<connect_via_ssl>" + std::to_string(mode) + "</connect_via_ssl>",
                           {test::pictureItem("p1")});
}

// A paired screen with its list, a cached picture and the stored mode; restart() starts it
// again and keeps the trace lines of the new run.
struct GuardRig {
  explicit GuardRig(int mode) : rig(listInMode(mode)) {}
  bool pairAndLoad() {
    if (!rig.pairAndLoad()) return false;
    rig.write("cache/screenshot.jpg", "jpeg");
    return true;
  }
  void restart() {
    rig.restart();
    rig.app->shell.traceConsole = [this](const std::string& line) { traces.push_back(line); };
  }
  size_t refusals() const {
    size_t n = 0;
    for (const auto& line : traces) n += line.find("refused: it came over plain http") != std::string::npos;
    return n;
  }
  bool firstRequestsWentOverHttp() {
    const auto sent = rig.mainPlaylistRequests();
    return !sent.empty() && sent.front().request.url.rfind("http://", 0) == 0;
  }
  // What the screen lost of its pairing and its files; empty when it kept everything.
  std::string lost() const {
    std::string out;
    for (const char* name : {"config.xml", "cache_principal.xml", "cache/screenshot.jpg"})
      if (!rig.read(name)) out += std::string(name) + " ";
    if (rig.read("config.xml").value_or("").find("<ativacao>1</ativacao>") == std::string::npos) out += "pairing";
    return out;
  }

  SyncRig rig;
  std::vector<std::string> traces;
};

// The server says "0" at start-up: in mode 0 the screen unpairs itself; in modes 1 and 2 that
// reply came over http, so it is refused and the screen plays on from its cached list.
TEST(StartupTlsGuard, AStartUpUnpairingOverPlainHttpIsRefusedInTheSecuredModes) {
  for (const int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    GuardRig g(mode);
    ASSERT_TRUE(g.pairAndLoad());
    g.rig.pairing.setState(g.rig.device(), "0");
    g.restart();
    g.rig.runFor(30);
    EXPECT_TRUE(g.firstRequestsWentOverHttp());
    auto& app = *g.rig.app;
    if (mode == 0) {
      EXPECT_TRUE(app.upkeep.unpairingStarted());
      EXPECT_FALSE(g.rig.read("config.xml"));
      EXPECT_EQ(g.refusals(), 0u);
      continue;
    }
    EXPECT_EQ(g.refusals(), 1u);
    EXPECT_FALSE(app.upkeep.unpairingStarted());
    EXPECT_FALSE(app.shell.Global_appIraFechar);
    EXPECT_EQ(g.lost(), "");
    EXPECT_TRUE(app.playlist.Global_XMLPrincipalCarregado) << "the cached list is walked, as after a failed load";
    EXPECT_EQ(g.rig.world->backend->device.restart().restarts(), 0);
  }
}

// No list is applied yet (the main playlist cannot be had and there is no cached copy), so the
// requests still go over http; a "clearcache" that the command poll brings that way is refused
// in the secured modes and carried out in mode 0.
TEST(StartupTlsGuard, ACommandPollBeforeTheFirstListUsesTheStoredMode) {
  for (const int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    GuardRig g(mode);
    ASSERT_TRUE(g.pairAndLoad());
    g.restart();
    for (const char* name : {"cache_principal.xml", "backup/cache_principal.xml"})
      std::filesystem::remove(g.rig.root() + "/" + name);
    g.rig.http().addFault("/xml/", Fault::refused());
    g.rig.world->server.reply("getonlinecommand2", server::ContentServer::text(
                                                       200, "<root><command>clearcache</command></root>", "text/xml"));
    ASSERT_TRUE(g.rig.runUntil([&] { return g.rig.requestsTo("getonlinecommand2") > 0; }, 30));
    g.rig.runFor(10);
    auto& app = *g.rig.app;
    EXPECT_EQ(app.shell.Global_connectViaSSL, 0) << "no list applied: requests stay on http";
    for (const auto& sent : g.rig.http().sent()) {
      if (sent.request.url.find("getonlinecommand2") != std::string::npos) {
        EXPECT_EQ(sent.request.url.rfind("http://", 0), 0u);
      }
    }
    EXPECT_EQ(g.refusals() > 0, mode != 0);
    EXPECT_EQ(app.upkeep.Global_Status == "clear-cache", mode == 0);
    EXPECT_EQ(g.rig.read("cache/screenshot.jpg").has_value(), mode != 0);
  }
}

}  // namespace
}  // namespace krw
