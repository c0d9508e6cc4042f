// What an operator reads in the journal, which is what the player writes to standard error in
// an ordinary run: no error line in the normal life of a screen, and for each failed request its
// address and the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlayingScreen.h"
#include "SyncRig.h"
#include "shell/Shell.h"

namespace krw {
namespace {

using test::PlayingScreen;
using test::SyncRig;

// The lines the run writes to standard error, from its start.
struct Console {
  std::vector<std::string> lines;
  explicit Console(PlayerApp& app) {
    app.shell.traceConsole = [this](const std::string& line) { lines.push_back(line); };
  }
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const auto& line : lines)
      if (line.find(" > ERROR: ") != std::string::npos) out.push_back(line);
    return out;
  }
  std::string all() const {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
  }
};

// A screen waiting for its pairing for two minutes, with the forced timeline start ticking every
// 10 s all the while: a routine wait, not an error.
TEST(Journal, AnUnpairedScreenWaitingWritesNoErrorLine) {
  SyncRig rig;
  Console console(*rig.app);
  ASSERT_TRUE(rig.runUntil([&] { return !rig.codeOnScreen().empty(); }, 20));
  rig.runFor(120);
  EXPECT_TRUE(console.errors().empty()) << console.all();
}

TEST(Journal, APairedStartAndAnHourOfPlayWriteNoErrorLine) {
  PlayingScreen screen;
  Console console(*screen.app);
  ASSERT_TRUE(screen.pairLoadAndPlay());
  screen.runFor(3600);
  EXPECT_GT(screen.playsThisRun(), 300);
  EXPECT_TRUE(console.errors().empty()) << console.all();
}

// The main playlist's request fails in each way; its line names the address it asked and why.
TEST(Journal, AFailedRequestsLineNamesItsAddressAndTheReason) {
  using Fault = SimHttpTransport::Fault;
  struct Case {
    const char* name;
    Fault fault;
    const char* line;
    const char* reason;
  } cases[] = {
      {"refused", Fault::refused(), "carregarXMLPrincipal: the request failed:", "(refused)"},
      {"unresolved", Fault::unresolved(), "carregarXMLPrincipal: the request failed:", "(host not found)"},
      {"no answer", Fault::timeout(), "carregarXMLPrincipal: the request failed:", "(nothing received for 5 s)"},
      {"status", Fault::withStatus(404, "gone"), "carregarXMLPrincipal: invalid reply:", "(status 404)"},
      {"no XML", Fault::withStatus(200, "hello"),
       "carregarXMLPrincipal: invalid reply:", "(status 200, no XML document)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRig rig;
    Console console(*rig.app);
    rig.http().addFault("/xml/", c.fault);
    const auto named = [&] {
      for (const auto& line : console.errors())
        if (line.find(c.line) != std::string::npos) return line;
      return std::string();
    };
    ASSERT_TRUE(rig.runUntil([&] { return !named().empty(); }, 200)) << console.all();
    const std::string line = named();
    EXPECT_NE(line.find("/xml/"), std::string::npos) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
  }
}

// A reply of a request of the upkeep: the play log the server does not take.
TEST(Journal, APlayLogNotTakenNamesItsAddressAndStatus) {
  SyncRig rig;
  Console console(*rig.app);
  rig.http().addFault("putonlinelog", SimHttpTransport::Fault::withStatus(500));
  ASSERT_TRUE(rig.runUntil([&] { return !console.errors().empty(); }, 60)) << console.all();
  const std::string line = console.errors().front();
  EXPECT_NE(line.find("PutPlayerOnlineLog: not delivered: http"), std::string::npos) << line;
  EXPECT_NE(line.find("putonlinelog"), std::string::npos) << line;
  EXPECT_NE(line.find("(status 500)"), std::string::npos) << line;
}

}  // namespace
}  // namespace krw
