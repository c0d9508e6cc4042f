#pragma once

namespace krw {

// The periodic restart's period in seconds for the setting `autoreiniciar`: below 15 it counts
// as hours, from 15 on as minutes; 0 (no periodic restart) for anything not above 0.
double autoRestartPeriodSeconds(double value);

}  // namespace krw
