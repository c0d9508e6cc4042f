#pragma once
#include <cstdint>
#include <string>

namespace krw {

// The one text form of a moment that the player writes and sends (trace lines, exception records,
// report and log timestamps): "Wed May 1 14:05:09 GMT+0200 2024", in local time.
std::string dateText(int64_t wallMs, int utcOffsetMinutes);
std::string localDateText(int64_t wallMs);

// "2024-05-01": the local calendar day, as used in the names of the telemetry files.
std::string dayText(int64_t wallMs, int utcOffsetMinutes);
std::string localDayText(int64_t wallMs);

// The local calendar year at that moment.
int localYear(int64_t wallMs);

// The local offset from UTC at that moment, in minutes (east positive).
int localUtcOffsetMinutes(int64_t wallMs);

}  // namespace krw
