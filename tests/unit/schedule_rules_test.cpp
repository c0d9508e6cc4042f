#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScopedTimeZone.h"
#include "engine/ScheduleRules.h"

namespace krw {
namespace {

using test::ScopedTimeZone;

struct RuleCase {
  std::string text;
  std::string mode;
  int64_t at;
  bool clockConfirmed;
  bool passes;
};

TEST(ScheduleRules, GrammarOverAFixedLocalTime) {
  // Berlin: CET in winter, CEST from 2026-03-29 02:00 (clocks go forward to 03:00).
  ScopedTimeZone zone("Europe/Berlin");
  const auto local = &ScopedTimeZone::localMs;
  const int64_t monday = local(2026, 5, 4, 10, 30);  // Monday 4 May 2026, 10:30
  const std::string T = std::to_string(monday);
  const std::string before = std::to_string(monday - 1), after = std::to_string(monday + 1);
  const int64_t dstSunday = 1774747800000;  // 2026-03-29 01:30 UTC, 03:30 CEST just after the change

  const std::vector<RuleCase> cases = {
      // the empty text and the clock
      {"", "in_or", monday, true, true},
      {"", "not_in_or", monday, false, true},
      {"dia_semana::1", "in_or", monday, false, false},
      {"dia_semana::1", "not_in_or", monday, false, false},
      {"dia_semana::1", "not_in_and", monday, false, false},
      // periodo_data: instants, open ends, start included only with an end
      {"periodo_data::-/-", "", monday, true, true},
      {"periodo_data::" + T + "/-", "", monday, true, false},
      {"periodo_data::" + before + "/-", "", monday, true, true},
      {"periodo_data::-/" + T, "", monday, true, false},
      {"periodo_data::-/" + after, "", monday, true, true},
      {"periodo_data::" + T + "/" + after, "", monday, true, true},
      {"periodo_data::" + before + "/" + T, "", monday, true, false},
      {"periodo_data::" + T, "", monday, true, false},
      // months from 0, days of the month from 1, weekdays from 0 = Sunday; leading zeros
      {"mes::4", "", monday, true, true},
      {"mes::04", "", monday, true, true},
      {"mes::5", "", monday, true, false},
      {"dia_mes::4", "", monday, true, true},
      {"dia_mes::3", "", monday, true, false},
      {"dia_semana::1", "", monday, true, true},
      {"dia_semana::0", "", monday, true, false},
      {"dia_semana::x", "", monday, true, false},
      // hour windows: start minute in, end minute out, equal ends empty
      {"periodo_hora::10:30/11:00/-", "", monday, true, true},
      {"periodo_hora::09:00/10:30/-", "", monday, true, false},
      {"periodo_hora::08:00/18:00/-", "", local(2026, 5, 4, 17, 59), true, true},
      {"periodo_hora::08:00/18:00/-", "", local(2026, 5, 4, 18, 0), true, false},
      {"periodo_hora::10:30/10:30/-", "", monday, true, false},
      {"periodo_hora::08:00/18:00", "", monday, true, false},
      {"periodo_hora::08:00/18:00/", "", monday, true, false},
      {"periodo_hora::08:00", "", monday, true, false},
      {"periodo_hora_dia_semana::08:00/18:00/11", "", monday, true, true},
      // every day code on a Monday
      {"periodo_hora::08:00/18:00/10", "", monday, true, true},
      {"periodo_hora::08:00/18:00/1", "", monday, true, true},
      {"periodo_hora::08:00/18:00/2", "", monday, true, false},
      {"periodo_hora::08:00/18:00/0", "", monday, true, false},
      {"periodo_hora::08:00/18:00/11", "", monday, true, true},
      {"periodo_hora::08:00/18:00/12", "", monday, true, false},
      {"periodo_hora::08:00/18:00/12", "", local(2026, 5, 9, 10, 0), true, true},
      {"periodo_hora::08:00/18:00/12", "", local(2026, 5, 10, 10, 0), true, true},
      {"periodo_hora::08:00/18:00/11", "", local(2026, 5, 8, 10, 0), true, true},
      {"periodo_hora::08:00/18:00/13", "", monday, true, false},
      {"periodo_hora::08:00/18:00/7", "", monday, true, false},
      // windows over midnight test the day code on the current day
      {"periodo_hora::22:00/11:00/-", "", monday, true, true},
      {"periodo_hora::22:00/10:00/-", "", monday, true, false},
      {"periodo_hora::22:00/06:00/11", "", local(2026, 5, 4, 1, 0), true, true},
      {"periodo_hora::22:00/06:00/11", "", local(2026, 5, 9, 1, 0), true, false},
      {"periodo_hora::22:00/06:00/12", "", local(2026, 5, 8, 23, 0), true, false},
      {"periodo_hora::22:00/06:00/12", "", local(2026, 5, 9, 2, 0), true, true},
      {"periodo_hora::22:00/06:00/12", "", local(2026, 5, 10, 23, 0), true, true},
      {"periodo_hora::22:00/06:00/12", "", local(2026, 5, 11, 2, 0), true, false},
      // combinators: Monday and Wednesday
      {"dia_semana::1||dia_semana::3", "in_or", monday, true, true},
      {"dia_semana::1||dia_semana::3", "not_in_or", monday, true, false},
      {"dia_semana::1||dia_semana::3", "not_in_or", local(2026, 5, 5, 10, 0), true, true},
      {"dia_semana::1||dia_semana::3", "in_and", monday, true, false},
      {"dia_semana::1||dia_semana::3", "not_in_and", monday, true, true},
      {"dia_semana::1||mes::4", "in_and", monday, true, true},
      {"dia_semana::1||mes::4", "not_in_and", monday, true, false},
      {"periodo_data::" + before + "/" + after + "||periodo_hora::09:00/17:00/-", "in_and", monday, true, true},
      // a trailing "||" adds a rule that never matches
      {"dia_semana::1||", "in_and", monday, true, false},
      {"dia_semana::1||", "not_in_and", monday, true, true},
      {"dia_semana::1||", "in_or", monday, true, true},
      // unknown types and modes, missing data, parts after a second "::"
      {"hora::10", "", monday, true, false},
      {"dia_semana", "", monday, true, false},
      {"dia_semana::1::ignored", "", monday, true, true},
      {"dia_semana::1", "sometimes", monday, true, true},
      // the day the clocks go forward: 03:30 local, not 02:30
      {"periodo_hora::03:00/04:00/0", "", dstSunday, true, true},
      {"periodo_hora::02:00/03:00/-", "", dstSunday, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scheduleAllows(c.text, c.mode, localMomentAt(c.at), c.clockConfirmed), c.passes)
        << "\"" << c.text << "\" mode \"" << c.mode << "\" at " << c.at
        << (c.clockConfirmed ? "" : " clock not confirmed");
  }
}

}  // namespace
}  // namespace krw
