/*
 * Gathers state already held by the shell, upkeep, players and web parts of the app into one list
 * of name and text pairs. Numbers go through std::to_string and flags through formFlag, so each
 * value ends up as text. The fixed fields come first, then whichever Android facts are known, then
 * three support flags.
 */
#include "playlist/FirstLoadForm.h"

#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {

FormFields firstLoadForm(PlayerApp& app) {
  const auto& shell = app.shell;
  const auto& upkeep = app.upkeep;
  const auto& system = upkeep.Global_SystemInfo;
  // The two automatic-time settings may hold no value; such a setting is sent as false, the same
  // as one that is switched off.
  FormFields form = {
      {"pode_instalar_pacotes", formFlag(shell.Global_PackageManager_canRequestApplicationInstalls)},
      {"origem_instalacao", shell.Global_PackageManager_installerOrigin},
      {"resolucao_x", std::to_string(upkeep.get_hardwareScreenSize_width())},
      {"resolucao_y", std::to_string(upkeep.get_hardwareScreenSize_height())},
      {"screens_length", "1"},  // the runtime has one screen
      {"versao_app", shell.Global_Version},
      {"versao_runtime", shell.Global_App_runtimeVersion},
      {"app_id", shell.Global_AppID},
      {"os", app.platform.app.systemFacts().osDescription},
      {"os_tipo", "android"},
      {"cpu", system.os_arc},
      {"os_user", system.usuario_atual},
      {"os_espaco_usado", std::to_string(system.espaco.usado)},
      {"os_espaco_livre", std::to_string(system.espaco.livre)},
      {"os_network_nome", system.network.nome},
      {"os_network_mac", system.network.mac},
      {"watchdog_instalado", "0"},
      {"stagevideo_disponivel", formFlag(app.players.Global_StageVideoDisponivel)},
      {"pode_usar_webview", formFlag(app.web.Global_canUse_Webview)},
      {"pode_usar_video_in_webview", formFlag(app.web.Global_canUse_VideoInWebview)},
      {"app_corporativo", formFlag(shell.IS_CORPORATIVO)},
      {"nodependencies", formFlag(shell.Global_nodependencies)},
      {"support_restart", formFlag(shell.Global_supportRestart)},
      {"support_display_over_other_apps", formFlag(shell.Global_checkPermissionAutoStart)},
      {"support_alarm_manager", formFlag(upkeep.Global_AlarmSuportado)},
      {"timezoneid", upkeep.Global_getTimezoneId},
      {"isautotimeenabled", formFlag(upkeep.Global_isAutoTimeEnabled.value_or(false))},
      {"isautotimezoneenabled", formFlag(upkeep.Global_isAutoTimeZoneEnabled.value_or(false))},
  };
  // Without device information none of the four fields below is sent.
  if (const auto& device = shell.Global_AndroidInfo) {
    // The table points at the strings inside device instead of copying them, so it is good only
    // while Global_AndroidInfo stays unchanged, as it does within this block.
    const std::pair<const char*, const std::string*> facts[] = {{"android_version", &device->osVersion},
                                                                {"android_model", &device->model},
                                                                {"android_brand", &device->manufacturer},
                                                                {"device_product", &device->product}};
    for (const auto& [name, value] : facts) {
      // An empty fact is left out, whereas the fixed fields above are sent even when empty: with a
      // model but no manufacturer, android_model is added and android_brand is not.
      if (!value->empty()) form.emplace_back(name, *value);
    }
  }
  form.emplace_back("support_start_on_wakeup", formFlag(shell.Global_supportStartOnWakeUp));
  form.emplace_back("start_on_wakeup_enabled", formFlag(shell.Global_temPermissoesEspeciaisAccessibility));
  form.emplace_back("support_autostart", formFlag(shell.Global_autoStartSupported));
  return form;
}

}  // namespace krw
