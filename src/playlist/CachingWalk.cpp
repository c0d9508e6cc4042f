#include <set>

#include "engine/Engine.h"
#include "platform/codec/Md5.h"
#include "players/Players.h"
#include "playlist/MediaHandOff.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
// During playback every hand-off is its own delayed call, this many seconds per list position.
constexpr double kMediaStepSeconds = 1.7;
constexpr double kSubPlaylistStepSeconds = 2.3;
constexpr double kTemplateStepSeconds = 2.9;
constexpr int64_t kAccessExtensionMs = 3600 * 1000;
constexpr int kListWalkedPercent = 82;
constexpr const char* kOrientationMark = "{{VH}}";

// Runs the task now before playback, or after the delay during playback.
void nowOrLater(PlayerApp& app, bool now, double seconds, Task task) {
  if (now) {
    task();
  } else {
    app.platform.timers.delayedCall(seconds, std::move(task));
  }
}

// The address with its first orientation mark replaced by "v" on a portrait screen, else "h".
std::string orientedAddress(std::string address, bool vertical) {
  const auto at = address.find(kOrientationMark);
  if (at != std::string::npos) address.replace(at, std::string(kOrientationMark).size(), vertical ? "v" : "h");
  return address;
}

// The item's cache name; one made from the key is written into the list in memory, so that
// every later walk and request of this list uses it too.
std::string subPlaylistCacheName(const MainPlaylistItem& item, const std::string& key) {
  std::string name = item.cachename();
  if (!name.empty()) return name;
  name = md5Hex(key);
  pugi::xml_node node = item.node();
  pugi::xml_node element = node.child("cachename");
  if (!element) element = node.append_child("cachename");
  element.text().set(name.c_str());
  return name;
}

MediaHandOff mainItemHandOff(const MainPlaylistItem& item) {
  return {item.category(), item.cachename(), item.resource(), item.resource_alt(), "", "",
          item.type(),     item.filesize(),  item.md5()};
}

}  // namespace

// Before playback everything happens at once and the walk marks the list loaded; during
// playback the hand-overs are spread over the list's positions so that no burst of downloads
// and requests competes with what is on screen.
void Playlist::fazerCacheXML() {
  auto& shell = app_.shell;
  if (shell.closing()) return;
  const bool first = !app_.engine.Global_TimelineIniciada;
  if (first) app_.store.cacheAccess.parserCacheAccess();
  if (!Global_XMLPrincipal.document_element()) return;
  const MainPlaylist list(Global_XMLPrincipal);
  const bool listChanged = noteWalkedHash(list.hash(), list.uidlist(), first);
  const auto items = list.items();
  if (items.empty()) return;

  std::set<std::string> requested;
  int position = 0;
  for (const auto& item : items) {
    ++position;
    const std::string type = item.type();
    if (item.isMedia()) {
      nowOrLater(app_, first, kMediaStepSeconds * position,
                 [this, file = mainItemHandOff(item)] { handOverToMediaCache(app_, file); });
    } else if (type == "webview") {
      app_.store.cacheFiles.webview_cache(item.resource());
    } else if (type == "subxml") {
      walkSubPlaylistItem(item, position, first, listChanged, requested);
    }
  }
  if (first) {
    shell.mostrarTextoCarregando_comPercentagem(kListWalkedPercent);
    Global_XMLPrincipalCarregado = true;
  }
}

// The walk keeps the hash it went over last: the walker stores a new list's hash at its next
// pick, which may come before this walk, and a change seen only through that field would be
// missed.
bool Playlist::noteWalkedHash(const std::string& hash, const std::string& uidlist, bool first) {
  const bool changed = !first && hash != walkedHash_;
  walkedHash_ = hash;
  if (first) {
    Global_XMLPrincipal_Hash = hash;
    if (Global_XMLPrincipal_UIDList.empty()) Global_XMLPrincipal_UIDList = uidlist;
  } else if (changed) {
    Global_quantidade_vezes_carregarXMLPrincipalInterval = 0;
    setIntervalcarregarXMLPrincipalInterval();
  }
  return changed;
}

void Playlist::walkSubPlaylistItem(const MainPlaylistItem& item, int position, bool first, bool listChanged,
                                   std::set<std::string>& requested) {
  const std::string key = item.hash();
  SubPlaylistState* state = subPlaylistState(key);
  const bool isNew = state == nullptr;
  if (isNew) {
    state = &(Global_SubXMLConfigs[key] = SubPlaylistState{});
    state->numitems = item.numitems();
  }
  if (const std::string loader = item.text("loader"); !loader.empty()) {
    state->loader = loader;
    if (state->onlineloaderpath != loader) state->loaderpath = state->onlineloaderpath = loader;
    nowOrLater(app_, first, kTemplateStepSeconds * position,
               [this, key, cat = item.text("cat"), name = item.text("loadercachename"), loader] {
                 app_.players.loader_cache(key, cat, name, loader);
               });
  }
  state->delayedcall_called_times = kSubPlaylistRefreshBudget;
  state->access_time = std::to_string(app_.platform.clock.wallMs() + kAccessExtensionMs);
  if (!requested.insert(key).second) return;

  const std::string cachename = subPlaylistCacheName(item, key);
  const std::string address = orientedAddress(item.subxml(), app_.upkeep.getTVVerticalStatus());
  if (first) {
    carregarSubXML(address, cachename, key, true, false);
    return;
  }
  const auto refresh = Global_SubXMLTTL.find(key);
  const bool refreshStopped =
      refresh != Global_SubXMLTTL.end() && refresh->second && !isLive(refresh->second->delayedcall);
  if (!isNew && !refreshStopped && !listChanged) return;  // its own refresh timer keeps it current
  app_.platform.timers.delayedCall(kSubPlaylistStepSeconds * position, [this, address, cachename, key] {
    carregarSubXML(address, cachename, key, false, false);
  });
}

}  // namespace krw
