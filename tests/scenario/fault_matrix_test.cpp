// Every endpoint the player speaks to, under every fault the network or the server can give.
// A paired screen plays a cached list; the fault holds one endpoint for ten minutes while the
// player goes on. Through it the screen keeps playing, nothing cached or stored is lost, and once
// the fault ends the endpoint is used again with success.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PlayingScreen.h"
#include "ZipBuilder.h"
#include "platform/codec/Md5.h"

namespace krw {
namespace {

using test::PlayingScreen;
using Fault = SimHttpTransport::Fault;

// Where each endpoint's requests go; a pattern of the request URL.
struct Endpoint {
  const char* name;
  const char* pattern;
  bool unpaired;  // only an unpaired screen speaks to it
};

// What an earlier run left in the play-log file for the "log upload" row: the upload of that file
// meets the fault.
const char* const kRecordedLines = "2026-12-01 08:00:00#play recorded one;\n2026-12-01 08:00:10#play recorded two;\n";

const Endpoint kEndpoints[] = {
    {"main playlist", "/xml/", false},
    {"pairing code", "/generatecode/", true},
    {"command poll", "/getonlinecommand2/", false},
    {"player command", "/putonlinecommand2/", false},
    {"play log", "/putonlinelog/", false},
    {"log upload", "/putonlinelog/", false},
    {"error report", "/error/", false},
    {"screenshot", "/putscreenshot/", false},
    {"sub-playlist", "/files/sub.xml", false},
    {"media", "/files/pic", false},
    {"asset", "/files/logo.png", false},
    {"package", "/files/package.zip", false},
    {"ping", "/ping.html", false},
};

struct FaultCase {
  const char* name;
  Fault fault;
};

const std::string kOversized(6 * 1024 * 1024, 'x');

std::vector<FaultCase> faults() {
  return {{"refused", Fault::refused()},
          {"unresolved", Fault::unresolved()},
          {"timeout", Fault::timeout()},
          {"404", Fault::withStatus(404, "not here")},
          {"403", Fault::withStatus(403, "forbidden")},
          {"500", Fault::withStatus(500, "error")},
          {"503", Fault::withStatus(503, "")},
          {"truncated", Fault::truncated(30)},
          {"corrupted", Fault::corrupted()},
          {"slow", Fault::slow(90, 200)},
          {"not what it expects", Fault::withStatus(200, "<html><body>portal login</body></html>")},
          {"oversized", Fault::withStatus(200, kOversized)}};
}

struct Row {
  Endpoint endpoint;
  FaultCase fault;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.endpoint.name << " / " << row.fault.name; }

std::vector<Row> rows() {
  std::vector<Row> out;
  for (const auto& e : kEndpoints)
    for (const auto& f : faults()) out.push_back({e, f});
  return out;
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
  std::string name = std::string(info.param.endpoint.name) + "_" + info.param.fault.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The list of the matrix: pictures, one that does not decode (its error report), a sub-playlist,
// an asset and a package that is not required.
void publishMatrixList(PlayingScreen& s) {
  s.serve("sub.xml", test::subPlaylistXml("s1", "5", {PlayingScreen::item(PlayingScreen::pictureName(5))}));
  s.serve("logo.png", "logo bytes");
  const std::string package = test::zipBytes({{"quiz/h.html", "quiz"}, {"quiz/v.html", "quiz v"}});
  s.serve("package.zip", package);
  const std::string config = std::string("<transicoes>1</transicoes><assets><asset><resource>") + test::kFilesUrl +
                             "logo.png</resource><cachename>logo.png</cachename><path>app</path></asset></assets>"
                             "<entretenimentos><lastversion>1</lastversion><path>" +
                             test::kFilesUrl + "package.zip</path><required>0</required><md5>" + md5Hex(package) +
                             "</md5></entretenimentos>";
  std::vector<std::string> items;
  for (int i = 0; i < 4; ++i) items.push_back(PlayingScreen::item(PlayingScreen::pictureName(i)));
  items.push_back(PlayingScreen::item("damaged"));
  items.push_back(test::subItem("sub-1", "sub.xml"));
  s.setPlaylist(test::playlistXml(config, items, "matrix"));
}

class FaultMatrix : public ::testing::TestWithParam<Row> {
 protected:
  size_t requestsTo(const char* pattern) {
    size_t n = 0;
    for (const auto& sent : screen.http().sent()) n += sent.request.url.find(pattern) != std::string::npos;
    return n;
  }
  std::vector<std::string> cachedPictures() const {
    std::vector<std::string> out;
    for (int i = 0; i < 4; ++i)
      if (screen.cached("media/" + PlayingScreen::pictureName(i) + ".png"))
        out.push_back(PlayingScreen::pictureName(i));
    return out;
  }
  // Runs minute by minute; the minutes in which no new play began.
  int minutesWithoutPlay(int minutes) {
    int still = 0;
    for (int m = 0; m < minutes; ++m) {
      const int before = screen.playsThisRun();
      screen.runFor(60);
      still += screen.playsThisRun() == before;
    }
    return still;
  }

  PlayingScreen screen;
};

// A screen not yet paired: while its pairing code cannot be had it shows none and asks again;
// once the endpoint answers it pairs and plays.
void pairsOnceTheCodeComes(PlayingScreen& screen, const Row& row) {
  const auto fault = screen.http().addFault(row.endpoint.pattern, row.fault.fault);
  screen.runFor(600);
  screen.http().removeFault(fault);
  ASSERT_TRUE(screen.runUntil([&] { return !screen.codeOnScreen().empty(); }, 600)) << "no code after the fault";
  ASSERT_TRUE(screen.pairLoadAndPlay()) << "the screen never played";
  EXPECT_TRUE(screen.unreadableStateFiles().empty());
}

TEST_P(FaultMatrix, PlaybackGoesOnNothingIsLostAndTheEndpointRecovers) {
  const Row& row = GetParam();
  publishMatrixList(screen);
  if (row.endpoint.unpaired) return pairsOnceTheCodeComes(screen, row);
  ASSERT_TRUE(screen.pairLoadAndPlay()) << "the screen never played";
  screen.runFor(120);
  const auto pictures = cachedPictures();
  ASSERT_EQ(pictures.size(), 4u);
  const auto listBefore = screen.read("cache_principal.xml");

  const bool logUpload = std::string(row.endpoint.name) == "log upload";
  if (logUpload) screen.write("logs/analytics.log", kRecordedLines);
  const auto fault = screen.http().addFault(row.endpoint.pattern, row.fault.fault);
  EXPECT_EQ(minutesWithoutPlay(10), 0) << "playback stopped under the fault";
  screen.http().removeFault(fault);

  EXPECT_EQ(cachedPictures(), pictures) << "cached media were lost";
  EXPECT_TRUE(screen.unreadableStateFiles().empty());
  const auto config = screen.read("config.xml");
  ASSERT_TRUE(config) << "the configuration is gone";
  EXPECT_NE(config->find("<ativacao>1</ativacao>"), std::string::npos) << "the screen forgot it is paired";
  EXPECT_EQ(screen.read("cache_principal.xml"), listBefore) << "the cached list changed under a fault";

  // Once the fault is gone the endpoint answers again and is used: every endpoint the player
  // speaks to on its own (media it holds, screenshots and its own commands wait for a reason).
  const size_t before = requestsTo(row.endpoint.pattern);
  EXPECT_EQ(minutesWithoutPlay(5), 0) << "playback stopped after the fault";
  const int playsToDeliver = screen.playsThisRun();
  EXPECT_EQ(minutesWithoutPlay(5), 0) << "playback stopped after the fault";
  // Every play made before and under the fault has reached the server by now, once or twice.
  const auto delivered = screen.deliveredPlays();
  int tagged = 0;
  for (const auto& [play, times] : delivered)
    tagged += play.first.starts_with("play pic") || play.first.starts_with("play damaged");
  EXPECT_GE(tagged, playsToDeliver) << "plays made before the fault ended never reached the server";
  if (logUpload) {
    EXPECT_TRUE(delivered.contains({"play recorded one", "2026-12-01 08:00:00"})) << "the recorded lines were lost";
    EXPECT_TRUE(delivered.contains({"play recorded two", "2026-12-01 08:00:10"})) << "the recorded lines were lost";
  }
  const std::string name = row.endpoint.name;
  if (std::string(row.endpoint.pattern).find("/files/") == std::string::npos && name != "screenshot" &&
      name != "player command") {
    EXPECT_GT(requestsTo(row.endpoint.pattern), before) << "the endpoint was never used again";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryEndpointAndFault, FaultMatrix, ::testing::ValuesIn(rows()), rowName);

}  // namespace
}  // namespace krw
