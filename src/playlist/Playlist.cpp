#include "playlist/Playlist.h"

#include "shell/PlayerApp.h"

namespace krw {

namespace {
// The main playlist must be answered within 5 s of silence; a reply larger than any real list
// is stopped on the way.
constexpr ControlRequest::Limits kMainPlaylistLimits{5, 16 * 1024 * 1024};
constexpr ControlRequest::Limits kPairingCodeLimits{0, 64 * 1024};
// The poll waits out a slow server: no idle limit and a long deadline, so a slow list still
// arrives, and the next ticks wait for it.
constexpr ControlRequest::Limits kPollLimits{0, kMainPlaylistLimits.maxBodyBytes, 600};
}  // namespace

Playlist::Playlist(PlayerApp& app)
    : app_(app),
      mainPlaylistRequest_(app.platform.http, app.platform.timers, kMainPlaylistLimits),
      codeRequest_(app.platform.http, app.platform.timers, kPairingCodeLimits),
      pollRequest_(app.platform.http, app.platform.timers, kPollLimits) {}

}  // namespace krw
