/*
 * Gathers the current state of the device and of the player's subsystems into the form fields of a
 * poll. It only reads from the subsystems and keeps nothing between calls, so each call reports
 * the values of that moment.
 */
#include "playlist/PollForm.h"

#include "engine/Engine.h"
#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {

// Numbers go out as decimal text and yes-or-no facts through formFlag. The two automatic time
// settings are optional values: one not yet known is sent like one that is off. For the file
// integrity checker only the number of invalidated entries is sent, not which ones they are.
FormFields pollForm(PlayerApp& app) {
  const auto& shell = app.shell;
  const auto& upkeep = app.upkeep;
  const auto& engine = app.engine;
  const auto& system = upkeep.Global_SystemInfo;
  // The field names are the keys the receiver reads, so renaming one changes the request even
  // though nothing here fails to compile.
  return {
      {"os_espaco_usado", std::to_string(system.espaco.usado)},
      {"os_espaco_livre", std::to_string(system.espaco.livre)},
      {"os_network_nome", system.network.nome},
      {"os_network_mac", system.network.mac},
      {"resolucao_x", std::to_string(upkeep.get_hardwareScreenSize_width())},
      {"resolucao_y", std::to_string(upkeep.get_hardwareScreenSize_height())},
      {"screens_length", "1"},  // the runtime has one screen
      {"stagevideo_disponivel", formFlag(app.players.Global_StageVideoDisponivel)},
      {"pode_usar_reproducao_videos_otimizada", formFlag(app.players.podeUsarReproducaoVideosOtimizada())},
      {"pode_usar_webview", formFlag(app.web.Global_canUse_Webview)},
      {"pode_usar_video_in_webview", formFlag(app.web.Global_canUse_VideoInWebview)},
      {"versao_entretenimentos", app.store.Global_entretenimentos_VersionInstalled},
      {"time_updated", formFlag(upkeep.Global_isTimeUpdated)},
      {"todos_itens_requerem_estar_online", formFlag(engine.Global_todosItensRequeremEstarOnline)},
      {"todos_itens_requerem_time_sync", formFlag(engine.Global_todosItensRequeremTimeSYNC)},
      {"timezoneid", upkeep.Global_getTimezoneId},
      {"isautotimeenabled", formFlag(upkeep.Global_isAutoTimeEnabled.value_or(false))},
      {"isautotimezoneenabled", formFlag(upkeep.Global_isAutoTimeZoneEnabled.value_or(false))},
      {"file_integrity_checker_invalidated", std::to_string(app.store.Global_FileIntegrityChecker_Invalidated.size())},
      {"support_start_on_wakeup", formFlag(shell.Global_supportStartOnWakeUp)},
      {"start_on_wakeup_enabled", formFlag(shell.Global_temPermissoesEspeciaisAccessibility)},
      {"support_autostart", formFlag(shell.Global_autoStartSupported)},
  };
}

}  // namespace krw
