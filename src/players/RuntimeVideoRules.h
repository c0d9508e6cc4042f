#pragma once
#include <optional>
#include <string>

namespace krw {

// The runtime video's timing and volume rules, apart from the slots they act on.

// The item's length once the file's duration D (0 when unknown) is known: the file's duration
// when the playlist gives none, else the rounded duration when it is a fair share of the length.
double videoLengthOnLoad(std::optional<double> length, double duration);

// Seconds from the play to the almost-over time; none for a file under 10 s (a short file).
std::optional<double> videoAlmostOverSeconds(double duration);

// Seconds from the play to the end timer.
double videoEndTimerSeconds(std::optional<double> length);

// The stage frame rate while the video shows: its own rate rounded up, else the default.
int videoStageRate(double slotFrameRate, int defaultRate);

// The decoder's buffer for the playlist's frame-rate text.
double videoBufferSeconds(std::optional<double> recordFrameRate);

// The volume the decoder gets for a level, by the item's own audio and the audio mode.
double videoVolume(double level, double itemVolume, int audioMode);

}  // namespace krw
