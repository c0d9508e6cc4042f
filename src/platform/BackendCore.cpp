/*
 * Wires the shared services together, the loop first because the frame clock, timers, tweens and
 * files are built on it.
 */
#include "platform/BackendCore.h"

namespace krw {

namespace {
// Each side falls back separately when the profile gives zero or less.
int screenSide(int value, int fallback) { return value > 0 ? value : fallback; }
}  // namespace

BackendCore::BackendCore(const Clock& clock, const std::string& storageBase, const DeviceProfile& profile, Random rng)
    : loop(clock),
      frames(loop, 12),
      timers(loop, frames),
      stage(frames, screenSide(profile.display.widthPx, 1920), screenSide(profile.display.heightPx, 1080)),
      tweens(loop, frames),
      fs(loop),
      keys(storageBase + "/.keys"),
      random(std::move(rng)) {}

}  // namespace krw
