#include "framework/os/Update.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/PlayLogLine.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr const char* kCheckingUpdate = "verificando-atualizacao";
constexpr int kStatusRefreshMs = 1000;

// The status line during an update: the step, "...", and the percentage below when known.
std::string updateStatusLine(const std::string& step, const std::string& percent) {
  return percent.empty() ? step + "..." : step + "...\n\n" + percent;
}
}  // namespace

// The remote command has set "verificando-atualizacao" before calling; every way out, the early
// ones included, puts the saved word back unless something else has changed it meanwhile. The
// Android edition never replaces itself; the desktop edition installs a newer version that the
// configuration names and restarts into it.
void Playlist::_update(bool chamadoComTimelineEmAndamento) {
  const bool mayDecide = !app_.shell.closing() && !app_.shell.isDebug;
  if (mayDecide && !app_.shell.Global_isAndroid && desktopUpdateWanted()) {
    startDesktopUpdate(chamadoComTimelineEmAndamento);
    return;
  }
  if (!chamadoComTimelineEmAndamento) {
    if (mayDecide) init();
    return;
  }
  restoreStatusAfterUpdateCheck();
}

// Versions compare as numbers, so "1.10" is newer than "1.9".
bool Playlist::desktopUpdateWanted() const {
  const std::string lastversion = app_.store.config.value("lastversion");
  if (updateUnderWay_) {
    app_.shell.myTrace(kTraceInfo, "_update: an update is under way already");
    return false;
  }
  return isNewerVersion(lastversion, app_.shell.Global_Version);
}

void Playlist::restoreStatusAfterUpdateCheck() { app_.upkeep.restoreStatusFrom(kCheckingUpdate); }

void Playlist::startDesktopUpdate(bool chamadoComTimelineEmAndamento) {
  auto& shell = app_.shell;
  shell.mostrarTextoGlobal(shell.messages().get_Locale_String("BAIXANDO_ATUALIZACAO") + "...", true);
  if (chamadoComTimelineEmAndamento) {
    app_.upkeep.setStatus("atualizando");
    app_.upkeep.SetMsgPutPlayerOnlineLog(fromObject_toJSON_B64({{"MSG", "#updatingapp"}, {"TL", "0"}}));
  }
  updateUnderWay_ = true;
  Global_Update = std::make_unique<Update>(app_);
  Global_Update->updateURL = shell.hostUrl("xml") + app_.store.config.getCodigoParaURL();
  killAndClear(Global_interval_updateStatusUpdated);
  Global_interval_updateStatusUpdated = app_.platform.timers.intervalMs(kStatusRefreshMs, [this] {
    const UpdateStatusMessage& status = Global_Update->statusMSG;
    if (status.locale_string.empty()) return;
    auto& shell = app_.shell;
    shell.mostrarTextoGlobal(
        updateStatusLine(shell.messages().get_Locale_String(status.locale_string), status.percent));
  });
  Global_Update->addEventListener(UpdateEvent::Updated,
                                  [this, chamadoComTimelineEmAndamento] { _updated(chamadoComTimelineEmAndamento); });
  Global_Update->addEventListener(UpdateEvent::UpdateError, [this, chamadoComTimelineEmAndamento] {
    _updated_error(chamadoComTimelineEmAndamento);
  });
  Global_Update->initialize();
}

void Playlist::_updated(bool chamadoComTimelineEmAndamento) { updateFinished(chamadoComTimelineEmAndamento); }
void Playlist::_updated_error(bool chamadoComTimelineEmAndamento) { updateFinished(chamadoComTimelineEmAndamento); }

// A failed update never stops the player: at start-up the start goes on, during playback the
// saved status word comes back and playback goes on; init is not run again mid-playback. The
// updater stays alive until the next update replaces it: this runs inside its own call.
void Playlist::updateFinished(bool chamadoComTimelineEmAndamento) {
  updateUnderWay_ = false;
  Global_Update->removeEventListener(UpdateEvent::Updated);
  Global_Update->removeEventListener(UpdateEvent::UpdateError);
  if (!chamadoComTimelineEmAndamento) {
    init();  // stops the status refresh too
    return;
  }
  killAndClear(Global_interval_updateStatusUpdated);
  app_.upkeep.restoreStatusFrom("atualizando");
}

}  // namespace krw
