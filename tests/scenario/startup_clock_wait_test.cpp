#include <gtest/gtest.h>

#include "StartupRig.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::StartupRig;

constexpr int64_t kMid2023Ms = 1685577600000;  // 2023-06-01T00:00:00Z: a clock not yet set
constexpr int64_t kStartOf2026Ms = 1767225600000;
constexpr double kTolerance = 0.015;

// With the permissions held, _init_ waits for a plausible clock, polling once a second, at most
// 32 polls; the clock check itself looks at 0, 2, 4, ... s. An automatic restart and a device
// without auto-start support do not wait.
TEST(StartupClockWait, InitAtTheFirstPlausiblePollOrTheThirtySecond) {
  DeviceProfile amazon;
  amazon.device->osVersion = "11";
  amazon.device->manufacturer = "Amazon";
  amazon.autoStartGranted = false;
  const StartupRig::Files twentyOneNotices{
      {"autostart_permission_requests.xml",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n  <requests>21</requests>\n</data>"}};
  enum class Fix { None, WallClock, CheckResult };
  struct Case {
    const char* name;
    DeviceProfile profile;
    StartupRig::Files files;
    bool plausibleFromStart;
    Fix fix;       // how the clock becomes plausible later
    double fixAt;  // seconds after the start-up frame
    double initAt;
  } cases[] = {
      {"plausible from the start: the first poll", {}, {}, true, Fix::None, 0, 1},
      {"set right at 3.5 s, seen by the clock check at 4 s: the 4th poll", {}, {}, false, Fix::WallClock, 3.5, 4},
      {"found plausible at 4.5 s: the 5th poll", {}, {}, false, Fix::CheckResult, 4.5, 5},
      {"never plausible: the 32nd poll goes on", {}, {}, false, Fix::None, 0, 32},
      {"automatic restart: no wait", {}, {{"autorestart", "1"}}, false, Fix::None, 0, 0},
      {"auto-start not supported: 1 s after the decision, no wait", amazon, twentyOneNotices, false, Fix::None, 0, 1},
  };
  for (auto& c : cases) {
    StartupRig run(c.profile, c.files, c.plausibleFromStart ? kStartOf2026Ms : kMid2023Ms);
    if (c.fix != Fix::None) {
      run.runFor(test::kFirstFrame + c.fixAt);
      if (c.fix == Fix::WallClock) run.world.backend->clock.setWallMs(kStartOf2026Ms);
      if (c.fix == Fix::CheckResult) run.app->upkeep.Global_isTimeUpdated = true;
    }
    ASSERT_TRUE(run.runUntil([&] { return run.initAt.has_value(); }, 40)) << c.name;
    EXPECT_NEAR(run.sinceStart(*run.initAt), c.initAt, kTolerance) << c.name;
    EXPECT_EQ(run.app->upkeep.Global_isTimeUpdated, c.plausibleFromStart || c.fix != Fix::None) << c.name;
  }
}

}  // namespace
}  // namespace krw
