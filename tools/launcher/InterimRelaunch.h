#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/device/AppExtension.h"

namespace krw {

// The launcher's own relaunch, for the moments when the player has no relaunch alarm that would
// bring it back after a crash: from each start until the run has set its first alarm (the alarm
// that started it is gone, and a run sets its own only after its start-up wait), and from the
// moment the player cancels all its alarms, as its restart does seconds before it ends. It falls
// due `delayMs` after it was armed, as the player's first alarm would, and lapses after a few
// minutes (a run that sets no alarm by then has the auto-monitor off). Only a crash is relaunched
// this way; an exit the player chose follows its alarms alone.
class InterimRelaunch {
 public:
  static constexpr int64_t kLapseMs = 180000;

  explicit InterimRelaunch(int64_t delayMs) : delayMs_(delayMs) {}

  // A run starts; alarms: what the alarms file holds now.
  void started(int64_t nowMs, const std::vector<AlarmRequest>& alarms);
  // What the alarms file holds while the run goes on (and once more when it has ended).
  void observed(int64_t nowMs, const std::vector<AlarmRequest>& alarms);
  // When to start again a run that has just crashed at nowMs; nothing when only its alarms can.
  std::optional<int64_t> dueAfterCrash(int64_t nowMs) const;

 private:
  int64_t delayMs_;
  std::vector<AlarmRequest> seen_;
  std::optional<int64_t> armedMs_;
};

}  // namespace krw
