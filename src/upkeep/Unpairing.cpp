#include "engine/Engine.h"
#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/LocalStoreLayout.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr const char* kCacheRoot = "cache";
constexpr double kUnpairDelaySeconds = 5;
constexpr double kRestartAfterDeletionSeconds = 2;
}  // namespace

// Once per run: the closing flag stops every write and request, and 5 s later the player forgets
// its pairing and everything it downloaded.
void Upkeep::start_desvincularTV() {
  if (Global_started_desvincularTV) return;
  Global_started_desvincularTV = true;
  auto& shell = app_.shell;
  shell.set_AppVaiReiniciar(true);
  if (!app_.engine.Global_TimelineIniciada)
    shell.mostrarTextoGlobal(shell.messages().get_Locale_String("DESATIVANDO_TV") + "...");
  app_.platform.timers.delayedCall(kUnpairDelaySeconds, [this] { desvincularTV(); });
}

void Upkeep::desvincularTV() {
  app_.shell.myTrace(kTraceInfo, "desvincularTV");
  releaseSlotsAroundNewest();
  disposeANEs();
  app_.store.files._apagarRecursivo(kCacheRoot, false);
  app_.players.pictures.forgetAll();
  _apagarConfig(false);
  app_.platform.timers.delayedCall(kRestartAfterDeletionSeconds, [this] { restartApp(true); });
}

void Upkeep::apagarCache() {
  app_.shell.myTrace(kTraceInfo, "apagarCache");
  releaseSlotsAroundNewest();
  disposeANEs();
  app_.store.files._apagarRecursivo(kCacheRoot, false);
  app_.players.pictures.forgetAll();
  app_.platform.timers.delayedCall(kRestartAfterDeletionSeconds, [this] { restartApp(true); });
}

// Deletes while the closing flag is set: these run on the way out.
void Upkeep::_apagarConfig(bool async) {
  auto& files = app_.store.files;
  const std::string backup = layout::kBackupFolder;
  for (const std::string& name : {std::string(layout::kConfig), std::string(layout::kMainPlaylistCache),
                                  backup + layout::kConfig, backup + layout::kMainPlaylistCache}) {
    if (!files.existeArquivo(name)) continue;
    if (async) {
      app_.platform.timers.delayedCall(0, [&files, name] { files.removeNow(name); });
    } else {
      files.removeNow(name);
    }
  }
}

}  // namespace krw
