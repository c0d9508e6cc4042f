#include <gtest/gtest.h>

#include "launcher/InterimRelaunch.h"

namespace krw {
namespace {

constexpr int64_t kDelay = 100000;

std::vector<AlarmRequest> alarmAt(int id, int64_t wallMs) { return {AlarmRequest{id, wallMs, "payload"}}; }

// When a crash at `crashMs` is relaunched by the launcher itself, after a run started at 0 with
// what the alarms file held then and what the launcher saw of it while the run went on.
TEST(InterimRelaunch, ArmedUntilTheRunHasAnAlarmAndAfterItCancelsThemAllTable) {
  struct Seen {
    int64_t atMs;
    std::vector<AlarmRequest> alarms;
  };
  const struct {
    const char* name;
    std::vector<AlarmRequest> atStart;
    std::vector<Seen> seen;
    int64_t crashMs;
    std::optional<int64_t> due;
  } cases[] = {
      {"a crash before the first alarm", {}, {}, 20000, kDelay},
      {"the first alarm is set", {}, {{35000, alarmAt(1, 135000)}}, 40000, std::nullopt},
      {"alarms left by the run before, none set yet", alarmAt(2, 600000), {{10000, alarmAt(2, 600000)}}, 20000, kDelay},
      {"alarms left by the run before, then its own",
       alarmAt(2, 600000),
       {{35000, alarmAt(1, 135000)}},
       40000,
       std::nullopt},
      {"all cancelled ahead of a restart", {}, {{35000, alarmAt(1, 135000)}, {500000, {}}}, 503000, 500000 + kDelay},
      {"cancelled before the first alarm: armed since the start", {}, {{5000, {}}}, 9000, kDelay},
      {"set again after the cancelling",
       {},
       {{35000, alarmAt(1, 135000)}, {500000, {}}, {535000, alarmAt(1, 635000)}},
       540000,
       std::nullopt},
      {"no alarm for minutes: the auto-monitor is off", {}, {}, InterimRelaunch::kLapseMs, std::nullopt},
      {"cancelled for minutes without a restart",
       {},
       {{35000, alarmAt(1, 135000)}, {500000, {}}},
       500000 + InterimRelaunch::kLapseMs,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InterimRelaunch interim(kDelay);
    interim.started(0, c.atStart);
    for (const auto& s : c.seen) interim.observed(s.atMs, s.alarms);
    EXPECT_EQ(interim.dueAfterCrash(c.crashMs), c.due);
  }
}

}  // namespace
}  // namespace krw
