/*
 * Pure arithmetic for a video's length, timers, stage rate, buffer and volume, with no state kept
 * between calls.
 */
#include "players/RuntimeVideoRules.h"

#include <cmath>
#include <string>

#include "shell/SettingConstants.h"

namespace krw {

double videoLengthOnLoad(std::optional<double> length, double duration) {
  if (!length || std::isnan(*length) || *length == 0) return duration != 0 ? duration : 120;
  // For a length of 100, a duration of 20 keeps 100, while 20.6 gives 21.
  if (duration > 1 && duration / *length > 0.2) return std::round(duration);
  return *length;
}

std::optional<double> videoAlmostOverSeconds(double duration) {
  if (duration < 10) return std::nullopt;
  double t = duration - 15;
  // 60 s gives 45; 12 s would give -3, so half is taken: 6.
  if (t <= 0) t = duration / 2;
  return std::ceil(t);
}

double videoEndTimerSeconds(std::optional<double> length) {
  const double e = length.value_or(0) - 1;
  return e > 0 ? e : 1;
}

int videoStageRate(double slotFrameRate, int defaultRate) {
  return slotFrameRate > 0 ? static_cast<int>(std::ceil(slotFrameRate)) : defaultRate;
}

double videoBufferSeconds(std::optional<double> recordFrameRate) { return recordFrameRate.value_or(0) > 40 ? 5 : 10; }

double videoVolume(double level, double itemVolume, int audioMode) {
  double audio = itemVolume;
  if (audioMode == Global_audioHabilitado_status_DESABILITADO) audio = 0;
  if (audioMode == Global_audioHabilitado_status_SEMPREATIVO) audio = 1;
  // Audio acts as a switch: any non-zero value passes the level unscaled.
  return audio == 0 ? 0 : level;
}

}  // namespace krw
