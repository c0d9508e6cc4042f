/*
 * Turns an item's length into two delays, one for requesting the next item and one for ending it.
 */
#include "engine/ItemTiming.h"

#include <cmath>

namespace krw {
namespace {

constexpr double kShortItemAlmostOver = 1.1;

double definedLength(std::optional<double> length) { return length && std::isfinite(*length) ? *length : 0; }

}  // namespace

double almostOverDelay(std::optional<double> length) {
  const double l = definedLength(length);
  double t = l - 15;
  if (t <= 0) t = l <= 2 ? kShortItemAlmostOver : l / 2;
  // 30 gives 15 and 12 gives 6, but 8 and 18 both drop to 1.1.
  if (t < 5 && l > 2) t = kShortItemAlmostOver;
  return t;
}

double endDelay(std::optional<double> length) {
  const double l = definedLength(length);
  return l - 2 > 0 ? l - 0.5 : 2;
}

}  // namespace krw
