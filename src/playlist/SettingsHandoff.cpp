/*
 * Carries the settings of a main playlist into the stored configuration and into the running
 * subsystems. For a fresh reply, handOverSettings writes the values to the store, applies them
 * from there and saves once at the end; for a cached list, applyCachedSettings applies the list's
 * own values and stores nothing. Both meet in applySettings, which turns each text into the type
 * its subsystem takes. The caller's HandoffPlace decides which optional parts are copied.
 */
#include <cmath>

#include "engine/Engine.h"
#include "players/Players.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistNumbers.h"
#include "shell/BootScreenSettings.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {

namespace {

// The settings copied after the version fields, in the order they are copied.
constexpr const char* kLeadingSettings[] = {"usargpu", "usarreproducaootimizada"};
// Each name is both the setting read from the reply and the element written to the store. Listing
// a name only stores it: a new setting also needs a line in applySettings to take effect.
constexpr const char* kRemainingSettings[] = {"orientacao",
                                              "orientation_engine",
                                              "autoreiniciar",
                                              "autorestart_at_after",
                                              "webviewbg",
                                              "transicoes",
                                              "usarvideoinwebview",
                                              "automonitor",
                                              "audio",
                                              "autostart",
                                              "updatexmlfrequencymode",
                                              "videoplayerdecoder",
                                              "screenindex",
                                              "screenbound",
                                              "contentscalemode",
                                              "onlistupdatebehavior",
                                              "videoplayerrecriaronplay",
                                              "file_integrity_checker",
                                              "bgcolor",
                                              "bgcoloropacity",
                                              "textcolor",
                                              "bgimageopacity",
                                              "lang",
                                              "connect_via_ssl",
                                              "appworkingmode",
                                              "screensaver",
                                              "screensaver_interactive_url"};
constexpr const char* kRuntimeVersions[] = {"runtimeversionx86", "runtimeversionx64", "androidruntimeversionx86",
                                            "androidruntimeversionx64"};

std::string valueOf(const pugi::xml_node& values, const char* name) { return elementText(values, name); }

// The element of the stored configuration, appended when it does not exist yet.
pugi::xml_node storedElement(PlayerConfig& config, const char* name) {
  // An empty document first gets its root "data". The returned node is a pugixml handle into
  // Global_Config, so writing through it changes the configuration itself.
  auto root = config.Global_Config.document_element();
  if (!root) root = config.Global_Config.append_child("data");
  const auto child = root.child(name);
  return child ? child : root.append_child(name);
}

}  // namespace

void Playlist::copyEntertainmentPackage(const MainPlaylist& list) {
  auto package = storedElement(app_.store.config, "entretenimentos");
  // The table below points at the strings inside e, so e has to stay alive until the loop ends.
  const auto e = list.entretenimentos();
  const std::pair<const char*, const std::string*> fields[] = {{"lastversion", &e.lastversion},
                                                               {"lastversionb", &e.lastversionb},
                                                               {"path", &e.path},
                                                               {"pathb", &e.pathb},
                                                               {"required", &e.required},
                                                               {"md5", &e.md5},
                                                               {"md5b", &e.md5b}};
  for (const auto& [name, value] : fields) {
    // An existing child is reused, so repeated hand-overs overwrite the value instead of appending
    // a second element of the same name.
    auto child = package.child(name);
    if (!child) child = package.append_child(name);
    child.text().set(value->c_str());
  }
}

// The order matters: the store is filled first because applySettings reads its values from there,
// and saving comes last so that one write covers the settings, the package and the codes.
void Playlist::handOverSettings(const MainPlaylist& reply, const HandoffPlace& place) {
  auto& config = app_.store.config;
  const auto copy = [&](const char* name) { config.setValue(name, reply.configText(name)); };
  config.setValue("ativacao", reply.ativacao());
  copy("lastversion");
  copy("lastversionpath");
  // The running player's own version, not a value from the reply.
  config.setValue("currentversion", app_.shell.Global_Version);
  for (const char* name : kRuntimeVersions) copy(name);
  const auto update = reply.update();
  config.setValue("androidx86URL", update.androidx86URL);
  config.setValue("androidx64URL", update.androidx64URL);
  for (const char* name : kLeadingSettings) copy(name);
  // Copied between the two lists, and only where the place asks for it; otherwise the stored value
  // stays as it was.
  if (place.usarwebview) copy("usarwebview");
  for (const char* name : kRemainingSettings) copy(name);

  // Values come from the store just filled, but the second argument is the reply's own
  // configuration, because applySettings must tell whether this list really names a text colour.
  applySettings(config.Global_Config.document_element(), reply.config());
  if (place.entretenimentos) copyEntertainmentPackage(reply);

  // The code is written only when it differs from the stored one; the short code is written
  // whenever the place asks for it.
  if (place.codigo && reply.codigo() != config.value("codigo")) config.setValue("codigo", reply.codigo());
  if (place.codigo_curto) config.setValue("codigo_curto", reply.codigo_curto());
  config.salvarConfig();
}

