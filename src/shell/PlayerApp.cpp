#include "shell/PlayerApp.h"

#include "engine/Engine.h"
#include "players/Players.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {

namespace {
// The same services, with the owner's own timers, fades and requests.
Platform ownedBy(const Platform& p, Timers& timers, Tweens& tweens, HttpClient& http) {
  return Platform{p.clock,      p.loop,        p.frames,       timers,         p.stage,        tweens,
                  p.fs,         http,          p.keys,         p.random,       p.app,          p.permissions,
                  p.appState,   p.restart,     p.crashReports, p.package,      p.mediaPlayer,  p.runtimeVideo,
                  p.webView,    p.templates,   p.offLoop,      p.storageBase};
}

// Builds one subsystem into its slot; the ones built before it are already reachable by name.
template <typename Subsystem>
Subsystem& build(std::unique_ptr<Subsystem>& slot, PlayerApp& app) {
  slot = std::make_unique<Subsystem>(app);
  return *slot;
}
}  // namespace

PlayerApp::PlayerApp(Platform& p, PlayerSettings s)
    : timers_(p.loop, p.frames),
      tweens_(p.loop, p.frames),
      requests_(p.http),
      platform(ownedBy(p, timers_, tweens_, requests_)),
      settings(std::move(s)),
      shell(build(shell_, *this)),
      store(build(store_, *this)),
      playlist(build(playlist_, *this)),
      engine(build(engine_, *this)),
      players(build(players_, *this)),
      web(build(web_, *this)),
      upkeep(build(upkeep_, *this)) {
  firstFrame_ = platform.frames.listen([this] {
    platform.frames.unlisten(std::exchange(firstFrame_, 0));
    shell.bootScript();
  });
}

PlayerApp::~PlayerApp() {
  if (firstFrame_) platform.frames.unlisten(firstFrame_);
  // Before the subsystems go: no call of theirs may run while they are being destroyed.
  timers_.killAll();
  // The subsystems then end as members do: upkeep first, shell last.
}

}  // namespace krw
