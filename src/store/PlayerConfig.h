#pragma once
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "store/CachedPlaylists.h"
#include "store/FileHelpers.h"
#include "store/StoreContext.h"

namespace krw {

// The settings and version facts the playlist code copies into the record from the element of
// the same name in the `config` element of each accepted main playlist ("entretenimentos" with
// its five children).
// clang-format off
inline constexpr const char* kPlaylistSettingElements[] = {
    "lastversion", "lastversionpath", "runtimeversionx86", "runtimeversionx64", "androidruntimeversionx86",
    "androidruntimeversionx64", "automonitor", "audio", "autostart", "appworkingmode", "screensaver",
    "screensaver_interactive_url", "orientacao", "orientation_engine", "contentscalemode", "screenindex",
    "screenbound", "bgcolor", "bgcoloropacity", "textcolor", "bgimageopacity", "transicoes", "usarvideoinwebview",
    "usargpu", "usarreproducaootimizada", "videoplayerdecoder", "videoplayerrecriaronplay", "webviewbg",
    "onlistupdatebehavior", "updatexmlfrequencymode", "file_integrity_checker", "connect_via_ssl", "lang",
    "autoreiniciar", "autorestart_at_after", "usarwebview", "entretenimentos"};
// clang-format on

// The configuration record "config.xml" (`PlayerConfig`): pairing values, the device key at
// creation, version facts and the settings copied from each accepted main playlist, all as
// element texts below the root `data`. Loaded (created or repaired) once per run, saved when
// the playlist code asks, with a backup copy that the loader falls back to.
class PlayerConfig {
 public:
  PlayerConfig(StoreContext& ctx, StoreFiles& files, CachedPlaylists& cachedPlaylists)
      : ctx_(ctx), files_(files), cachedPlaylists_(cachedPlaylists) {}

  pugi::xml_document Global_Config;
  bool Global_Config_Carregado = false;
  std::string Global_StatusAtivacaoTV = "0";

  std::optional<pugi::xml_document> carregarConfig();
  // Saves two display frames later; each call its own save.
  void salvarConfig();
  bool _salvarConfig();
  std::string getCodigoParaURL() const { return ctx_.deviceKey(); }
  // Puts the loaded record, or a minimal one holding the device key, in place.
  void _init_gerarConfig();
  std::string Status_Ativacao_TV(bool store = true);

  // The text of a child element of the record; "" when it is missing.
  std::string value(const char* element) const;
  // Sets the text of a child element, creating it when missing.
  void setValue(const char* element, const std::string& text);

 private:
  std::optional<pugi::xml_document> createFile();
  std::optional<pugi::xml_document> fallBack();
  std::optional<pugi::xml_document> rebuildFromCachedPlaylist();

  StoreContext& ctx_;
  StoreFiles& files_;
  CachedPlaylists& cachedPlaylists_;
};

}  // namespace krw
