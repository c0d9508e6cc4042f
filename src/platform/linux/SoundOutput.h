#pragma once
#include <string>

namespace krw {

// Where this machine could play sound: the session's sound server (PULSE_SERVER, or the
// PulseAudio or PipeWire socket in the runtime folder) or a playback device of ALSA or OSS
// below systemRoot's /dev.
struct SoundPlaces {
  std::string systemRoot = "/";
  std::string runtimeDir;   // XDG_RUNTIME_DIR
  std::string pulseServer;  // PULSE_SERVER
};
bool hasSoundOutput(const SoundPlaces& places);

// The sink for a machine without sound output: GStreamer's default one would probe every sound
// system at each video, and each probe writes its errors to standard error. It keeps the
// video's pace as a real output does.
inline constexpr const char* kSilentAudioSink = "fakesink sync=true";

// Where video sound goes: the sink given (a GStreamer element description), else "" for the
// default output when there is one, else the silent sink.
struct AudioSinkChoice {
  std::string sink;
  bool silent = false;  // the silent sink, for want of an output
};
AudioSinkChoice chooseAudioSink(const std::string& configured, const SoundPlaces& places);

}  // namespace krw
