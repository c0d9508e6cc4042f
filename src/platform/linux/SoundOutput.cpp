/*
 * Decides where video sound goes by looking for signs of a sound output, without opening a device
 * or contacting a server.
 */
#include "platform/linux/SoundOutput.h"

#include <filesystem>

namespace krw {

namespace {
namespace fs = std::filesystem;

bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// ALSA names its playback devices pcmC<card>D<device>p; capture devices end in "c".
bool hasAlsaPlayback(const fs::path& snd) {
  std::error_code ec;
  // A missing folder sets ec at once, so the loop body never runs. "pcmC0D0p" counts; "pcmC0D0c"
  // and "controlC0" do not.
  for (fs::directory_iterator it(snd, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("pcmC", 0) == 0 && name.back() == 'p') return true;
  }
  return false;
}
}  // namespace

bool hasSoundOutput(const SoundPlaces& places) {
  // A named server may be on another machine, so no local socket is required.
  if (!places.pulseServer.empty()) return true;
  if (!places.runtimeDir.empty()) {
    const fs::path runtime(places.runtimeDir);
    if (present(runtime / "pulse" / "native") || present(runtime / "pipewire-0")) return true;
  }
  const fs::path dev = fs::path(places.systemRoot) / "dev";
  return hasAlsaPlayback(dev / "snd") || present(dev / "dsp");
}

AudioSinkChoice chooseAudioSink(const std::string& configured, const SoundPlaces& places) {
  // A configured sink wins without a probe and is not reported as silent, whatever it is.
  if (!configured.empty()) return {configured, false};
  if (hasSoundOutput(places)) return {"", false};
  return {kSilentAudioSink, true};
}

}  // namespace krw
