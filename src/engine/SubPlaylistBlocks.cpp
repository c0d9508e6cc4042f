/*
 * Picks what plays next from a sub-playlist block of the main playlist. subPlaylistBlock finds the
 * block's state and document by its hash, chooses sub-items one after another and hands each to
 * the media or entertainment check, which writes a play record at index w, asks for a repeat or
 * turns it down. The count and cursor live in SubPlaylistState and the saved positions in Engine,
 * so a block continues across passes. countOne must run before endBlockPick, which decides from
 * the count whether the walk leaves the block.
 */
#include "engine/Engine.h"
#include "engine/ItemText.h"
#include "engine/Walker.h"
#include "platform/codec/Md5.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "store/Store.h"
#include "web/Web.h"

namespace krw {
namespace {

constexpr int64_t kAccessExtensionMs = 3600 * 1000;
constexpr int kRandomRedraws = 10;


}  // namespace

// A block plays one sub-item per pass until it has counted `numitems` sub-items or used up
// the sub-playlist; until then the main position stays where the pass began.
PlaylistWalker::Outcome PlaylistWalker::subPlaylistBlock(const pugi::xml_node& main, int i, int w) {
  Engine& e = app_.engine;
  auto& playlist = app_.playlist;
  const std::string key = itemText(main, "hash");
  const auto state = playlist.Global_SubXMLConfigs.find(key);
  const auto document = playlist.Global_SubXMLToPlay.find(key);
  if (state == playlist.Global_SubXMLConfigs.end() || document == playlist.Global_SubXMLToPlay.end() ||
      !document->second)
    return Outcome::Continue;
  SubPlaylistState& st = state->second;
  subItems_.clear();
  for (const auto& sub : document->second->document_element().child("items").children("item")) subItems_.push_back(sub);
  const int count = static_cast<int>(subItems_.size());
  const std::string numitems = itemText(main, "numitems");
  st.numitems = numitems.empty() ? std::to_string(count) : numitems;
  st.initrand = itemText(main, "initrand");
  st.alwaysresetindex = itemText(main, "alwaysresetindex");
  // The cursor is set up once and then kept in the state. Without a random start it is 0 on a
  // started timeline, and the saved sub-item position before that.
  if (!st.rand_index) {
    st.rand_index = st.initrand == "1"          ? random(0, count - 1)
                    : e.Global_TimelineIniciada ? 0
                                                : e.Global_XMLPrincipal_addDinamicItem_savedIndexSubItem;
  }
  if (count == 0) return Outcome::Continue;
  int& subPosition = e.Global_XMLPrincipal_addDinamicItem_savedIndexSubItem;
  // Reached when the tries ran out before numitems was met. With 3 sub-items and numitems 5, a
  // pick at k = 2 saves position 3; the next pass resets it here and lets the walk go on to the
  // following main item.
  if (subPosition >= count) {
    st.itemsrodados = 0;
    subPosition = 0;
    return Outcome::Continue;
  }
  // k only limits the number of tries; which sub-item is tried comes from chooseSubItem.
  for (int k = subPosition; k < count; ++k) {
    const pugi::xml_node sub = subItems_[static_cast<size_t>(chooseSubItem(main, st, key))];
    *st.rand_index += 1;
    // Recorded before the checks, so a sub-item that is then turned down also counts as the last
    // one for the redraws.
    st.hash_ultimo_subitem_exibido = itemText(sub, "hash");
    st.access_time = std::to_string(app_.platform.clock.wallMs() + kAccessExtensionMs);
    if (!requirementsPass(sub, false)) {
      countOne(st);
      continue;
    }
    const std::string type = itemText(sub, "type");
    // Movie-template sub-items ("swf") and other types have no player here: nothing is counted.
    Outcome outcome = Outcome::Continue;
    if (isMediaType(type)) outcome = mediaSubItem(key, sub, st, w);
    if (type == "entretenimentowebview") outcome = entertainmentSubItem(main, sub, st, w);
    if (outcome == Outcome::LeaveBlock) return Outcome::Continue;
    if (outcome == Outcome::Continue) continue;
    // When the next slot is already loaded, the saved position is left alone and a later pass
    // comes back to this block.
    if (outcome != Outcome::AlreadyWaiting) endBlockPick(st, i, k);
    return outcome;
  }
  return Outcome::Continue;
}

int PlaylistWalker::chooseSubItem(const pugi::xml_node& main, SubPlaylistState& st, const std::string& key) {
  const int count = static_cast<int>(subItems_.size());
  if (itemText(main, "rand") == "1" && count > 1) {
    int x = random(0, count - 1);
    // At most 10 redraws try to avoid the same sub-item twice in a row. After that a repeat is
    // accepted, which also ends the loop when all hashes are equal.
    for (int redraw = 0; redraw < kRandomRedraws; ++redraw) {
      if (itemText(subItems_[static_cast<size_t>(x)], "hash") != st.hash_ultimo_subitem_exibido) break;
      x = random(0, count - 1);
    }
    return x;
  }
  int& cursor = *st.rand_index;
  const bool enteredFromElsewhere = app_.engine.Global_UltimoItemExibido.hash != key;
  // The caller moves the cursor one past each choice, so with 4 sub-items a choice of 3 leaves 4,
  // which wraps to 0 here. The checks below bring other out-of-range values to 0, for example
  // after the list became shorter.
  if ((st.alwaysresetindex == "1" && enteredFromElsewhere) || cursor == count) cursor = 0;
  int x = cursor;
  if (x < 0 || x >= count) x += 1;
  if (x < 0 || x >= count) x = 0;
  cursor = x;
  return x;
}

PlaylistWalker::Outcome PlaylistWalker::mediaSubItem(const std::string& key, const pugi::xml_node& sub,
                                                     SubPlaylistState& st, int w) {
  const auto& last = app_.engine.Global_UltimoItemExibido;
  const std::string subHash = itemText(sub, "hash");
  // The limit is tested under the sub-item's own hash, which is also where its plays count.
  const std::string location = scheduleAndLimitPass(sub, subHash)
                                   ? app_.store.cacheFiles.cachedLocation(
                                         mediaCacheFolder(sub), itemText(sub, "cachename"), itemText(sub, "resource"))
                                   : "";
  // Counted even when the schedule, the limit or a missing file rules it out, so such sub-items
  // use up part of numitems.
  countOne(st);
  if (location.empty()) return Outcome::Continue;
  // When the item added last came from elsewhere, the count starts again at 1 for this sub-item.
  if (st.itemsrodados > 1 && last.hash != key) st.itemsrodados = 1;
  if (last.hash == key && last.subitem_hash == subHash)
    return nextSlotLoaded() ? Outcome::AlreadyWaiting : Outcome::RepeatInPlace;
  write(sub, w, key, subHash, location);
  return Outcome::Written;
}

PlaylistWalker::Outcome PlaylistWalker::entertainmentSubItem(const pugi::xml_node& main, const pugi::xml_node& sub,
                                                             SubPlaylistState& st, int w) {
  Engine& e = app_.engine;
  auto& cache = app_.store.cacheFiles;
  if (!app_.store.Global_entretenimentos_Installed || !app_.web.Global_webview_ativado) return Outcome::LeaveBlock;
  const auto resources = st.itens_resources.find(itemText(sub, "hash"));
  if (resources == st.itens_resources.end()) return Outcome::Continue;
  // A sub-item whose total and carregados differ in size is passed over without being counted,
  // unlike one with a missing element file below.
  if (resources->second.total.size() != resources->second.carregados.size()) return Outcome::Continue;
  // Element files are looked for where the caching of the sub-playlist puts them.
  const std::string folder = mediaCacheFolder(sub);
  for (const auto& element : sub.child("elements").children("element")) {
    const std::string type = itemText(element, "type"), resource = itemText(element, "resource");
    if ((type != "imagem" && type != "video") || resource.empty()) continue;
    std::string name = itemText(element, "cachename");
    if (name.empty()) name = md5Hex(resource);
    if (cache.resourceExistsInCache(folder, name).empty()) {
      countOne(st);
      return Outcome::Continue;
    }
  }
  countOne(st);
  if (itemText(sub, "jsobj").empty()) return Outcome::Continue;
  PlayRecord r;
  r.hash = itemText(main, "hash");
  r.carregado = true;
  r.length = leadingInteger(itemText(main, "length"));
  r.forcelength = itemText(sub, "forcelength") == "1";
  r.audio = itemText(sub, "audio") != "0";
  r.type = "entretenimentowebview";
  r.index = w;
  r.folder = mediaCacheFolder(main);
  r.cat = itemText(main, "cat");
  r.name = itemText(main, "name");
  r.ent = itemText(main, "ent");
  r.reuse_if_same_ent = itemText(main, "reuse_if_same_ent") != "0";
  r.info = itemText(sub, "info");
  r.jsobj = itemText(sub, "jsobj");
  e.Global_XMLToPlay[static_cast<size_t>(w)] = std::move(r);
  e.Global_XMLToPlay_savedIndex_index = w + 1;
  return Outcome::Written;
}

// The count stops at numitems: with numitems 2 it goes 0, 1, 2, 2. endBlockPick compares for
// equality and relies on that.
void PlaylistWalker::countOne(SubPlaylistState& st) {
  if (!(st.itemsrodados >= numericValue(st.numitems))) st.itemsrodados += 1;
}

void PlaylistWalker::endBlockPick(SubPlaylistState& st, int i, int k) {
  Engine& e = app_.engine;
  if (st.itemsrodados == numericValue(st.numitems)) {
    st.itemsrodados = 0;
    e.Global_XMLPrincipal_addDinamicItem_savedIndex = i + 1;
    e.Global_XMLPrincipal_addDinamicItem_savedIndexSubItem = 0;
  } else {
    e.Global_XMLPrincipal_addDinamicItem_savedIndexSubItem = k + 1;
  }
}

}  // namespace krw