// The cached list serves both as the source of the values and as the list checked for named
// settings.
void Playlist::applyCachedSettings(const MainPlaylist& list) { applySettings(list.config(), list.config()); }

// One applier per setting, in this order: the screensaver time reads the working mode set just
// before it. Each applier acts only on a change.
void Playlist::applySettings(const pugi::xml_node& v, const pugi::xml_node& listConfig) {
  auto& shell = app_.shell;
  auto& upkeep = app_.upkeep;
  auto& players = app_.players;
  auto& web = app_.web;
  const auto text = [&v](const char* name) { return valueOf(v, name); };

  // asInteger gives 0 for empty or malformed text, so such a value reaches these updaters as 0.
  upkeep.updateAutoMonitorStatus(asInteger(text("automonitor")));
  upkeep.updateAudioStatus(asInteger(text("audio")));
  upkeep.updateAutoStartStatus(asInteger(text("autostart")));
  // Only the exact text "ane" selects the native decoder; anything else, empty text included,
  // selects the runtime one.
  upkeep.updateVideoPlayerDecoder(text("videoplayerdecoder") == "ane" ? Global_videoPlayerDecoder_NATIVE
                                                                      : Global_videoPlayerDecoder_RUNTIME);
  upkeep.updateScreenIndex(asInteger(text("screenindex")), text("screenbound"));
  upkeep.updateContentScaleMode(text("contentscalemode"));
  upkeep.updateOnListUpdateBehavior(text("onlistupdatebehavior"));
  upkeep.updateVideoRecriarOnPlay(text("videoplayerrecriaronplay"));
  upkeep.updateFileIntegrityChecker(asInteger(text("file_integrity_checker")));
  // An opacity that is no number is read the way the next start reads it from the stored
  // configuration, so the painter never gets not-a-number.
  shell.updateBGColor(asUnsigned(text("bgcolor")), opacitySetting(text("bgcoloropacity")));
  // A list that names no text colour keeps the one in force: read as 0 it would draw the boot
  // and pairing texts black on the black background.
  if (listConfig.child("textcolor")) shell.updateTextColor(asUnsigned(text("textcolor")));
  shell.updateBGInicialOpacity(opacitySetting(text("bgimageopacity")));
  upkeep.updateAppWorkingMode(asInteger(text("appworkingmode")));
  upkeep.updateScreensaverSetter(asInteger(text("screensaver")));

  // From here several settings are assigned straight to fields instead of passing through an
  // updater.
  web.Global_TVLang = text("lang");
  shell.Global_connectViaSSL = asInteger(text("connect_via_ssl"));
  // Both fields get the same value here, so a change to the first assignment has to keep the guard
  // in step.
  shell.Global_connectViaSSL_guard = shell.Global_connectViaSSL;
  app_.engine.Global_appWorkingMode_SCREENSAVER_INTERACTIVE_url = text("screensaver_interactive_url");
  // Video in the web view and transitions are on unless the text is exactly "0", so an empty text
  // leaves them on.
  web.Global_usarVideoInWebview = text("usarvideoinwebview") != "0";
  players.Global_usarTransicao = text("transicoes") != "0";

  // Not-a-number never equals the stored period, so such a text reaches the applier every time.
  const double period = asNumber(text("autoreiniciar"));
  // With a stored period of 10, the text "10" leaves the running timer alone, while "15" has it
  // created again.
  if (!(period == upkeep.Global_autoReiniciar_tempo)) upkeep._recriar_timer_AutoReiniciar(period);
  upkeep.updateAutoRestart_At_After(text("autorestart_at_after"));

  // Takes the list's configuration rather than v, so after a fresh reply the paths come from the
  // reply and not from the store.
  shell.hostGroups.applyConfigPaths(listConfig);
  web._re_set_webview_backgroundColor(asUnsigned(text("webviewbg")));

  const std::string orientation = text("orientacao");
  const std::string engine = text("orientation_engine");
  // A change in either text passes both on, since the orientation and its engine are applied
  // together.
  if (orientation != upkeep.Global_orientation || engine != upkeep.Global_orientation_engine)
    upkeep.changeOrientation(orientation, engine);

  // The opposite default to the transitions above: only the exact text "1" switches these on, and
  // empty text means off.
  players.Global_usarStageVideo = text("usargpu") == "1";
  players.Global_usarReproducaoOtimizada = text("usarreproducaootimizada") == "1";
  // Any text but "fixed" counts as "auto". get_default_updateXMLFrequencyTime reads this mode and
  // answers 60 for "fixed" and 120 for "auto"; a poll already armed is not touched here.
  Global_updateXMLFrequencyMode = text("updatexmlfrequencymode") == "fixed" ? "fixed" : "auto";
}

}  // namespace krw
