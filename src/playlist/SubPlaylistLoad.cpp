/*
 * Fetches sub-playlists and keeps them fresh. carregarSubXML sends a request; an accepted reply
 * updates the document in memory, sees to the refresh timer and leads to parserSubXML, while a
 * failed one falls back to the cached copy or a later retry. State sits in maps keyed by the
 * sub-playlist's name, and both the refresh and the retry timer end in carregarSubXML again. A
 * name needs a live entry in Global_SubXMLConfigs before it is asked for, because replies for
 * names without one are dropped. _clean_subxml ends the cycle for a name.
 */
#include <algorithm>

#include "playlist/Playlist.h"
#include "playlist/PlaylistNumbers.h"
#include "playlist/SubPlaylistDocument.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"

namespace krw {

namespace {
constexpr int kRearmAfterFrames = 2;
constexpr double kParseAfterRefreshSeconds = 1.5;
// A sub-playlist that has never been loaded, and has no cached copy, is asked for again this
// often until it answers: the period of a sub-playlist with nothing to play.
constexpr double kNeverLoadedRetrySeconds = 2 * 60;
// A reply larger than any real sub-playlist is stopped on the way.
constexpr ControlRequest::Limits kSubPlaylistLimits{0, 16 * 1024 * 1024};
}  // namespace

// Gives null both for an unknown key and for one that _clean_subxml has marked forgotten, so late
// replies and timers can tell that their sub-playlist is gone.
SubPlaylistState* Playlist::subPlaylistState(const std::string& key) {
  const auto it = Global_SubXMLConfigs.find(key);
  return it == Global_SubXMLConfigs.end() || it->second.forgotten ? nullptr : &it->second;
}

void Playlist::carregarSubXML(const std::string& path_subxml, const std::string& cachename, const std::string& name,
                              bool primeiroCarregamento, bool onlyCache) {
  auto& shell = app_.shell;
  if (shell.closing()) return;
  const SubPlaylistLoadOptions load{path_subxml, cachename, primeiroCarregamento, onlyCache};
  auto request = std::make_shared<ControlRequest>(app_.platform.http, app_.platform.timers, kSubPlaylistLimits);
  subPlaylistRequests_.push_back(request);
  HttpRequest get;
  get.url = shell.resourceUrl(path_subxml);
  // subPlaylistRequests_ owns the request while it runs. The callback holds a plain pointer, since
  // a shared one could make the request keep itself alive.
  request->send(std::move(get), [this, name, load, held = request.get()](ControlReply reply) {
    releaseSubPlaylistRequest(*held);
    subPlaylistReplied(name, load, std::move(reply));
  });
}

// The request is released once its reply has been handled, never from inside its own call.
void Playlist::releaseSubPlaylistRequest(const ControlRequest& request) {
  const auto it = std::find_if(subPlaylistRequests_.begin(), subPlaylistRequests_.end(),
                               [&request](const auto& held) { return held.get() == &request; });
  if (it == subPlaylistRequests_.end()) return;
  app_.platform.loop.post([done = std::move(*it)] {});
  subPlaylistRequests_.erase(it);
}

void Playlist::subPlaylistReplied(const std::string& name, const SubPlaylistLoadOptions& load, ControlReply reply) {
  auto& urls = app_.shell.resourceUrls;
  if (reply.kind != ControlReply::Kind::Accepted) {
    app_.shell.myTrace(kTraceError, "carregarSubXML: no usable reply for", name, reply.failure);
    urls.updateURLStatus(load.path_subxml, false);
    _failToCaptureSubXML(name, load.path_subxml, load.cachename, load.primeiroCarregamento, load.onlyCache);
    return;
  }
  SubPlaylistState* state = subPlaylistState(name);
  if (!state) {
    app_.shell.myTrace(kTraceInfo, "carregarSubXML: dropped the reply of a forgotten sub-playlist", name);
    return;
  }
  killAndClear(subPlaylistRetries_[name]);
  // The version counts as known only when parserSubXML has already recorded the same hash. The
  // document in memory is then kept and the new one discarded; otherwise, or with no document
  // held, the reply's document takes its place.
  const auto parsed = Global_SubXMLCacheHash.find(name);
  const bool knownVersion = parsed != Global_SubXMLCacheHash.end() && parsed->second &&
                            *parsed->second == subPlaylistHash(reply.document->document_element());
  auto& current = Global_SubXMLToPlay[name];
  if (!current || !knownVersion) current = std::make_shared<pugi::xml_document>(std::move(*reply.document));

  // The count starts at kSubPlaylistRefreshBudget with the first accepted reply and falls by one
  // with each later one. With a budget of 3 the replies leave 3, 2, 1, 0 and -1, and the last of
  // these stops the timer. It is lowered before the re-arm, because no new timer is made from 0
  // down.
  state->delayedcall_called_times = state->delayedcall_called_times.value_or(kSubPlaylistRefreshBudget + 1) - 1;
  rearmAfterReply(name, load, current->document_element());
  if (*state->delayedcall_called_times < 0) _kill_delayedcall_subxml(name);
  if (!load.onlyCache) Global_numSubXMLsCarregados[name] = true;
  if (load.primeiroCarregamento) {
    parserSubXML(name, load.cachename, true);
  } else {
    app_.platform.timers.delayedCall(kParseAfterRefreshSeconds,
                                     [this, name, cachename = load.cachename] { parserSubXML(name, cachename, true); });
  }
  urls.updateURLStatus(load.path_subxml, true);
}

// The refresh record after an accepted reply: made with the document's minutes, or brought to
// a changed `ttl`; the timer is re-armed two frames later as a refresh of its own.
void Playlist::rearmAfterReply(const std::string& name, const SubPlaylistLoadOptions& load,
                               const pugi::xml_node& root) {
  auto& record = Global_SubXMLTTL[name];
  double minutes = 0;
  if (!record) {
    record.emplace();
    minutes = record->ttl = refreshMinutes(root);
  } else if (root.child("ttl")) {
    minutes = asNumber(root.child("ttl").text().as_string());
    // NaN also counts as a change here, and refreshMinutes then puts a usable number in its place.
    // In a document with items, a ttl of "0.5" differs from a recorded 5 and is turned back into
    // 5.
    if (!(minutes == record->ttl)) minutes = record->ttl = refreshMinutes(root);
  } else {
    return;  // a document without `ttl` leaves the running timer as it is
  }
  app_.platform.timers.delayedCallFrames(kRearmAfterFrames, [this, name, load, minutes] {
    // The two flags make the timer's calls plain refreshes: no first load, and no loaded mark in
    // Global_numSubXMLsCarregados.
    _recriar_delayedcall_subxml(name, minutes, load.path_subxml, load.cachename, false, true);
  });
}

// Only a first load falls back to the cached copy; a refresh that fails keeps the document in
// memory.
void Playlist::_failToCaptureSubXML(const std::string& name, const std::string& path_subxml,
                                    const std::string& cachename, bool primeiroCarregamento, bool onlyCache) {
  const SubPlaylistLoadOptions load{path_subxml, cachename, primeiroCarregamento, onlyCache};
  if (!subPlaylistState(name)) return;
  auto& cache = app_.store.cachedPlaylists;
  // A refresh gets no copy even when one exists and goes on to keepAskingForSubPlaylist, which
  // does nothing while a document is in memory.
  auto copy = primeiroCarregamento && cache.verificaCacheSubXMLExiste(cachename) ? cache.carregaCacheSubXML(cachename)
                                                                                 : std::nullopt;
  if (!copy) {
    keepAskingForSubPlaylist(name, load);
    return;
  }
  killAndClear(subPlaylistRetries_[name]);
  // From here the cached copy stands in for a reply: the sub-playlist counts as loaded whatever
  // onlyCache says, and no retry is left pending.
  Global_numSubXMLsCarregados[name] = true;
  const auto& current = Global_SubXMLToPlay[name] = std::make_shared<pugi::xml_document>(std::move(*copy));
  auto& record = Global_SubXMLTTL[name];
  if (!record) {
    record.emplace();
    const double minutes = record->ttl = refreshMinutes(current->document_element());
    app_.platform.timers.delayedCallFrames(kRearmAfterFrames, [this, name, load, minutes] {
      _recriar_delayedcall_subxml(name, minutes, load.path_subxml, load.cachename, load.primeiroCarregamento,
                                  load.onlyCache);
    });
  }
  // The document came from the cache, so it is not written back.
  parserSubXML(name, cachename, false);
}

// A sub-playlist with nothing to play would otherwise wait for the next change of the main
// playlist: it has no refresh timer, and the walk during playback asks only for new ones.
void Playlist::keepAskingForSubPlaylist(const std::string& name, const SubPlaylistLoadOptions& load) {
  const auto current = Global_SubXMLToPlay.find(name);
  if (current != Global_SubXMLToPlay.end() && current->second) return;
  // One retry per name is pending at a time. It fires once; if that request fails too, the failure
  // path leads back here and sets the next one.
  Delay& retry = subPlaylistRetries_[name];
  if (isLive(retry)) return;
  retry = app_.platform.timers.delayedCall(kNeverLoadedRetrySeconds, [this, name, load] {
    carregarSubXML(load.path_subxml, load.cachename, name, load.primeiroCarregamento, load.onlyCache);
  });
}

// A timer already running with the same four options is left alone, so its current wait is not
// started over. Otherwise the old timer must go first, because _criar_delayedcall_subxml refuses
// to arm beside a live one.
void Playlist::_recriar_delayedcall_subxml(const std::string& name, double minutes, const std::string& path_subxml,
                                           const std::string& cachename, bool primeiroCarregamento, bool onlyCache) {
  const SubPlaylistLoadOptions wanted{path_subxml, cachename, primeiroCarregamento, onlyCache};
  const auto record = Global_SubXMLTTL.find(name);
  if (record != Global_SubXMLTTL.end() && record->second && record->second->options == wanted) return;
  _kill_delayedcall_subxml(name);
  _criar_delayedcall_subxml(name, minutes, path_subxml, cachename, primeiroCarregamento, onlyCache);
}

void Playlist::_criar_delayedcall_subxml(const std::string& name, double minutes, const std::string& path_subxml,
                                         const std::string& cachename, bool primeiroCarregamento, bool onlyCache) {
  const SubPlaylistState* state = subPlaylistState(name);
  const auto record = Global_SubXMLTTL.find(name);
  if (!state || record == Global_SubXMLTTL.end() || !record->second || isLive(record->second->delayedcall)) return;
  if (state->delayedcall_called_times.value_or(0) <= 0) return;
  const SubPlaylistLoadOptions load{path_subxml, cachename, primeiroCarregamento, onlyCache};
  record->second->delayedcall = app_.platform.timers.repeatCall(refreshPeriodSeconds(minutes), [this, name, load] {
    carregarSubXML(load.path_subxml, load.cachename, name, load.primeiroCarregamento, load.onlyCache);
  });
  record->second->options = load;
}

void Playlist::_kill_delayedcall_subxml(const std::string& name) {
  const auto record = Global_SubXMLTTL.find(name);
  if (record == Global_SubXMLTTL.end() || !record->second || !isLive(record->second->delayedcall)) return;
  killAndClear(record->second->delayedcall);
  // Timer and options go together: options left behind would make _recriar_delayedcall_subxml take
  // the timer for a running one.
  record->second->options.reset();
}

// Empties the entries of one key but leaves them in their maps. The refresh timer is killed first,
// since it is reached through the record that is reset next. The fresh SubPlaylistState also drops
// the refresh count, and its forgotten mark keeps replies still under way from filling the maps
// again.
void Playlist::_clean_subxml(const std::string& key) {
  _kill_delayedcall_subxml(key);
  if (auto it = subPlaylistRetries_.find(key); it != subPlaylistRetries_.end()) killAndClear(it->second);
  if (auto it = Global_SubXMLTTL.find(key); it != Global_SubXMLTTL.end()) it->second.reset();
  if (auto it = Global_SubXMLConfigs.find(key); it != Global_SubXMLConfigs.end()) {
    it->second = SubPlaylistState{};
    it->second.forgotten = true;
  }
  if (auto it = Global_SubXMLToPlay.find(key); it != Global_SubXMLToPlay.end()) it->second.reset();
  if (auto it = Global_SubXMLCacheHash.find(key); it != Global_SubXMLCacheHash.end()) it->second.reset();
  if (auto it = Global_numItemsInSubXML.find(key); it != Global_numItemsInSubXML.end()) it->second = 0;
  app_.shell.myTrace(kTraceInfo, "_clean_subxml", key);
}

}  // namespace krw
