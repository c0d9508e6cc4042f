/*
 * Walks the main playlist to find the next item to play and hands it to the timeline.
 * Engine::addDinamicItem runs one pass: Global_podeAddItem is taken, walk checks the gates and
 * examines items from the saved position, and finish acts on the Outcome. A found item becomes a
 * play record at index w of Global_XMLToPlay, and addDinamicItemToTimeline is then called with
 * that index. Positions, play counts and flags live in Engine, so a pass resumes where an earlier
 * one stopped.
 */
#include "engine/Walker.h"

#include "engine/Engine.h"
#include "engine/ItemText.h"
#include "platform/codec/Random.h"
#include "platform/display/Node.h"
#include "platform/net/LoaderQueue.h"
#include "players/Players.h"
#include "playlist/Playlist.h"
#include "shell/ComposedMessages.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "shell/SmallOperations.h"
#include "shell/Trace.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {
namespace {

constexpr double kRefusedRetrySeconds = 5;
constexpr double kWaitForContentSeconds = 1.5;
constexpr double kDelayedHandOverSeconds = 0.5;


// The video queue's progress while it holds open downloads, shown beside the download text.
std::optional<double> videoDownloadShare(const Shell& shell) {
  const auto queue = shell.Download_Queue.find("video");
  const auto progress = shell.Download_Progress.find("video");
  if (shell.Download_Queue_video_i_internal_count_in_queue <= 0 || queue == shell.Download_Queue.end() ||
      !queue->second || queue->second->size() == 0 || progress == shell.Download_Progress.end())
    return std::nullopt;
  const auto& bytes = progress->second;
  // A total of 0 is reported as 1.0, which also avoids a division by zero.
  return bytes.bytesTotal > 0 ? bytes.bytesLoaded / bytes.bytesTotal : 1.0;
}


}  // namespace

void Engine::addDinamicItem() { walker_->pass(); }

void Engine::countPlay(int slot) {
  const ItemSlot* s = slotAt(slot);
  if (!s) return;
  // A slot with a sub-item adds a play under both hashes; the sub-item's own hash is the key its
  // limit is tested with.
  if (!s->hash.empty()) Global_items_TotalExibicoes[s->hash] += 1;
  if (s->subitem_hash && !s->subitem_hash->empty()) Global_items_TotalExibicoes[*s->subitem_hash] += 1;
}

void PlaylistWalker::pass() {
  Engine& e = app_.engine;
  if (app_.shell.Global_appIraFechar || e.Global_podeAddItem != 1) return;
  // Closed for the length of the pass and reopened by finish only for some outcomes. After a
  // written, waiting or repeated item finish leaves it closed, and no further pass runs until it
  // is set to 1 again.
  e.setGlobal_podeAddItem(0);
  int w = e.Global_XMLToPlay_savedIndex_index;
  const Outcome outcome = walk(w);
  finish(outcome, w);
}

PlaylistWalker::Outcome PlaylistWalker::walk(int& w) {
  Engine& e = app_.engine;
  const pugi::xml_node root = app_.playlist.Global_XMLPrincipal.document_element();
  if (!isValidXML(root)) return Outcome::NothingFound;
  if (!gatesOpen(root)) return Outcome::Refused;
  items_.clear();
  for (const auto& item : root.child("timeline").child("items").children("item")) items_.push_back(item);
  if (items_.empty()) return Outcome::NothingFound;
  const int n = static_cast<int>(items_.size());
  e.Global_PlayListTotalItems["main"] = n;
  restartWalkIfNeeded(root, n);
  // Stored after restartWalkIfNeeded, which compares the new hash with the old one; stored
  // earlier, a change would never be noticed.
  app_.playlist.Global_XMLPrincipal_Hash = itemText(root, "hash");
  // w is a reference, so pass sees the wrapped index too: a w equal to the limit becomes 0, and
  // finish hands over record 0.
  if (w >= e.Global_XMLToPlay_Limite) w = e.Global_XMLToPlay_savedIndex_index = 0;
  for (int i = e.Global_XMLPrincipal_addDinamicItem_savedIndex; i < n; ++i) {
    const Outcome outcome = examine(items_[static_cast<size_t>(i)], i, w);
    if (outcome != Outcome::Continue) return outcome;
  }
  // The loop does not wrap round. With 3 items, fruitless passes start at 1 and 2, then position 3
  // is out of range and restartWalkIfNeeded sets it to 0.
  e.Global_XMLPrincipal_addDinamicItem_savedIndex += 1;
  return Outcome::WalkedToEnd;
}

