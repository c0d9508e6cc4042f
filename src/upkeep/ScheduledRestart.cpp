/*
 * Plans the automatic restart of the app. A timer runs for the configured period, and when it
 * fires autoReiniciarApp either starts the period again or requests a restart at the next item
 * change, with a second timer as the latest moment. The text setting for a restart at a time or
 * after an uptime is only split and stored here.
 */
#include <cctype>
#include <cmath>

#include "engine/Engine.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/RestartSchedule.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr double kHoursBelow = 15;
constexpr double kMinimumPlaySeconds = 900;
constexpr double kUnknownLengthSeconds = 600;
constexpr long kUptimeFormAbove = 60;

// The whole number at the start of the text (leading white space skipped); -1 when none.
long leadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  // Starting at -1 keeps "no digits" apart from a real 0.
  long n = -1;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && n < 1'000'000'000; ++i)
    n = (n < 0 ? 0 : n * 10) + (text[i] - '0');
  return n;
}
}  // namespace

double autoRestartPeriodSeconds(double value) {
  // Written as a negation so that NaN, which fails every comparison, also gives 0.
  if (!(value > 0) || !std::isfinite(value)) return 0;
  // 14 counts as hours and gives 840 minutes, or 50400 seconds; 15 counts as minutes and gives 900
  // seconds.
  const double minutes = value < kHoursBelow ? value * 60 : value;
  return minutes * 60;
}

void Upkeep::_recriar_timer_AutoReiniciar(double number, bool save) {
  if (save) Global_autoReiniciar_tempo = number;
  killAndClear(Global_autoReiniciar_timeout);
  const double seconds = autoRestartPeriodSeconds(number);
  app_.shell.myTrace(kTraceInfo, "_recriar_timer_AutoReiniciar", number, "restart in", seconds, "s");
  if (seconds <= 0) return;
  Global_autoReiniciar_timeout = app_.platform.timers.delayedCall(seconds, [this] { autoReiniciarApp(); });
}

void Upkeep::autoReiniciarApp() {
  auto& engine = app_.engine;
  // With less than 900 seconds of timeline play, the restart is put off by another full period;
  // save is false because the stored setting is unchanged.
  if (engine.Global_TimePlayingTimeline < kMinimumPlaySeconds) {
    _recriar_timer_AutoReiniciar(Global_autoReiniciar_tempo, false);
    return;
  }
  double length = 0;
  const int newest = engine.getCurrent_indexAtualEmExecucao();
  if (newest != Engine::kNoSlot) length = engine.Global_arrayChildrens[static_cast<size_t>(newest)].length.value_or(0);
  // An item without a positive length, or no item at all, gets 600 seconds as the longest wait.
  if (!(length > 0)) length = kUnknownLengthSeconds;
  _set_auto_reiniciar_in_transition(true);
  // Drops an earlier fallback first, so that only one is pending.
  Global_delayedCall_RestartOrExit_kill();
  Global_delayedCall_RestartOrExit = app_.platform.timers.delayedCall(length, [this] { disposeAll_and_restartApp(); });
  app_.shell.myTrace(kTraceInfo, "autoReiniciarApp: at the next item change, at the latest in", length, "s");
}

void Upkeep::updateAutoRestart_At_After(const std::string& value) {
  if (value.empty() || value == Global_AutoRestart_At_After_CurrentValue) return;
  Global_AutoRestart_At_After_CurrentValue = value;
  // "03:00,120" gives "03:00" and "120"; anything after a second comma is ignored.
  if (const auto comma = value.find(','); comma != std::string::npos) {
    Global_AutoRestart_At_After_AT = value.substr(0, comma);
    const auto second = value.find(',', comma + 1);
    Global_AutoRestart_At_After_AFTER =
        value.substr(comma + 1, second == std::string::npos ? std::string::npos : second - comma - 1);
  } else if (value.find(':') != std::string::npos) {
    // A lone time leaves the AFTER part at its earlier value.
    Global_AutoRestart_At_After_AT = value;
  } else if (const long n = leadingNumber(value); n > kUptimeFormAbove) {
    // "120" is stored as "1" and "120", while "60" isn't above the limit and leaves both parts as
    // they were.
    Global_AutoRestart_At_After_AT = "1";
    Global_AutoRestart_At_After_AFTER = std::to_string(n);
  }
}

void Upkeep::Global_delayedCall_RestartOrExit_kill() { killAndClear(Global_delayedCall_RestartOrExit); }

}  // namespace krw
