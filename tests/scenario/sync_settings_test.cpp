/*
 * Sends settings inside a paired main playlist and checks where they end up: as text in the stored
 * config.xml and as values in the player's subsystems. One test drives a table of elements through
 * a single pairing and load, then compares the file and the fields row by row, and finally the
 * order in which the file holds them. The other sends unreadable values, leaves some elements out,
 * and reads the fallbacks from the running player. Both need the load to finish before they look
 * at anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <tuple>

#include "SyncRig.h"
#include "engine/Engine.h"
#include "players/Players.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {
namespace {

using test::SyncRig;

// One setting of the main playlist: its element and text, and what its setter made of it.
struct Setting {
  // The element and its text are joined into XML without escaping, so a row must not contain
  // characters such as & or <.
  const char* element;
  const char* text;
  std::function<std::string(PlayerApp&)> applied;  // empty: stored only
  // Compared with the field after traceText has turned it into a string, so a number is written in
  // decimal and a flag as true or false. Rows without a setter leave it out.
  const char* expected = "";
};

// A field read from the subsystem of its class.
template <class Subsystem, class T>
std::function<std::string(PlayerApp&)> field(T Subsystem::*member) {
  // The tuple holds references to the subsystems, and std::get picks one by type, so a class
  // missing from the tie fails to compile. std::invoke accepts data members and member functions
  // alike, which lets pollFrequencyMode stand in the table beside plain fields.
  return [member](PlayerApp& app) {
    auto all = std::tie(app.shell, app.store, app.playlist, app.engine, app.players, app.web, app.upkeep);
    return traceText(std::invoke(member, std::get<Subsystem&>(all)));
  };
}

// Every setting the server sends reaches the stored configuration and its setter.
TEST(SyncSettings, EverySettingReachesTheConfigurationFileAndItsSetter) {
  // Expected values show the conversion, not the text sent: 0x102030 becomes 16 * 65536 + 32 * 256
  // + 48 = 1056816, and "1" for a flag becomes true.
  const Setting settings[] = {
      {"automonitor", "2", field(&Upkeep::Global_autoMonitor_status), "2"},
      {"audio", "0", field(&Players::Global_audioHabilitado_status), "0"},
      {"autostart", "2", field(&Upkeep::Global_autoStartHabilitado_status), "2"},
      {"videoplayerdecoder", "ane", field(&Players::Global_videoPlayerDecoder), "ane"},
      {"screenindex", "1", {}},
      {"screenbound", "0,0,800,600", {}},
      {"contentscalemode", "exactFit", field(&Players::Global_ContentScaleMode), "exactFit"},
      {"onlistupdatebehavior", "continue", field(&Engine::Global_onListUpdateBehavior), "continue"},
      {"videoplayerrecriaronplay", "1", field(&Players::Global_MediaPlayer_recriarOnPlay), "true"},
      {"file_integrity_checker", "0", field(&Store::Global_FileIntegrityChecker), "0"},
      {"bgcolor", "0x102030", field(&Shell::Global_currentBGColor), "1056816"},
      {"bgcoloropacity", "0.5", field(&Shell::Global_currentBGColorOpacity), "0.5"},
      {"textcolor", "16772608", field(&Shell::Global_currentTextColor), "16772608"},
      {"bgimageopacity", "0.25", field(&Shell::bootBackgroundOpacity), "0.25"},
      {"appworkingmode", "2", field(&Shell::Global_appWorkingMode_status), "2"},
      {"screensaver", "600", field(&Engine::ScreenSaverTime), "600"},
      {"lang", "en_US", field(&Web::Global_TVLang), "en_US"},
      {"connect_via_ssl", "2", field(&Shell::Global_connectViaSSL), "2"},
      {"screensaver_interactive_url", "http://ss.example/",
       field(&Engine::Global_appWorkingMode_SCREENSAVER_INTERACTIVE_url), "http://ss.example/"},
      {"transicoes", "0", field(&Players::Global_usarTransicao), "false"},
      {"usarvideoinwebview", "0", field(&Web::Global_usarVideoInWebview), "false"},
      // Kept as the number it reads, so that the next list with the same text changes nothing.
      {"autoreiniciar", "1.5", field(&Upkeep::Global_autoReiniciar_tempo), "1.5"},
      {"autorestart_at_after", "03:00", field(&Upkeep::scheduledRestartSetting), "03:00"},
      {"webviewbg", "0xFF000000", field(&Web::Global_webview_backgroundColor), "4278190080"},
      {"orientacao", "rotated_right", field(&Upkeep::Global_orientation), "rotated_right"},
      {"orientation_engine", "app", field(&Upkeep::Global_orientation_engine), "app"},
      {"usargpu", "0", field(&Players::Global_usarStageVideo), "false"},
      {"usarreproducaootimizada", "1", field(&Players::Global_usarReproducaoOtimizada), "true"},
      {"updatexmlfrequencymode", "fixed", field(&Playlist::pollFrequencyMode), "fixed"},
      {"usarwebview", "1", {}},
      {"lastversion", "2.0.0", {}},
      {"lastversionpath", "http://files.example/player-2.0.0.apk", {}},
      {"runtimeversionx86", "51.0", {}},
      {"runtimeversionx64", "51.1", {}},
      {"androidruntimeversionx86", "50.0", {}},
      {"androidruntimeversionx64", "50.1", {}},
  };
  std::string config;
  for (const auto& s : settings) config += std::string("<") + s.element + ">" + s.text + "</" + s.element + ">";
  // Nested blocks do not fit the flat table, so they are added by hand. Their lastversion of 7
  // shares its name with the top-level 2.0.0, and only the text tells the two apart in the checks
  // below.
  config +=
      "<update><type>full</type><full><androidx86URL>http://files.example/x86.apk</androidx86URL>"
      "<androidx64URL>http://files.example/x64.apk</androidx64URL></full></update>"
      "<entretenimentos><lastversion>7</lastversion><path>http://files.example/e7.zip</path><lastversionb>8</"
      "lastversionb>"
      "<pathb>http://files.example/e8.zip</pathb><required>1</required></entretenimentos>";
  SyncRig rig(test::playlistXml(config, {test::pictureItem("p1")}));
  ASSERT_TRUE(rig.pairAndLoad());
  const std::string stored = *rig.read("config.xml");

  for (const auto& s : settings) {
    SCOPED_TRACE(s.element);
    EXPECT_NE(stored.find(std::string("<") + s.element + ">" + s.text + "</" + s.element + ">"), std::string::npos);
    // Calling an empty std::function throws, so rows that are only stored stop at the file check.
    if (s.applied) {
      EXPECT_EQ(s.applied(*rig.app), s.expected);
    }
  }
  // currentversion is not among the elements added to the list above, yet the stored file must
  // have it.
  for (const char* element :
       {"<androidx86URL>http://files.example/x86.apk</androidx86URL>",
        "<androidx64URL>http://files.example/x64.apk</androidx64URL>", "<currentversion>1.0.0</currentversion>",
        "<lastversion>7</lastversion>", "<pathb>http://files.example/e8.zip</pathb>", "<required>1</required>"})
    EXPECT_NE(stored.find(element), std::string::npos) << element;

  // Elements new to the configuration are appended in the order they are copied.
  std::vector<std::string> order;
  // Matches opening tags without attributes; the slash keeps closing tags out, so an element
  // counts once per occurrence.
  const std::regex tag("<([a-z_A-Z0-9]+)>");
  for (auto it = std::sregex_iterator(stored.begin(), stored.end(), tag); it != std::sregex_iterator(); ++it)
    order.push_back((*it)[1]);
  // Gives the first occurrence, or the list's size when the name is absent. The names on the
  // right-hand side below were already found in the file by the table loop.
  const auto position = [&](const char* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
  // The reply's own order differs: automonitor is sent first and the update block after the whole
  // table, yet the file must have androidx64URL before usargpu, and automonitor after orientacao.
  EXPECT_LT(position("androidx64URL"), position("usargpu"));
  EXPECT_LT(position("usarreproducaootimizada"), position("orientacao"));
  EXPECT_LT(position("orientacao"), position("automonitor"));
  EXPECT_LT(position("appworkingmode"), position("screensaver_interactive_url"));
}

// Missing or unreadable values take the fallbacks of their setters: 0 for numbers, and only the
// exact words switch anything.
TEST(SyncSettings, MissingAndUnreadableValuesTakeTheirFallbacks) {
  // Mixes unreadable values with elements left out, such as automonitor and
  // updatexmlfrequencymode, so both routes to a fallback are covered.
  SyncRig rig(test::playlistXml(
      "<transicoes>no</transicoes><usargpu>yes</usargpu><bgcolor>#FF0000</bgcolor>"
      "<screensaver>3</screensaver><appworkingmode>3</appworkingmode><autoreiniciar>x</autoreiniciar>",
      {test::pictureItem("p1")}));
  ASSERT_TRUE(rig.pairAndLoad());
  auto& app = *rig.app;
  EXPECT_EQ(app.upkeep.Global_autoMonitor_status, 0) << "no automonitor";
  EXPECT_EQ(app.store.Global_FileIntegrityChecker, 0) << "no file_integrity_checker";
  EXPECT_TRUE(app.players.Global_usarTransicao) << "only \"0\" switches the cross-fades off";
  EXPECT_FALSE(app.players.Global_usarStageVideo) << "only \"1\" switches the video plane on";
  EXPECT_EQ(app.shell.Global_currentBGColor, 0u) << "a colour with \"#\" reads 0";
  EXPECT_EQ(app.engine.ScreenSaverTime, 30) << "a screensaver time below 6 s becomes 30";
  EXPECT_EQ(app.playlist.pollFrequencyMode(), "auto");
  EXPECT_EQ(app.engine.Global_onListUpdateBehavior, "continue");
  // NaN compares unequal even to itself, so this needs isnan rather than an equality check. The
  // "x" sent for autoreiniciar ends as NaN, not as 0.
  EXPECT_TRUE(std::isnan(app.upkeep.Global_autoReiniciar_tempo)) << "no periodic restart";
}

}  // namespace
}  // namespace krw