bool PlaylistWalker::gatesOpen(const pugi::xml_node& root) {
  Engine& e = app_.engine;
  // Read before the switch, which may resume the timeline. The pass that finds the hours open
  // again is therefore still refused if the timeline was paused, and a later one can go through.
  const bool paused = e.Global_TimelinePausada;
  const bool inside = e.agendamento_podeVeicularArquivo(root.child("config").child_value("workinghours"));
  if (e.Global_workinghoursStateBefore != inside) switchWorkingHours(inside);
  e.Global_workinghoursStateBefore = inside;
  return !paused && inside;
}

void PlaylistWalker::switchWorkingHours(bool inside) {
  Engine& e = app_.engine;
  app_.players._mediaplayer_visibility(inside);
  if (inside) {
    e.resumeTimeline();
  } else {
    e.pauseTimeline();
    app_.shell.descarregarTodosTextos();
  }
  if (e.Global_TimelineIniciada) e.showContainerOnScreen(inside);
}

void PlaylistWalker::restartWalkIfNeeded(const pugi::xml_node& root, int itemCount) {
  Engine& e = app_.engine;
  auto& playlist = app_.playlist;
  const std::string uidList = itemText(root, "uidlist");
  const bool changedAndReset =
      e.Global_onListUpdateBehavior == "reset" && itemText(root, "hash") != playlist.Global_XMLPrincipal_Hash;
  const int position = e.Global_XMLPrincipal_addDinamicItem_savedIndex;
  // A changed hash alone restarts the walk only under the reset behaviour; otherwise the position
  // is kept as long as it is in range and the uidlist is the same.
  if (position < 0 || itemCount <= position || uidList != playlist.Global_XMLPrincipal_UIDList || changedAndReset) {
    e.Global_XMLPrincipal_addDinamicItem_savedIndex = 0;
    e.Global_XMLPrincipal_addDinamicItem_savedIndexSubItem = 0;
    playlist.Global_XMLPrincipal_UIDList = uidList;
  }
}

PlaylistWalker::Outcome PlaylistWalker::examine(const pugi::xml_node& item, int i, int w) {
  if (!requirementsPass(item, true)) return Outcome::Continue;
  const std::string type = itemText(item, "type");
  if (type == "function") {
    // Taken at once: the dispatcher passes it over, since no player exists for it.
    write(item, w, itemText(item, "hash"), "");
    app_.engine.Global_XMLPrincipal_addDinamicItem_savedIndex = i + 1;
    return Outcome::Written;
  }
  const bool webReady = app_.web.Global_webview_ativado && app_.upkeep.Global_isOnline;
  if (isMediaType(type) || (isWebType(type) && webReady)) return examineShown(item, i, w);
  if (type == "subxml") return subPlaylistBlock(item, i, w);
  return Outcome::Continue;
}

PlaylistWalker::Outcome PlaylistWalker::examineShown(const pugi::xml_node& item, int i, int w) {
  Engine& e = app_.engine;
  const std::string hash = itemText(item, "hash");
  if (!scheduleAndLimitPass(item, hash)) return Outcome::Continue;
  // Web items need no file; the test still records their resource.
  const std::string location = app_.store.cacheFiles.cachedLocation(mediaCacheFolder(item), itemText(item, "cachename"),
                                                                    itemText(item, "resource"));
  if (isMediaType(itemText(item, "type")) && location.empty()) return Outcome::Continue;
  // The same item again, as in a playlist of one. Nothing is written when the next slot is loaded
  // or the slot on screen may be reused; without reuse a second record is written below.
  if (e.Global_UltimoItemExibido.hash == hash) {
    if (nextSlotLoaded()) return Outcome::AlreadyWaiting;
    if (e.Global_arrayChildrens[static_cast<size_t>(e.getCurrentPlayingItem())].reuse_if_same_ent) {
      e.Global_XMLPrincipal_addDinamicItem_savedIndex = i + 1;
      return Outcome::RepeatInPlace;
    }
  }
  write(item, w, hash, "", location);
  e.Global_XMLPrincipal_addDinamicItem_savedIndex = i + 1;
  return Outcome::Written;
}

bool PlaylistWalker::requirementsPass(const pugi::xml_node& item, bool mainItem) {
  Engine& e = app_.engine;
  const double online = numericValue(itemText(item, "requireonline"));
  const double clock = numericValue(itemText(item, "requiretimesync"));
  bool pass = true;
  // Offline, a value of 1 passes only while the flag that all main items need the network is still
  // set, and 2 does not pass.
  if (!app_.upkeep.Global_isOnline) {
    if (online == 1) pass = e.Global_todosItensRequeremEstarOnline;
    if (online == 2) pass = false;
  }
  if (clock > 0 && !app_.upkeep.Global_isTimeUpdated) pass = false;
  // Both flags are updated even when the item fails, but not for sub-items. The negated comparison
  // also holds for NaN.
  if (mainItem && !(online > 0)) e.Global_todosItensRequeremEstarOnline = false;
  if (mainItem && !(clock > 0)) e.Global_todosItensRequeremTimeSYNC = false;
  return pass;
}

