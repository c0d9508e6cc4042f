/*
 * Turns a moment in milliseconds since the Unix epoch into calendar fields and from there into
 * text. The offset is added before the split into days, so the arithmetic itself knows no time
 * zones. The local variants first ask the system for the offset valid at that very moment and pass
 * it on.
 */
#include "shell/DateText.h"

#include <cstdio>
#include <ctime>

namespace krw {
namespace {

struct CivilTime {
  int64_t year;
  int month;    // 1..12
  int day;      // 1..31
  int weekday;  // 0 = Sunday
  int hour, minute, second;
};

// Rounds towards negative infinity where C++ division truncates: -1 ms gives second -1, not 0, so
// moments before 1970 land in the day they belong to.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days).
CivilTime civil(int64_t wallMs, int offsetMinutes) {
  const int64_t secs = floorDiv(wallMs, 1000) + int64_t{offsetMinutes} * 60;
  const int64_t days = floorDiv(secs, 86400);
  const int64_t inDay = secs - days * 86400;
  // Moves day 0 to 0000-03-01, so that a leap day ends its year. For 1970-01-01, z = 719468 gives
  // era 4, doe 135080, yoe 369, doy 306 and mp 10: day 1, month 1, year 369 + 1600 + 1.
  const int64_t z = days + 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  CivilTime t{};
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = yoe + era * 400 + (t.month <= 2);
  t.weekday = static_cast<int>(days + 4 - floorDiv(days + 4, 7) * 7);  // 1970-01-01 was a Thursday
  t.hour = static_cast<int>(inDay / 3600);
  t.minute = static_cast<int>(inDay / 60 % 60);
  t.second = static_cast<int>(inDay % 60);
  return t;
}

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string dateText(int64_t wallMs, int utcOffsetMinutes) {
  const CivilTime t = civil(wallMs, utcOffsetMinutes);
  // The sign is printed from the original offset, since -30 / 60 is 0 and would lose it: -30 gives
  // "-0030".
  const int off = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
  char buf[80];
  std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d GMT%c%02d%02d %04lld", kDays[t.weekday], kMonths[t.month - 1],
                t.day, t.hour, t.minute, t.second, utcOffsetMinutes < 0 ? '-' : '+', off / 60, off % 60,
                static_cast<long long>(t.year));
  return buf;
}

std::string dayText(int64_t wallMs, int utcOffsetMinutes) {
  const CivilTime t = civil(wallMs, utcOffsetMinutes);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(t.year), t.month, t.day);
  return buf;
}

int localUtcOffsetMinutes(int64_t wallMs) {
  // A conversion of the given moment in the process's time zone; it reads no clock.
  const std::time_t secs = static_cast<std::time_t>(floorDiv(wallMs, 1000));
  std::tm local{};
  // Falls back to UTC if the system cannot convert the moment.
  if (!localtime_r(&secs, &local)) return 0;
  return static_cast<int>(local.tm_gmtoff / 60);
}

std::string localDateText(int64_t wallMs) { return dateText(wallMs, localUtcOffsetMinutes(wallMs)); }
std::string localDayText(int64_t wallMs) { return dayText(wallMs, localUtcOffsetMinutes(wallMs)); }
int localYear(int64_t wallMs) { return static_cast<int>(civil(wallMs, localUtcOffsetMinutes(wallMs)).year); }

}  // namespace krw
