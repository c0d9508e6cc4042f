/*
 * Holds the numbers and texts that setting fields take as values, grouped by setting through a
 * shared name prefix. They are plain int and const char* constants, so the compiler does not stop
 * a value of one group from being stored in the field of another.
 */
#pragma once

namespace krw {

// The enumerated settings and their named values. A setting field that is not yet determined
// holds no value (std::nullopt).

inline constexpr int Global_autoMonitor_status_DESABILITADO = 0;
inline constexpr int Global_autoMonitor_status_HABILITADO = 1;
inline constexpr int Global_autoMonitor_status_SEMPREATIVO = 2;

inline constexpr int Global_audioHabilitado_status_DESABILITADO = 0;
inline constexpr int Global_audioHabilitado_status_HABILITADO = 1;
inline constexpr int Global_audioHabilitado_status_SEMPREATIVO = 2;

inline constexpr int Global_autoStartHabilitado_status_DESABILITADO = 0;
inline constexpr int Global_autoStartHabilitado_status_HABILITADO = 1;
// From 2 on the numbers part from the groups above, where 2 is SEMPREATIVO, so compare a value
// only with its own group's constants.
inline constexpr int Global_autoStartHabilitado_status_APENASONBOOT = 2;
inline constexpr int Global_autoStartHabilitado_status_APENASONWAKEUP = 3;

inline constexpr int Global_startOnBootHabilitado_status_DESABILITADO = 0;
inline constexpr int Global_startOnBootHabilitado_status_HABILITADO = 1;

inline constexpr int Global_startOnWakeUpHabilitado_status_DESABILITADO = 0;
inline constexpr int Global_startOnWakeUpHabilitado_status_HABILITADO = 1;
inline constexpr int Global_startOnWakeUpHabilitado_status_FORCE = 2;

inline constexpr int Global_appWorkingMode_status_NORMAL = 0;
inline constexpr int Global_appWorkingMode_status_KIOSK = 1;
inline constexpr int Global_appWorkingMode_status_SCREENSAVER = 2;
inline constexpr int Global_appWorkingMode_status_SCREENSAVER_INTERACTIVE = 3;

// Compare these by content: == between two const char* compares addresses.
inline constexpr const char* Global_videoPlayerDecoder_NATIVE = "ane";
inline constexpr const char* Global_videoPlayerDecoder_RUNTIME = "air";

}  // namespace krw
