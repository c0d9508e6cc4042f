#include "platform/sim/SimBackend.h"

#include "platform/sim/VirtualTime.h"

namespace krw {

namespace {
HttpResponse notFound(const HttpRequest&) {
  HttpResponse r;
  r.status = 404;
  return r;
}
}  // namespace

SimBackend::SimBackend(SimOptions opts)
    : options(std::move(opts)),
      clock(options.wallStartMs),
      loop(clock),
      frames(loop, 12),
      timers(loop, frames),
      stage(frames, options.profile.display.widthPx > 0 ? options.profile.display.widthPx : 1920,
            options.profile.display.heightPx > 0 ? options.profile.display.heightPx : 1080),
      tweens(loop, frames),
      fs(loop),
      http(loop, options.http ? options.http : SimHttpTransport::Handler(notFound)),
      keys(options.storageBase + "/.keys"),
      random(options.seed),
      device(loop, options.profile),
      mediaPlayer(loop, mediaFiles),
      runtimeVideo(loop, mediaFiles),
      webView(loop),
      templates(loop),
      platform_{clock,
                loop,
                frames,
                timers,
                stage,
                tweens,
                fs,
                http,
                keys,
                random,
                device.app(),
                device.permissions(),
                device.appState(),
                device.restart(),
                device.crashReports(),
                device.packageInfo(),
                mediaPlayer,
                runtimeVideo,
                webView,
                templates,
                options.storageBase} {}

void SimBackend::runFor(double seconds) { runVirtualFor(clock, loop, seconds); }

}  // namespace krw