bool PlaylistWalker::scheduleAndLimitPass(const pugi::xml_node& item, const std::string& countKey) {
  Engine& e = app_.engine;
  if (!e.agendamento_podeVeicularArquivo(itemText(item, "schedule"), itemText(item, "schedulerule"))) return false;
  const int count = e.Global_items_TotalExibicoes[countKey];
  // Until its first play the limit is read again from the playlist, then kept.
  if (count == 0) e.Global_items_LimiteExibicoes[countKey] = integerValue(itemText(item, "playlimit"));
  const int limit = e.Global_items_LimiteExibicoes[countKey];
  // A limit of 0 or less means no limit. With a limit of 3, counts 0, 1 and 2 pass and 3 is
  // refused.
  return !(limit > 0 && count >= limit);
}

bool PlaylistWalker::nextSlotLoaded() const {
  const Engine& e = app_.engine;
  const int next = e.getNextIndex_of_Global_arrayChildrens(e.getCurrentPlayingItem());
  return e.Global_arrayChildrens[static_cast<size_t>(next)].carregado;
}

void PlaylistWalker::write(const pugi::xml_node& item, int w, const std::string& hash, const std::string& subHash,
                           const std::optional<std::string>& cachedFile) {
  Engine& e = app_.engine;
  PlayRecord record = e._getitemData_fromXML_toXMLToPlay(item, w, hash, subHash, cachedFile);
  // Has to come before the record is moved into the list below.
  if (!record.onlineresource.empty())
    app_.store.cacheFiles.Global_cacheResources_Status[record.onlineresource].cached = true;
  e.Global_XMLToPlay[static_cast<size_t>(w)] = std::move(record);
  e.Global_XMLToPlay_savedIndex_index = w + 1;
}

void PlaylistWalker::finish(Outcome outcome, int w) {
  Engine& e = app_.engine;
  auto& timers = app_.platform.timers;
  switch (outcome) {
    case Outcome::RepeatInPlace:
      e.Global_arrayChildrens[static_cast<size_t>(e.getCurrentPlayingItem())].repetir = true;
      return;
    case Outcome::AlreadyWaiting: return;
    case Outcome::Written:
      if (e.Global_imInIDLE || !e.Global_TimelineIniciada || e.Global_addDinamicItem_Rapidamente) {
        e.addDinamicItemToTimeline(w);
      } else {
        // w is copied into the call, because the variable in pass is gone when it runs half a
        // second later.
        timers.delayedCall(kDelayedHandOverSeconds, [&e, w] { e.addDinamicItemToTimeline(w); });
      }
      return;
    case Outcome::Refused:
      // Retried after 5 seconds either way. On a started timeline only the flag is opened, since
      // traceTimeline asks for passes itself; before that the pass is called directly.
      if (e.Global_TimelineIniciada) {
        timers.delayedCall(kRefusedRetrySeconds, [&e] { e.setGlobal_podeAddItem(1); });
      } else {
        e.setGlobal_podeAddItem(1);
        timers.delayedCall(kRefusedRetrySeconds, [&e] { e.addDinamicItem(); });
      }
      return;
    default: break;
  }
  e.setGlobal_podeAddItem(1);
  if (e.Global_TimelineIniciada) return;
  const ComposedMessages messages{app_.shell.Global_Locale};
  // The connection message needs a walk that reached the end with the flag still set; an invalid
  // or empty playlist gets the download line.
  const bool onlyNetworkItems = outcome == Outcome::WalkedToEnd && e.Global_todosItensRequeremEstarOnline;
  app_.shell.mostrarTextoGlobal(
      onlyNetworkItems ? messages.connectionProblem() : messages.downloadLine(videoDownloadShare(app_.shell)), true);
  app_.upkeep.Global_Status = "baixando-conteudo";
  timers.delayedCall(kWaitForContentSeconds, [&e] { e.addDinamicItem(); });
  app_.store.Global_TempoBaixandoConteudos += kWaitForContentSeconds;
}

int PlaylistWalker::random(int min, int max) {
  return generateRandonNumber(min, max, [this] { return app_.platform.random.unit(); });
}

}  // namespace krw
