#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "framework/os/Update.h"
#include "platform/loop/Timers.h"
#include "playlist/ControlRequest.h"
#include "playlist/MainPlaylist.h"
#include "playlist/SettingsHandoff.h"

namespace krw {

class PlayerApp;

// The resources one sub-item needs, and those of them already in the cache.
struct SubItemResources {
  std::set<std::string> total;
  std::set<std::string> carregados;
};

// The refresh budget every walk that names a sub-playlist gives it: so many accepted replies
// more, and the one after them stops its refresh timer.
inline constexpr int kSubPlaylistRefreshBudget = 10;

// Play and refresh state of one sub-playlist; the playlist synchronisation creates it, the
// walker advances it.
struct SubPlaylistState {
  std::string numitems;  // block size as text; the walker writes it at every visit
  int itemsrodados = 0;  // sub-items counted in the current block
  std::string hash_ultimo_subitem_exibido;
  std::optional<int> rand_index;  // the list-order cursor; none until the first visit
  std::string initrand;
  std::string alwaysresetindex;
  std::string access_time;                                  // ms since the epoch as text: one hour after the last use
  std::map<std::string, SubItemResources> itens_resources;  // by sub-item hash
  std::string loader;                                       // the movie template's address; "" when the item names none
  bool loadercarregado = false;
  bool refazer_cache = false;             // the next parse hands the items to the media cache again, same hash or not
  std::optional<std::string> loaderpath;  // the template's online address, then its cached file
  std::optional<std::string> onlineloaderpath;  // the template address last taken from the main item
  std::optional<int> delayedcall_called_times;  // refresh budget: one less per accepted reply
  bool forgotten = false;                       // emptied by the expiry: counts as no state at all
};

// What a sub-playlist's refresh timer passes to every load it makes.
struct SubPlaylistLoadOptions {
  std::string path_subxml;
  std::string cachename;
  bool primeiroCarregamento = false;
  bool onlyCache = false;

  bool operator==(const SubPlaylistLoadOptions&) const = default;
};

// The refresh record of one sub-playlist.
struct SubPlaylistRefresh {
  double ttl = 0;                                 // the period in minutes last worked out
  Delay delayedcall;                              // the running refresh timer, a repeating call
  std::optional<SubPlaylistLoadOptions> options;  // set while the timer runs
};

// The pairing texts of the pairing screen.
struct PairingTexts {
  bool loaded = false;
  bool visible = false;
};

// Subsystem 3, playlist synchronisation and pairing: the main playlist, the sub-playlists and
// their state, and the pairing state.
class Playlist {
 public:
  explicit Playlist(PlayerApp& app);
  Playlist(const Playlist&) = delete;
  Playlist& operator=(const Playlist&) = delete;

  // ---- the main playlist in use
  pugi::xml_document Global_XMLPrincipal;
  int mainItemCount() const { return Global_numItemsInXMLPrincipal; }

  // ---- main playlist load
  bool Global_XMLPrincipalCarregado = false;
  bool Global_XMLPrincipal_EmProgressoDeCarregamento = true;
  int mainLoadAttempts() const { return Global_XMLPrincipal_TentativasDeCarregamento; }
  int Global_XMLPrincipal_TentativasDeCarregamento_Sum = 0;
  int pollsRun() const { return Global_quantidade_vezes_carregarXMLPrincipalInterval; }
  int pollPeriod() const { return Global_currentInterval_carregarXMLPrincipalInterval; }
  int64_t Global_ultima_vez_chamado_carregarXMLPrincipalInterval = 0;  // ms since the epoch
  std::string Global_XMLPrincipal_Hash;
  std::string Global_XMLPrincipal_UIDList;
  const std::string& pollFrequencyMode() const { return Global_updateXMLFrequencyMode; }

  // ---- sub-playlists, keyed by their hash
  std::map<std::string, std::shared_ptr<pugi::xml_document>> Global_SubXMLToPlay;
  std::map<std::string, SubPlaylistState> Global_SubXMLConfigs;
  std::map<std::string, bool> Global_numSubXMLsCarregados;
  // A forgotten sub-playlist keeps its key with an empty entry in the next two tables.
  std::map<std::string, std::optional<SubPlaylistRefresh>> Global_SubXMLTTL;
  // The hash of the document parsed last: set once parsed, "" for a document without one.
  std::map<std::string, std::optional<std::string>> Global_SubXMLCacheHash;
  std::map<std::string, int> Global_numItemsInSubXML;

