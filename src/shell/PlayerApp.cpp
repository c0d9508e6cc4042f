#include "shell/PlayerApp.h"

#include "engine/Engine.h"
#include "players/Players.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {

// The same services, with the application's own owners where it has them.
Platform PlayerApp::ownPlatform(const Platform& p) {
  return Platform{p.clock,    p.loop,      p.frames,       timers_,      p.stage,      tweens_,
                  files_,     requests_,   p.keys,         p.random,     extension_,   permissions_,
                  p.appState, p.restart,   p.crashReports, p.package,    mediaPlayer_, p.runtimeVideo,
                  webView_,   p.templates, p.offLoop,      p.storageBase};
}

namespace {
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
      files_(p.fs.ownerView()),
      extension_(p.app),
      permissions_(p.permissions),
      mediaPlayer_(p.mediaPlayer),
      webView_(p.webView),
      platform(ownPlatform(p)),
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
  // The loop's uncaught-error hook is the application's, and the loop outlives it.
  platform.loop.setErrorHook(nullptr);
  // Before the subsystems go: no call of theirs may run while they are being destroyed.
  timers_.killAll();
  // The subsystems then end as members do: upkeep first, shell last.
}

}  // namespace krw
