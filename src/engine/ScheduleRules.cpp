#include "engine/ScheduleRules.h"

#include <ctime>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "engine/ItemText.h"
#include "platform/codec/TextParts.h"
#include "shell/PlayerApp.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

// Hours and minutes; compared hours first, then minutes. A part that is not a number makes
// every comparison false, so such a window never opens.
using TimeOfDay = std::pair<double, double>;

TimeOfDay timeOfDay(std::string_view text) {
  const auto parts = splitAt(text, ":");
  return {numericValue(parts[0]), parts.size() > 1 ? numericValue(parts[1]) : 0};
}

bool before(const TimeOfDay& a, const TimeOfDay& b) {
  return a.first < b.first || (a.first == b.first && a.second < b.second);
}

bool dayCodeFits(std::string_view code, int weekday) {
  if (code == "-") return true;
  const double value = numericValue(code);
  if (value == 10) return true;
  if (value == 11) return weekday >= 1 && weekday <= 5;
  if (value == 12) return weekday == 0 || weekday == 6;
  return value >= 0 && value <= 6 && value == weekday;
}

// "start/end/day code"; the window opens at the start minute and closes at the end minute, so
// equal ends give an empty window.
bool hourWindowMatches(std::string_view data, const LocalMoment& now) {
  const auto parts = splitAt(data, "/");
  if (parts.size() < 3 || parts[2].empty()) return false;
  const TimeOfDay start = timeOfDay(parts[0]), end = timeOfDay(parts[1]);
  const TimeOfDay at{now.hour, now.minute};
  if (!dayCodeFits(parts[2], now.weekday)) return false;
  const bool notBeforeStart = !before(at, start), beforeEnd = before(at, end);
  if (before(end, start)) return notBeforeStart || beforeEnd;  // over midnight
  return notBeforeStart && beforeEnd;
}

// "start/end", each milliseconds since the epoch or "-" for an open end.
bool datePeriodMatches(std::string_view data, const LocalMoment& now) {
  const auto parts = splitAt(data, "/");
  if (parts.size() < 2) return false;
  const bool openStart = parts[0] == "-", openEnd = parts[1] == "-";
  const double t = static_cast<double>(now.wallMs);
  const double start = numericValue(parts[0]), end = numericValue(parts[1]);
  if (openStart && openEnd) return true;
  if (openEnd) return t > start;
  if (openStart) return t < end;
  return t >= start && t < end;
}

bool ruleMatches(std::string_view rule, const LocalMoment& now) {
  const auto parts = splitAt(rule, "::");
  if (parts.size() < 2) return false;
  const std::string_view type = parts[0], data = parts[1];
  if (type == "periodo_data") return datePeriodMatches(data, now);
  if (type == "mes") return numericValue(data) == now.month;
  if (type == "dia_mes") return numericValue(data) == now.dayOfMonth;
  if (type == "dia_semana") return numericValue(data) == now.weekday;
  if (type == "periodo_hora" || type == "periodo_hora_dia_semana") return hourWindowMatches(data, now);
  return false;
}

}  // namespace

LocalMoment localMomentAt(int64_t wallMs) {
  // A conversion of the given moment in the process's time zone; it reads no clock.
  const auto secs = static_cast<std::time_t>(wallMs >= 0 ? wallMs / 1000 : (wallMs - 999) / 1000);
  std::tm local{};
  LocalMoment moment;
  moment.wallMs = wallMs;
  if (!localtime_r(&secs, &local)) return moment;
  moment.month = local.tm_mon;
  moment.dayOfMonth = local.tm_mday;
  moment.weekday = local.tm_wday;
  moment.hour = local.tm_hour;
  moment.minute = local.tm_min;
  return moment;
}

bool scheduleAllows(std::string_view text, std::string_view mode, const LocalMoment& now, bool clockConfirmed) {
  if (text.empty()) return true;
  if (!clockConfirmed) return false;
  const auto rules = splitAt(text, "||");
  size_t matching = 0;
  for (const auto rule : rules) matching += ruleMatches(rule, now) ? 1 : 0;
  if (mode == "in_and") return matching == rules.size();
  if (mode == "not_in_and") return matching < rules.size();
  if (mode == "not_in_or") return matching == 0;
  return matching >= 1;
}

bool Engine::agendamento_podeVeicularArquivo(std::string_view text, std::string_view mode) const {
  return scheduleAllows(text, mode, localMomentAt(app_.platform.clock.wallMs()), app_.upkeep.Global_isTimeUpdated);
}

}  // namespace krw