  // ---- pairing
  PairingTexts Global_TextoAtivacao;
  bool pairingCodeRequested() const { return _requestCodigoCurtaParaEssaTV_Called; }
  int _requestCodigoCurtaParaEssaTV_Status = 1;

  // ---- timer handles
  Delay Global_interval_carregarXMLPrincipalInterval;  // the main-playlist poll, a repeating call

  // Asks for (mode other than 0) or withdraws (0) a full re-parse of one sub-playlist at its next
  // load; an empty key or one without state does nothing.
  void _set_refazer_cache_subxml(const std::string& key = "", int mode = 0);

  // Forgets a sub-playlist: its timer stops and its entries are emptied; the keys and the cached
  // copy stay, and the next walk that names it starts afresh.
  void _clean_subxml(const std::string& key);

  // ---- the periodic poll of the main playlist
  // Arms the poll (a negative period: the default one) unless it runs with that period already.
  void setIntervalcarregarXMLPrincipalInterval(int period = -1);
  void clearIntervalcarregarXMLPrincipalInterval();
  // The running main-playlist poll comes now; its period goes on from here.
  void pollMainPlaylistNow();
  int get_default_updateXMLFrequencyTime() const { return Global_updateXMLFrequencyMode == "auto" ? 120 : 60; }
  void carregarXMLPrincipalInterval();

  // ---- the caching walk over the main playlist in use
  void fazerCacheXML();

  // ---- sub-playlists: load, refresh timers and parse
  // The live state of a sub-playlist; none when it is missing or was forgotten.
  SubPlaylistState* subPlaylistState(const std::string& key);
  void carregarSubXML(const std::string& path_subxml, const std::string& cachename, const std::string& name,
                      bool primeiroCarregamento, bool onlyCache = false);
  void _failToCaptureSubXML(const std::string& name, const std::string& path_subxml, const std::string& cachename,
                            bool primeiroCarregamento, bool onlyCache = false);
  void _recriar_delayedcall_subxml(const std::string& name, double minutes, const std::string& path_subxml,
                                   const std::string& cachename, bool primeiroCarregamento, bool onlyCache = false);
  void _criar_delayedcall_subxml(const std::string& name, double minutes, const std::string& path_subxml,
                                 const std::string& cachename, bool primeiroCarregamento, bool onlyCache = false);
  void _kill_delayedcall_subxml(const std::string& name);
  void parserSubXML(const std::string& name, const std::string& cachename, bool save);
  void _parserSubXML(const std::string& name);

  // ---- the playlist start-up, as the start-up flow hands over to it
  void checkUpdateOrInit();
  void updateOrInit();
  void init();
  void clear_Global_FalhasLoaders_Interval_delayedCall();

  // ---- the first load of the main playlist and its loading percentage
  void carregarXMLPrincipal();
  void Global_XMLPrincipal_EmProgressoDeCarregamento_aumentarProgressoDeCarregamentoProgressivamente(int step,
                                                                                                     int cap = 0,
                                                                                                     int interval = 5);

  // ---- the update decision: the Android edition never installs anything, the desktop edition
  // installs a newer version through the updater
  std::unique_ptr<Update> Global_Update;  // the updater of the last update started
  void _update(bool chamadoComTimelineEmAndamento = false);
  void _updated(bool chamadoComTimelineEmAndamento);
  void _updated_error(bool chamadoComTimelineEmAndamento);

  // ---- the pairing code and the pairing screen
  void _requestCodigoCurtaParaEssaTV();
  std::string pegarCodigoTV() const { return Global_Codigo_Gerado; }
  void mostrarTextoAguardandoCodigoSerGerado();
  void carregarTextoAtivacao();
  void reajustarPosicaoTextoAtivacao();
  void mostrarTextoAtivacao();
  void ocultarTextoAtivacao();
  void descarregarTextoAtivacao();

