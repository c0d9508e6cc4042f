#pragma once
#include <cstdint>
#include <string_view>

namespace krw {

// The local calendar and clock reading that schedule rules test, at one moment.
struct LocalMoment {
  int64_t wallMs = 0;  // milliseconds since the Unix epoch
  int month = 0;       // 0 = January
  int dayOfMonth = 1;  // 1 to 31
  int weekday = 0;     // 0 = Sunday
  int hour = 0;
  int minute = 0;
};

// The moment read in the process's local time zone (daylight saving time included).
LocalMoment localMomentAt(int64_t wallMs);

// Whether a schedule text lets an item play at that moment: rules "type::data" joined by "||",
// combined by mode ("in_or", "in_and", "not_in_and", "not_in_or"; anything else counts as
// "in_or"). The empty text always passes; any other text fails while the clock is not confirmed.
bool scheduleAllows(std::string_view text, std::string_view mode, const LocalMoment& now, bool clockConfirmed);

}  // namespace krw
