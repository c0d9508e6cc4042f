#pragma once
#include <optional>

namespace krw {

// The item-player contract's times, in seconds after the start of play. A length that the
// playlist does not give counts as 0, so such an item ends after 2 s and asks for the next
// one at once instead of arming timers with no delay.
double almostOverDelay(std::optional<double> length);
double endDelay(std::optional<double> length);

}  // namespace krw
