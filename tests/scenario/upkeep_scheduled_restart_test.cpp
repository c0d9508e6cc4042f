// The periodic restart, the at/after setting and the request at the next item change.
#include <gtest/gtest.h>

#include <cmath>

#include "UpkeepWorld.h"
#include "engine/Engine.h"
#include "upkeep/RestartSchedule.h"

namespace krw::test {
namespace {

// The cases use two units: values up to 14 come out as hours (0.5 gives 1800 s, 14 gives 50400 s)
// and values from 15 as minutes (15 gives 900 s, 90 gives 5400 s), so 15 means a far shorter
// period than 14. Zero, a negative number and NaN all give 0, which stands for no period.
TEST(PeriodicRestart, PeriodConversion) {
  const std::pair<double, double> cases[] = {{0.5, 1800}, {2, 7200}, {14, 50400}, {15, 900},
                                             {90, 5400},  {0, 0},    {-3, 0},     {std::nan(""), 0}};
  for (const auto& [value, seconds] : cases) EXPECT_EQ(autoRestartPeriodSeconds(value), seconds) << value;
}

TEST(PeriodicRestart, ArmsForThePeriodAndIsCancelledByZeroOrText) {
  struct Case {
    const char* name;
    std::vector<double> settings;  // applied in order, one second apart
    bool wantArmed;
  };
  const Case cases[] = {
      {"2 arms", {2}, true},
      {"2 then 0 cancels", {2, 0}, false},
      {"2 then not a number cancels", {2, std::nan("")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpkeepWorld w(UpkeepWorld::quiet());
    for (double v : c.settings) {
      w.upkeep()._recriar_timer_AutoReiniciar(v);
      w.runFor(1);
    }
    EXPECT_EQ(isLive(w.upkeep().Global_autoReiniciar_timeout), c.wantArmed);
    const double stored = w.upkeep().Global_autoReiniciar_tempo;
    // NaN never equals itself, so a plain comparison would fail in the third case even when NaN
    // was stored correctly.
    EXPECT_TRUE(stored == c.settings.back() || (std::isnan(stored) && std::isnan(c.settings.back())));
  }
}

// Seconds from the setting until the restart is requested, under the given playback time.
TEST(PeriodicRestart, BeforeFifteenMinutesOfPlaybackItWaitsOneMorePeriod) {
  UpkeepWorld w(UpkeepWorld::quiet());
  // 100 s is below the 900 s of playback that a restart needs, so the first expiry must not
  // request one.
  w.app->engine.Global_TimePlayingTimeline = 100;
  w.upkeep()._recriar_timer_AutoReiniciar(15);  // 900 s
  // One second past the first expiry at 900 s. The second run below ends at 1801 s, again one
  // second past an expiry, this time the one at 1800 s.
  w.runFor(901);
  EXPECT_FALSE(w.upkeep().Global_restartAppInTransition);
  EXPECT_TRUE(isLive(w.upkeep().Global_autoReiniciar_timeout));
  EXPECT_EQ(w.upkeep().Global_autoReiniciar_tempo, 15) << "the stored setting is unchanged";
  w.app->engine.Global_TimePlayingTimeline = 1000;
  w.runFor(900);
  EXPECT_TRUE(w.upkeep().Global_restartAppInTransition);
  EXPECT_FALSE(isLive(w.upkeep().Global_autoReiniciar_timeout)) << "not armed again in this run";
  EXPECT_EQ(w.readFile("autorestart"), "1");
}

TEST(PeriodicRestart, TheFallbackRestartsAfterTheNewestItemsLengthWhenNoItemChangeComes) {
  for (const std::optional<double> length : {std::optional<double>(30), std::optional<double>()}) {
    UpkeepWorld w(UpkeepWorld::quiet());
    w.putSlot(1, "h", "I");
    w.app->engine.Global_arrayChildrens[1].length = length;
    w.app->engine.Global_arrayChildrens_indexAtualEmExecucao = 1;
    w.app->engine.Global_TimePlayingTimeline = 1000;
    int restarts = 0;
    w.world.backend->device.restart().setRestartHook([&] { ++restarts; });
    // Called directly, so no period has to pass first and the clock below starts at the request
    // itself.
    w.upkeep().autoReiniciarApp();
    const double fallback = length.value_or(600);
    // With a length of 30 s the restart is due at 30 + 2 + 5 = 37 s, and without a length at 600 +
    // 2 + 5 = 607 s. The two runs stop 0.1 s before and 0.1 s after that moment.
    w.runFor(fallback + 6.9);
    EXPECT_EQ(restarts, 0) << fallback;
    w.runFor(0.2);
    EXPECT_EQ(restarts, 1) << fallback << ": fallback, 2 s, then the 5 s of the restart sequence";
  }
}

TEST(PeriodicRestart, KillingTheFallbackCancelsIt) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.app->engine.Global_TimePlayingTimeline = 1000;
  int restarts = 0;
  w.world.backend->device.restart().setRestartHook([&] { ++restarts; });
  w.upkeep().autoReiniciarApp();
  w.upkeep().Global_delayedCall_RestartOrExit_kill();
  // Longer than the 607 s that an item without a length needs in the test above.
  w.runFor(700);
  EXPECT_EQ(restarts, 0);
}

TEST(AtAfter, TheSettingsForms) {
  struct Case {
    const char* text;
    std::optional<std::string> at;
    std::optional<std::string> after;
  };
  // A bare number of seconds sets AFTER and puts "1" in AT, as with "61", while "30" is too small
  // and sets neither. Leading spaces and trailing letters are dropped, a time with colons keeps
  // its spelling, and a third comma-separated part is ignored.
  const Case cases[] = {
      {"30", std::nullopt, std::nullopt},  {"61", "1", "61"},
      {"  7200abc", "1", "7200"},          {"7:05", "7:05", std::nullopt},
      {"07:05", "07:05", std::nullopt},    {"07:05:30", "07:05:30", std::nullopt},
      {"07:05,120", "07:05", "120"},       {"1,3600,9", "1", "3600"},
      {"abc", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    UpkeepWorld w(UpkeepWorld::quiet());
    w.upkeep().updateAutoRestart_At_After(c.text);
    EXPECT_EQ(w.upkeep().Global_AutoRestart_At_After_AT, c.at) << c.text;
    EXPECT_EQ(w.upkeep().Global_AutoRestart_At_After_AFTER, c.after) << c.text;
    // The raw text is kept even when both parsed fields stay empty.
    EXPECT_EQ(w.upkeep().scheduledRestartSetting(), c.text);
  }
}

TEST(AtAfter, AnEmptyOrRepeatedTextChangesNothing) {
  UpkeepWorld w(UpkeepWorld::quiet());
  auto& upkeep = w.upkeep();
  upkeep.updateAutoRestart_At_After("07:05,120");
  // A planted value that shows whether the text is parsed again: a second parse would put "07:05"
  // back.
  upkeep.Global_AutoRestart_At_After_AT = "changed";
  upkeep.updateAutoRestart_At_After("07:05,120");
  upkeep.updateAutoRestart_At_After("");
  EXPECT_EQ(upkeep.Global_AutoRestart_At_After_AT, "changed");
  upkeep.updateAutoRestart_At_After("30");
  EXPECT_EQ(upkeep.scheduledRestartSetting(), "30") << "stored though ignored";
}

TEST(RestartInTransition, AWithdrawnRequestLeavesNoAutomaticRestartMarker) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.upkeep()._set_auto_reiniciar_in_transition(true);
  EXPECT_EQ(w.readFile("autorestart"), "1");
  // The request writes both files at once, and withdrawing it has to take "autorestart" away
  // again.
  EXPECT_TRUE(w.fileExists("breakpoint"));
  w.upkeep()._set_auto_reiniciar_in_transition(false);
  w.runFor(0.1);
  EXPECT_FALSE(w.upkeep().Global_restartAppInTransition);
  EXPECT_FALSE(w.fileExists("autorestart")) << "the next ordinary start is no automatic restart";
}

TEST(RestartInTransition, TheEngineCancelsTheFallbackWhenItRestartsOrDropsTheRequest) {
  for (const bool service : {true, false}) {
    SCOPED_TRACE(service);
    UpkeepWorld::Options o = UpkeepWorld::quiet();
    o.profile.restartServiceAvailable = service;
    UpkeepWorld w(o);
    w.putSlot(0, "a", "A");
    w.putSlot(1, "b", "B");
    auto& engine = w.app->engine;
    engine.Global_arrayChildrens_indexAtualEmExecucao = 1;
    engine.Global_TimePlayingTimeline = 1000;
    w.upkeep().autoReiniciarApp();
    // Without this check the assertion after the item change would also pass if the fallback had
    // never been armed.
    ASSERT_TRUE(isLive(w.upkeep().restartFallback()));
    engine.playProximoItem(1);
    w.runFor(1.5);
    EXPECT_FALSE(isLive(w.upkeep().restartFallback()));
    // With the restart service the request stays set while the restart proceeds; without it the
    // engine drops the request. The fallback must be gone either way.
    EXPECT_EQ(w.upkeep().Global_restartAppInTransition, service);
  }
}

}  // namespace
}  // namespace krw::test
