#include "shell/PlayerApp.h"

namespace krw {

namespace {
// The same services, with the owner's own timers, fades and requests.
Platform ownedBy(const Platform& p, Timers& timers, Tweens& tweens, HttpClient& http) {
  return Platform{p.clock,      p.loop,        p.frames,       timers,         p.stage,        tweens,
                  p.fs,         http,          p.keys,         p.random,       p.app,          p.permissions,
                  p.appState,   p.restart,     p.crashReports, p.package,      p.mediaPlayer,  p.runtimeVideo,
                  p.webView,    p.templates,   p.offLoop,      p.storageBase};
}
}  // namespace

PlayerApp::PlayerApp(Platform& p, PlayerSettings s)
    : timers_(p.loop, p.frames),
      tweens_(p.loop, p.frames),
      requests_(p.http),
      platform(ownedBy(p, timers_, tweens_, requests_)),
      settings(std::move(s)),
      shell(*this),
      store(*this),
      playlist(*this),
      engine(*this),
      players(*this),
      web(*this),
      upkeep(*this) {
  firstFrame_ = platform.frames.listen([this] {
    platform.frames.unlisten(std::exchange(firstFrame_, 0));
    shell.bootScript();
  });
}

PlayerApp::~PlayerApp() {
  if (firstFrame_) platform.frames.unlisten(firstFrame_);
  // Before the subsystems go: no call of theirs may run while they are being destroyed.
  timers_.killAll();
}

}  // namespace krw
