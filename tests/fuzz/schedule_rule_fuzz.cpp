// The schedule-rule grammar: "type::data" rules joined by "||", tested at a moment the input
// also chooses. Input: rules NUL mode NUL moment bytes.
#include "FuzzInput.h"
#include "engine/ScheduleRules.h"

using namespace krw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::fields(data, size);
  const std::string& rules = parts[0];
  const std::string mode = parts.size() > 1 ? parts[1] : "in_or";
  LocalMoment now;
  if (parts.size() > 2 && parts[2].size() >= 5) {
    const auto& m = parts[2];
    now.month = static_cast<unsigned char>(m[0]) % 12;
    now.dayOfMonth = 1 + static_cast<unsigned char>(m[1]) % 31;
    now.weekday = static_cast<unsigned char>(m[2]) % 7;
    now.hour = static_cast<unsigned char>(m[3]) % 24;
    now.minute = static_cast<unsigned char>(m[4]) % 60;
    now.wallMs = static_cast<int64_t>(static_cast<unsigned char>(m[0])) * 86400000LL * 30;
  }
  (void)scheduleAllows(rules, mode, now, true);
  // While the clock is not confirmed only the empty text lets an item play.
  fuzz::require(scheduleAllows(rules, mode, now, false) == rules.empty());
  return 0;
}