 private:
  // The variants of taking the cached copy: after a failed request, or after invalid replies.
  enum class CachedCopyCause { Failure, InvalidReplies };

  // ---- first load
  void sendFirstLoadRequest();
  void firstLoadFailed(const ControlReply& reply);
  void firstLoadWithoutReply();
  bool unpairingRefused(const ControlReply& reply);
  void firstLoadReplied(ControlReply reply);
  void firstLoadPaired();
  void firstLoadPairedWithoutItems(const MainPlaylist& list);
  void firstLoadAgainIn(double seconds);
  void takeCachedCopy(CachedCopyCause cause);
  void cachedCopyWithoutItems(const MainPlaylist& list, CachedCopyCause cause);
  void cachedCopyWithItems(const MainPlaylist& list, CachedCopyCause cause);
  void checkEntertainmentPackage(const EntertainmentPackageRef& package);
  void waitForEntertainmentPackage(Task continuation);
  void startCachingWalk();
  void emptyListMessage(const MainPlaylist& list, bool withDots);

  // ---- pairing states of the first load
  void firstLoadUnpaired();
  void firstLoadCheckActivation();
  void unpairedRequestFailed();

  // ---- settings hand-off
  void copyEntertainmentPackage(const MainPlaylist& list);
  void handOverSettings(const MainPlaylist& reply, const HandoffPlace& place);
  void applyCachedSettings(const MainPlaylist& list);
  void applySettings(const pugi::xml_node& values, const pugi::xml_node& listConfig);

  // ---- update decision
  bool desktopUpdateWanted() const;
  void startDesktopUpdate(bool chamadoComTimelineEmAndamento);
  void updateFinished(bool chamadoComTimelineEmAndamento);
  void restoreStatusAfterUpdateCheck();

  // ---- pairing code
  void codeReplied(ControlReply reply);
  void placePairingTexts();

  // ---- poll
  void pollReplied(ControlReply reply);
  void takeOnPolledList(pugi::xml_document list);

  // ---- caching walk
  bool noteWalkedHash(const std::string& hash, const std::string& uidlist, bool first);
  void walkSubPlaylistItem(const MainPlaylistItem& item, int position, bool first, bool listChanged,
                           std::set<std::string>& requested);

  // ---- sub-playlists
  void subPlaylistReplied(const std::string& name, const SubPlaylistLoadOptions& load, ControlReply reply);
  void rearmAfterReply(const std::string& name, const SubPlaylistLoadOptions& load, const pugi::xml_node& root);
  void keepAskingForSubPlaylist(const std::string& name, const SubPlaylistLoadOptions& load);
  void releaseSubPlaylistRequest(const ControlRequest& request);
  void handOverSubItems(const std::string& name, bool onlyMissing);

  // Only the subsystem's own code reads and writes these.
  bool Global_XMLPrincipal_CarregamentoEmAndamento = false;
  std::string Global_Codigo_Gerado;
  Delay Global_interval_updateStatusUpdated;
  int Global_numItemsInXMLPrincipal = 0;
  int Global_XMLPrincipal_TentativasDeCarregamento = 0;
  int Global_quantidade_vezes_carregarXMLPrincipalInterval = 0;
  int Global_currentInterval_carregarXMLPrincipalInterval = 0;
  std::string Global_updateXMLFrequencyMode = "auto";
  bool _requestCodigoCurtaParaEssaTV_Called = false;

  PlayerApp& app_;
  bool commandPollArmed_ = false;
  bool updateUnderWay_ = false;  // from the start of a desktop update until its updater reports  // the first init of
                                 // the run armed the first command poll
  ControlRequest mainPlaylistRequest_;
  ControlRequest codeRequest_;
  ControlRequest pollRequest_;
  Delay packageWait_;                                // the first load waiting for the end of the package check
  std::string walkedHash_;                           // the main playlist's hash as the caching walk last went over it
  std::map<std::string, Delay> subPlaylistRetries_;  // a sub-playlist never loaded asks again
  std::vector<std::shared_ptr<ControlRequest>> subPlaylistRequests_;  // the sub-playlist requests under way
};

}  // namespace krw
