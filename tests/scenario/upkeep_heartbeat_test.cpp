/*
 * Checks what the player does as time passes: the uptime counters, the engine tick, the repeated
 * check for a plausible clock, the alarm set-up and the scheduled restart. The tests choose the
 * simulated wall clock, which runs on with virtual time and can be set anew in mid-run, and move
 * time with runFor(). A clock found plausible ends the checks and lets an online player use the
 * secure scheme. The restart compares the wall time and the uptime with its two settings, and
 * leaves a marker file and a resume point in storage, from which a second world can be booted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "UpkeepWorld.h"
#include "engine/Engine.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"

namespace krw::test {
namespace {

constexpr int64_t kYear2020 = 1577836800000;  // 2020-01-01T00:00:00Z

TEST(Heartbeat, CountsUptimeAndTheSecondsInFrontOrBehind) {
  UpkeepWorld w;
  auto& engine = w.app->engine;
  w.runFor(10);
  EXPECT_EQ(engine.Global_appWorking_time, 10);
  EXPECT_EQ(engine.Global_foreground_time, 10);
  EXPECT_EQ(engine.Global_background_time, 0);

  // A change of side sets the counter of the side just left back to 0, while the uptime runs on
  // through both: 10 + 3 + 1 = 14.
  w.app->shell.Global_isForeground = false;
  w.runFor(3);
  EXPECT_EQ(engine.Global_foreground_time, 0);
  EXPECT_EQ(engine.Global_background_time, 3);
  w.app->shell.Global_isForeground = true;
  w.runFor(1);
  EXPECT_EQ(engine.Global_foreground_time, 1);
  EXPECT_EQ(engine.Global_background_time, 0);
  EXPECT_EQ(engine.Global_appWorking_time, 14);
}

TEST(Heartbeat, RunsTheEngineTickOnlyOnceTheTimelineHasStarted) {
  UpkeepWorld w;
  auto& engine = w.app->engine;
  w.runFor(5);
  EXPECT_EQ(engine.Global_TimePlayingTimeline, 0);
  // The five seconds before this call are not made up for later, so the total after five more is
  // 5, not 10.
  engine.TimelineStarted();
  w.runFor(5);
  EXPECT_EQ(engine.Global_TimePlayingTimeline, 5);
}

// When each failed clock check is made: virtual seconds after the first one.
std::vector<double> failedCheckTimes(UpkeepWorld& w, int count) {
  // Polls the check counter every half second and notes the time, rounded to whole seconds, when
  // it has changed. The first check was made before this call, so count checks give count - 1
  // entries. The limit of 600 s ends the loop if the checks stop coming, and the list is then
  // shorter than asked for.
  std::vector<double> at;
  const double start = w.world.now();
  int seen = w.upkeep().clockChecks();
  while (static_cast<int>(at.size()) < count - 1 && w.world.now() - start < 600) {
    w.runFor(0.5);
    const int now = w.upkeep().clockChecks();
    if (now != seen) at.push_back(std::round(w.world.now() - start));
    seen = now;
  }
  return at;
}

TEST(ClockCheck, ImplausibleClockRetriesTwoSecondsApartTenTimesThenSlower) {
  UpkeepWorld::Options options;
  options.wallStartMs = kYear2020;
  UpkeepWorld w(options);
  EXPECT_FALSE(w.upkeep().Global_isTimeUpdated);
  EXPECT_EQ(w.upkeep().clockChecks(), 1);
  // Failures 2 to 10 come 2 s apart; after the 10th, 10 s, after the 11th 11 s, the 12th 12 s.
  const std::vector<double> expected = {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 30, 41, 53};
  EXPECT_EQ(failedCheckTimes(w, 14), expected);
}

TEST(ClockCheck, YearBoundaryTable) {
  // The year turns at a different moment in each time zone. Fifteen hours is more than any zone's
  // offset from UTC, so the two middle cases lie in 2023 and in 2024 wherever the test runs.
  struct Case {
    const char* name;
    int64_t wallMs;
    bool plausible;
  } cases[] = {
      {"2020", kYear2020, false},
      {"the last moment of 2023 in every zone", 1704067200000 - 15 * 3600 * 1000, false},
      {"2024 in every zone", 1704067200000 + 15 * 3600 * 1000, true},
      {"2026", 1767225600000, true},
  };
  for (const auto& c : cases) {
    UpkeepWorld::Options options;
    options.wallStartMs = c.wallMs;
    UpkeepWorld w(options);
    EXPECT_EQ(w.upkeep().Global_isTimeUpdated, c.plausible) << c.name;
  }
}

TEST(ClockCheck, ClockCorrectedAfterThreeMinutesBecomesPlausibleAndTheSecureSchemeFollows) {
  UpkeepWorld::Options options;
  options.wallStartMs = kYear2020;
  UpkeepWorld w(options);
  w.app->shell.Global_connectViaSSL = 1;  // secure only while the clock is plausible and the player online
  w.runFor(179);
  EXPECT_FALSE(w.upkeep().Global_isTimeUpdated);
  EXPECT_TRUE(w.upkeep().Global_isOnline);
  ASSERT_FALSE(w.sentTo("/ping.html").empty());
  // rfind with position 0 looks at the start of the text alone, so a result of 0 means that the
  // URL begins with this scheme. The player is online by now, so it is the clock that still holds
  // the secure scheme back.
  EXPECT_EQ(w.sentTo("/ping.html").back().request.url.rfind("http://", 0), 0u);

  w.world.backend->clock.setWallMs(1767225600000);
  // The retry after the 20th failure comes 20 s after it, at most.
  w.runFor(21);
  EXPECT_TRUE(w.upkeep().Global_isTimeUpdated);
  const int tries = w.upkeep().clockChecks();
  // A minute also covers several pings ten seconds apart, so the last one recorded was sent after
  // the clock became plausible and shows the new scheme.
  w.runFor(60);
  EXPECT_EQ(w.upkeep().clockChecks(), tries) << "no check after the clock became plausible";
  EXPECT_EQ(w.sentTo("/ping.html").back().request.url.rfind("https://", 0), 0u);
  // Once plausible, a clock set back again does not make it implausible.
  w.world.backend->clock.setWallMs(kYear2020);
  w.runFor(5);
  EXPECT_TRUE(w.upkeep().Global_isTimeUpdated);
}

TEST(ClockCheck, AlarmSetUpAtOnceOrThirtySecondsAfterABootLaunch) {
  for (const auto reason : {LaunchReason::User, LaunchReason::Boot}) {
    UpkeepWorld::Options options;
    options.profile.launchReason = reason;
    UpkeepWorld w(options);
    // A foreign ping page: the connectivity check starts nothing, so only the clock check acts.
    w.world.server.reply("ping", server::ContentServer::text(200, "<html>portal</html>"));
    const bool bySystem = reason == LaunchReason::Boot;
    EXPECT_EQ(w.upkeep().alarmsConfigured(), !bySystem);
    // The two runs end at about 29.8 and 30.2 s, one on each side of the delayed set-up.
    w.runFor(29.8);
    EXPECT_EQ(w.upkeep().alarmsConfigured(), !bySystem);
    w.runFor(0.4);
    EXPECT_TRUE(w.upkeep().alarmsConfigured());
  }
}

// The scheduled restart at a time of day or after an uptime: when it fires, in uptime seconds.
struct RestartCase {
  const char* name;
  // A minute of the day as HH:MM, or 1 when no minute is to be matched and the uptime decides.
  std::optional<std::string> at;
  // The uptime in seconds that must be exceeded, also when a time of day is given. A text that is
  // not a number keeps the restart from firing.
  std::optional<std::string> after;
  int64_t startWallMs;
  double runSeconds;
  // Empty when the restart must not fire during the whole run.
  std::optional<int> firesAtUptime;
};

TEST(ScheduledRestart, TimeOfDayAndUptimeTable) {
  // Firing falls on an odd uptime second. From 07:04:50 the minute 07:05 begins at uptime 10, so
  // the first match is 11; from 07:03:00 it begins at 120, which gives 121. With a limit of 600
  // the minute covers uptimes 10 to 69 and is over long before the limit is passed.
  const RestartCase cases[] = {
      {"07:05, first odd second of that minute", "07:05", std::nullopt, localWallMs(7, 4, 50), 120, 11},
      {"one-digit hour never matches", "7:05", std::nullopt, localWallMs(7, 4, 50), 120, std::nullopt},
      {"seconds never match", "07:05:00", std::nullopt, localWallMs(7, 4, 50), 120, std::nullopt},
      {"uptime only: the first odd uptime above 3600", "1", "3600", localWallMs(9, 0, 0), 3700, 3601},
      {"a time of day once the uptime is past", "07:05", "60", localWallMs(7, 3, 0), 240, 121},
      {"the uptime is not past in that minute", "07:05", "600", localWallMs(7, 4, 50), 700, std::nullopt},
      {"an uptime that is not a number", "1", "soon", localWallMs(9, 0, 0), 300, std::nullopt},
      {"unset", std::nullopt, std::nullopt, localWallMs(7, 4, 50), 120, std::nullopt},
      {"empty", "", std::nullopt, localWallMs(7, 4, 50), 120, std::nullopt},
  };
  for (const auto& c : cases) {
    UpkeepWorld::Options options;
    options.wallStartMs = c.startWallMs;
    UpkeepWorld w(options);
    auto& upkeep = w.upkeep();
    upkeep.Global_AutoRestart_At_After_AT = c.at;
    upkeep.Global_AutoRestart_At_After_AFTER = c.after;
    std::optional<int> firedAt;
    // Steps of one second, ended by the first firing, make the uptime read here the one at which
    // the restart fired.
    for (double t = 0; t < c.runSeconds && !firedAt; t += 1) {
      w.runFor(1);
      if (upkeep.scheduledRestartFired()) firedAt = static_cast<int>(w.app->engine.Global_appWorking_time);
    }
    EXPECT_EQ(firedAt, c.firesAtUptime) << c.name;
    EXPECT_EQ(upkeep.Global_restartAppInTransition, c.firesAtUptime.has_value()) << c.name;
    EXPECT_EQ(w.fileExists("autorestart"), c.firesAtUptime.has_value()) << c.name;
    if (c.firesAtUptime) {
      EXPECT_EQ(w.readFile("autorestart"), "1") << c.name;
    }
  }
}

TEST(ScheduledRestart, WaitsForTheSameMinuteOfALaterDay) {
  UpkeepWorld::Options options;
  options.wallStartMs = localWallMs(7, 4, 50);
  UpkeepWorld w(options);
  auto& upkeep = w.upkeep();
  upkeep.Global_AutoRestart_At_After_AT = "07:05";
  upkeep.Global_AutoRestart_At_After_AFTER = "600";
  w.runFor(700);
  EXPECT_FALSE(upkeep.scheduledRestartFired());
  // The uptime is now 700 and past the limit, so the minute alone is lacking. Five seconds from
  // 07:04:58 on the next day reach 07:05:03, which takes in an odd uptime second inside the
  // minute.
  w.world.backend->clock.setWallMs(localWallMs(7, 4, 58, 1));
  w.runFor(5);
  EXPECT_TRUE(upkeep.scheduledRestartFired());
}

TEST(ScheduledRestart, SkippedWhileTheClosingFlagHoldsTheWholeMinute) {
  UpkeepWorld::Options options;
  options.wallStartMs = localWallMs(7, 4, 50);
  UpkeepWorld w(options);
  w.upkeep().Global_AutoRestart_At_After_AT = "07:05";
  w.app->shell.Global_appIraFechar = true;
  // From 07:04:50 this reaches 07:06:05, past the end of the minute. The 120 s after the flag is
  // cleared show that a missed minute is not caught up on.
  w.runFor(75);
  w.app->shell.Global_appIraFechar = false;
  w.runFor(120);
  EXPECT_FALSE(w.upkeep().scheduledRestartFired());
  EXPECT_FALSE(w.fileExists("autorestart"));
}

TEST(ScheduledRestart, TheRunItStartsDoesNotFireAgainInTheSameMinute) {
  UpkeepWorld::Options first;
  first.wallStartMs = localWallMs(7, 4, 50);
  UpkeepWorld run1(first);
  run1.upkeep().Global_AutoRestart_At_After_AT = "07:05";
  run1.runFor(12);
  ASSERT_TRUE(run1.upkeep().scheduledRestartFired());

  // The next run starts from the same storage within the same minute.
  UpkeepWorld::Options second;
  second.wallStartMs = localWallMs(7, 5, 20);
  second.boot = false;
  UpkeepWorld run2(second);
  // The copy has to come before boot(), which finds the first run's marker in storage and sets
  // Global_autoRestarted from it.
  std::filesystem::copy(run1.root(), run2.root(), std::filesystem::copy_options::recursive);
  run2.boot();
  EXPECT_TRUE(run2.app->shell.Global_autoRestarted);
  run2.upkeep().Global_AutoRestart_At_After_AT = "07:05";
  // The run begins at 07:05:20 and ends at 07:06:20, so the remaining 40 s of the minute pass
  // without a second firing.
  run2.runFor(60);
  EXPECT_FALSE(run2.upkeep().scheduledRestartFired());

  // On the next day the same minute fires again.
  run2.world.backend->clock.setWallMs(localWallMs(7, 4, 58, 1));
  run2.runFor(5);
  EXPECT_TRUE(run2.upkeep().scheduledRestartFired());
}

TEST(ScheduledRestart, FiringWritesTheResumePointAtOnce) {
  UpkeepWorld w;
  w.app->playlist.Global_XMLPrincipal_UIDList = "L7";
  w.app->engine.Global_XMLPrincipal_addDinamicItem_savedIndex = 4;
  w.app->engine.Global_XMLPrincipal_addDinamicItem_savedIndexSubItem = 2;
  // This value names no minute of the day, so the restart fires within the one second below
  // whatever the clock shows.
  w.upkeep().Global_AutoRestart_At_After_AT = "1";
  w.runFor(1);
  EXPECT_TRUE(w.upkeep().scheduledRestartFired());
  // The resume point joins the list's id, the saved index and the saved sub-item index with double
  // colons, in that order.
  EXPECT_EQ(w.readFile("breakpoint"), "L7::4::2");
}

}  // namespace
}  // namespace krw::test
