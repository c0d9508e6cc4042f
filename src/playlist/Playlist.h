#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <pugixml.hpp>

#include "platform/loop/Timers.h"

namespace krw {

class PlayerApp;

// The resources one sub-item needs, and those of them already in the cache.
struct SubItemResources {
  std::set<std::string> total;
  std::set<std::string> carregados;
};

// Play and refresh state of one sub-playlist; the playlist synchronisation fills it in.
struct SubPlaylistState {
  bool refazer_cache = false;  // the next parse hands the items to the media cache again, same hash or not
  std::string access_time;  // ms since the epoch as text: one hour after the last use
  std::map<std::string, SubItemResources> itens_resources;  // by sub-item hash
};
// The refresh record of one sub-playlist.
struct SubPlaylistRefresh {};

// The pairing texts of the pairing screen.
struct PairingTexts {
  bool loaded = false;
  bool visible = false;
};

// Subsystem 3, playlist synchronisation and pairing: the main playlist, the sub-playlists and
// their state, and the pairing state.
class Playlist {
 public:
  explicit Playlist(PlayerApp& app) : app_(app) {}
  Playlist(const Playlist&) = delete;
  Playlist& operator=(const Playlist&) = delete;

  // ---- the main playlist in use
  pugi::xml_document Global_XMLPrincipal;

  // ---- main playlist load
  bool Global_XMLPrincipalCarregado = false;
  bool Global_XMLPrincipal_CarregamentoEmAndamento = false;
  bool Global_XMLPrincipal_EmProgressoDeCarregamento = true;
  int Global_XMLPrincipal_TentativasDeCarregamento = 0;
  int Global_XMLPrincipal_TentativasDeCarregamento_Sum = 0;
  int Global_quantidade_vezes_carregarXMLPrincipalInterval = 0;
  int Global_currentInterval_carregarXMLPrincipalInterval = 0;
  int64_t Global_ultima_vez_chamado_carregarXMLPrincipalInterval = 0;  // ms since the epoch
  std::string Global_XMLPrincipal_Hash;
  std::string Global_XMLPrincipal_UIDList;
  std::string Global_updateXMLFrequencyMode = "auto";
  bool Global_temPermissaoParaAtualizarApp = false;

  // ---- sub-playlists, keyed by their hash
  std::map<std::string, bool> SubXMLCarregados;
  std::map<std::string, std::shared_ptr<pugi::xml_document>> Global_SubXMLToPlay;
  std::map<std::string, SubPlaylistState> Global_SubXMLConfigs;
  std::map<std::string, bool> Global_numSubXMLsCarregados;
  std::map<std::string, SubPlaylistRefresh> Global_SubXMLTTL;
  std::map<std::string, std::string> Global_SubXMLCacheHash;
  std::map<std::string, int> Global_numItemsInSubXML;

  // ---- pairing
  PairingTexts Global_TextoAtivacao;
  bool _requestCodigoCurtaParaEssaTV_Called = false;
  int _requestCodigoCurtaParaEssaTV_Status = 1;
  bool Global_aguardandoCodigo_ser_Gerado = false;
  std::string Global_Codigo_Gerado;

  // ---- timer handles
  Delay Global_interval_updateStatusUpdated;

  // Asks for (mode other than 0) or withdraws (0) a full re-parse of one sub-playlist at its next
  // load; an empty key or one without state does nothing.
  void _set_refazer_cache_subxml(const std::string& key = "", int mode = 0);

  void _clean_subxml(const std::string& key);
  void reajustarPosicaoTextoAtivacao();

  // ---- the playlist start-up, as the start-up flow hands over to it
  void checkUpdateOrInit();
  void updateOrInit();
  void init();
  void carregarXMLPrincipal();
  void clear_Global_FalhasLoaders_Interval_delayedCall();

  // ---- the pairing texts on the boot screen
  void carregarTextoAtivacao();
  void descarregarTextoAtivacao();

 private:
  PlayerApp& app_;
};

}  // namespace krw
