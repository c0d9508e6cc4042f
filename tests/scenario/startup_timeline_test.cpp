#include <gtest/gtest.h>

#include "StartupRig.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::StartupRig;

constexpr double kTolerance = 0.015;

// What the test plays of the playlist subsystem: the caching walk of a playlist with items ends
// at 82 % and marks the main playlist loaded.
void mainPlaylistLoaded(StartupRig& run) {
  run.app->shell.mostrarTextoCarregando_comPercentagem(82);
  run.app->playlist.Global_XMLPrincipalCarregado = true;
}

struct Expected {
  double at;  // seconds after the start-up frame
  std::string text;
};

void expectTimeline(const StartupRig& run, const std::vector<Expected>& expected) {
  ASSERT_GE(run.texts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(run.texts[i].text, expected[i].text) << "text " << i;
    EXPECT_NEAR(run.sinceStart(run.texts[i].at), expected[i].at, kTolerance) << expected[i].text;
  }
}

void expectRisingPercents(const StartupRig& run) {
  for (size_t i = 1; i < run.percents.size(); ++i)
    EXPECT_GT(run.percents[i].second, run.percents[i - 1].second) << "at " << run.percents[i].first;
}

TEST(StartupTimeline, StartedByHandInEnglishFromLaunchToTheWalker) {
  StartupRig run;
  run.world.backend->http.addFault("/xml/", SimHttpTransport::Fault::timeout());  // the test plays the load
  run.runFor(test::kFirstFrame + 6.3);
  mainPlaylistLoaded(run);
  ASSERT_TRUE(run.runUntil([&] { return run.walkerAt.has_value(); }, 10));

  expectTimeline(run, {
                          {0, "CONFIGURING APP...\n\n(wait, it may take up to 30 seconds)"},
                          {2, "LOADING...\n\n(25%)"},
                          {2.5, "LOADING...\n\n(26%)"},
                          {3, "LOADING...\n\n(27%)"},
                          {6.3, "LOADING...\n\n(82%)"},
                          {7, "LOADING...\n\n(85%)"},
                          {7.5, "LOADING...\n\n(90%)"},
                          {8, "LOADING...\n\n(95%)"},
                          {8.5, "LOADING...\n\n(100%)"},
                      });
  EXPECT_EQ(run.percents.front().second, 25) << "nothing below 25 % without a launch by the platform";
  expectRisingPercents(run);
  EXPECT_NEAR(run.sinceStart(*run.initAt), 1, kTolerance) << "the first clock poll finds the clock plausible";
  EXPECT_NEAR(*run.initWorkAt - *run.initAt, 1, kTolerance);
  EXPECT_NEAR(run.sinceStart(*run.walkerAt), 8.5, kTolerance);

  // The walker finds nothing ready to play and shows the download text, forced, each 1.5 s.
  run.runFor(1.5);
  EXPECT_EQ(run.texts.back().text, "LOADING...\n\nDOWNLOADING CONTENT");
  EXPECT_EQ(run.app->upkeep.Global_Status, "baixando-conteudo");
}

TEST(StartupTimeline, LaunchedByThePlatformInPortugueseShowsTheFirstStepsAndWaits12Seconds) {
  DeviceProfile profile;
  profile.launchReason = LaunchReason::Boot;
  profile.language = "pt-BR";
  StartupRig run(profile);
  run.runFor(test::kFirstFrame + 14.5);

  expectTimeline(run, {
                          {0, "CONFIGURANDO APLICATIVO...\n\n(aguarde, poderá levar até 30 segundos)"},
                          {2, "CARREGANDO...\n\n(1%)"},
                          {3, "CARREGANDO...\n\n(3%)"},
                          {4, "CARREGANDO...\n\n(5%)"},
                          {5, "CARREGANDO...\n\n(7%)"},
                          {13, "CARREGANDO...\n\n(25%)"},
                          {13.5, "CARREGANDO...\n\n(26%)"},
                          {14, "CARREGANDO...\n\n(27%)"},
                      });
  expectRisingPercents(run);
  EXPECT_NEAR(*run.initWorkAt - *run.initAt, 12, kTolerance);
}

// The delay between _init_ and its work, by how the run began.
TEST(StartupTimeline, InitWorkDelayByLaunchReason) {
  struct Case {
    const char* name;
    LaunchReason reason;
    bool autoRestartMarker;
    double delay;
  } cases[] = {
      {"started by hand", LaunchReason::User, false, 1},
      {"started at boot", LaunchReason::Boot, false, 12},
      {"started by an alarm", LaunchReason::Alarm, false, 12},
      {"after an automatic restart", LaunchReason::Restart, true, 0.25},
  };
  for (const auto& c : cases) {
    DeviceProfile profile;
    profile.launchReason = c.reason;
    StartupRig::Files files;
    if (c.autoRestartMarker) files.emplace_back("autorestart", "1");
    StartupRig run(profile, files);
    ASSERT_TRUE(run.runUntil([&] { return run.initWorkAt.has_value(); }, 40)) << c.name;
    EXPECT_NEAR(*run.initWorkAt - *run.initAt, c.delay, kTolerance) << c.name;
  }
}

// An automatic restart builds no boot screen and does not wait for the clock: _init_ at once,
// its work 0.25 s later, the playlist steps 0.15 s apart, no pairing texts.
TEST(StartupTimeline, AutomaticRestartStaysBlackAndStartsAtOnce) {
  StartupRig run({}, {{"autorestart", "1"}});
  run.world.backend->http.addFault("/xml/", SimHttpTransport::Fault::timeout());  // no reply raises the figure
  run.runFor(test::kFirstFrame + 1);
  ASSERT_TRUE(run.app->shell.Global_autoRestarted);
  EXPECT_NEAR(run.sinceStart(*run.initAt), 0, kTolerance);
  EXPECT_NEAR(run.sinceStart(*run.initWorkAt), 0.25, kTolerance);
  EXPECT_EQ(run.statusLine(), nullptr);
  EXPECT_FALSE(run.app->shell.Global_Logo.loaded);
  EXPECT_TRUE(run.layer("10")->children().empty()) << "no logo, no status line, no pairing texts";
  EXPECT_EQ(run.app->shell.Global_LoadingProgress, 27) << "25 to 27 % counted though nothing shows";
  EXPECT_FALSE(run.app->playlist.Global_TextoAtivacao.loaded);
}

}  // namespace
}  // namespace krw
