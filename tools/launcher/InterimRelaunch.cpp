/*
 * Keeps one point in time, armedMs_, from which a relaunch after a crash is reckoned. A start sets
 * it, a changed list with alarms in it clears it, and a change to an empty list sets it again if
 * it was cleared.
 */
#include "InterimRelaunch.h"

namespace krw {

namespace {
bool sameAlarms(const std::vector<AlarmRequest>& a, const std::vector<AlarmRequest>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || a[i].wallMs != b[i].wallMs || a[i].data != b[i].data) return false;
  return true;
}
}  // namespace

void InterimRelaunch::started(int64_t nowMs, const std::vector<AlarmRequest>& alarms) {
  seen_ = alarms;
  armedMs_ = nowMs;
}

void InterimRelaunch::observed(int64_t nowMs, const std::vector<AlarmRequest>& alarms) {
  if (sameAlarms(alarms, seen_)) return;
  seen_ = alarms;
  if (!alarms.empty()) {
    armedMs_.reset();  // the run keeps alarms of its own
  } else if (!armedMs_) {
    armedMs_ = nowMs;  // all cancelled: a restart usually follows within seconds
  }
}

// Armed at 0 with a delay of 100000, a crash at 20000 or at 150000 gives 100000, the latter
// already past; from 180000 on there is nothing.
std::optional<int64_t> InterimRelaunch::dueAfterCrash(int64_t nowMs) const {
  if (!armedMs_ || nowMs - *armedMs_ >= kLapseMs) return std::nullopt;
  return *armedMs_ + delayMs_;
}

}  // namespace krw
