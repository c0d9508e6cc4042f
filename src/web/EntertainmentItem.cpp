/*
 * Shows entertainment pages in the web view, one playlist slot per item. Adding an item copies its
 * record into the slot and either loads the page ahead or leaves that to the moment of play,
 * depending on what the item before it is. The handover then loads the page, passes new data to
 * the one on screen, or starts the one loaded ahead. Playing reports the showing and arms the
 * timers for the next item and for the end; a page that failed to load skips the report and gets
 * short times.
 */
#include <cmath>

#include "engine/Engine.h"
#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/SafePath.h"
#include "upkeep/Upkeep.h"
#include "web/PageUrl.h"
#include "web/Web.h"
#include "web/WebItems.h"

namespace krw {
namespace {

constexpr double kAfterExitSeconds = 0.25;
constexpr double kEndWaitBeforeFirstMessage = 5;

// Almost over for entertainment pages: half the length from 10 s on and for the shortest items.
double almostOver(std::optional<double> length) {
  // A missing, infinite or NaN length counts as 0. Results in seconds: 0 gives 1.1, 2 gives 1, 9
  // gives 1.1 and 10 gives 5.
  const double l = length && std::isfinite(*length) ? *length : 0;
  if (l <= 0) return 1.1;
  if (l <= 2) return l / 2;
  if (l < 10) return 1.1;
  return l / 2;
}

}  // namespace

std::optional<std::string> EntertainmentItem::pageAddress(int slot) {
  ItemSlot& s = *slotAt(slot);
  if (!isSafeSegment(s.cat)) {
    // The category names a folder below the package: nothing else may be reached through it.
    s.url_failed_to_load = true;
    app_.shell.errorReport.PutOnlineError("entretenimentowebview: refused category " + s.cat,
                                          FormFields{{"item", s.name}});
    // Without an address handOver loads nothing, and the failure flag makes play skip the proof
    // and end the item after 2 s.
    return std::nullopt;
  }
  const bool vertical = app_.upkeep.getTVVerticalStatus();
  return localPage(slot, "cache/entretenimentos/" + s.cat + "/" + (vertical ? "v" : "h") + ".html",
                   packagePageQuery(slot, true));
}

void EntertainmentItem::add(int recordPosition) {
  const int slot = beginSlot(recordPosition);
  if (slot == Engine::kNoSlot) return;
  Engine& engine = app_.engine;
  ItemSlot& s = *slotAt(slot);
  const PlayRecord& record = engine.Global_XMLToPlay[static_cast<size_t>(recordPosition)];
  s.cat = record.cat;
  s.ent = record.ent;
  const auto& last = engine.Global_UltimoItemExibido;
  // The same entertainment means the same hash as the last item shown, or an equal ent where the
  // record allows reuse. The test for an empty ent keeps two records without one from matching.
  s.mesmo_entretenimento =
      last.hash == record.hash || (record.reuse_if_same_ent && !record.ent.empty() && record.ent == last.ent);
  const ItemSlot& previous = previousOf(slot);
  const auto previousKind = itemKindOf(previous);
  // Loading ahead replaces what the web view holds, so it is chosen only for the first item or
  // after a photo or media player video.
  const bool ahead = engine.Global_itensExecutados == 0 || previousKind == ItemKind::Photo ||
                     previousKind == ItemKind::VideoMediaPlayer;
  loadPageAheadOrAtPlay(slot, ahead, [this, slot] { return pageAddress(slot); });
  finishAdd(slot, record.ent);
}

void EntertainmentItem::loadAtPlay(int slot, const std::string& address) {
  Web& web = app_.web;
  // Kept in the slot because a following slot that reuses this page copies the address from here.
  slotAt(slot)->pageAddress = address;
  web.carregar_local_webview(address, true);
  if (!web.Global_JS_to_AS_Calledback)
    web._webviewentretenimento_init_wait_js_binding(slot, app_.shell.Global_Android5_ou_superior ? 2 : 4);
}

void EntertainmentItem::handOver(int slot) {
  ItemSlot& s = *slotAt(slot);
  Web& web = app_.web;
  const int p = app_.engine.getPreviousIndex_of_Global_arrayChildrens(slot);
  const ItemSlot& previous = *slotAt(p);
  if (s.carregar_no_play && !s.mesmo_entretenimento) {
    // Looked up now, so that a missing page is known before the item reports its showing.
    const auto address = pageAddress(slot);
    if (!address) return;
    // With transitions on, an outgoing web page gets exit() and a quarter of a second before the
    // new page replaces it.
    const bool exitFirst = app_.players.Global_usarTransicao &&
                           (itemKindOf(previous) == ItemKind::Entertainment || previous.videoinwebview);
    if (exitFirst) {
      web.evaluate("exit();");
      later(kAfterExitSeconds, [this, slot, address = *address] { loadAtPlay(slot, address); });
    } else {
      loadAtPlay(slot, *address);
    }
  } else if (s.carregar_no_play) {
    // The page on screen serves this slot too: its messages now name this slot.
    s.pageAddress = previous.pageAddress;
    web.evaluate("updateGlobalArgIndex(" + std::to_string(slot) + ");");
    web.evaluate(pageCallWithObject("update", s.jsobj));
  } else if (s.pronto) {
    // The page loaded ahead is ready and gets its data now; one that is not ready yet is watched
    // instead.
    web._entretenimento_evaluate_init_js(slot);
  } else {
    web._webviewentretenimento_init_wait_js_binding(slot, app_.shell.Global_Android5_ou_superior ? 1 : 2);
  }
}

void EntertainmentItem::play(int slot) {
  ItemSlot* s = startPlay(slot);
  if (!s) return;
  Engine& engine = app_.engine;
  if (!s->url_failed_to_load) sendProof(slot);
  engine.Global_itensExecutados += 1;
  // A page that cannot show asks for the next item at once.
  armAlmostOver(slot, s->url_failed_to_load ? almostOver(0) : almostOver(s->length), true);
  const double l = s->length.value_or(0);
  // Until a page has called back, 5 s are added for its start. A length of 10 ends after 9.5 s
  // with contact and after 14.5 s without; a length up to 2, or a failed page, ends after 2 s.
  const double base = app_.web.Global_JS_to_AS_Calledback ? l : l + kEndWaitBeforeFirstMessage;
  armEnd(slot, l > 2 && !s->url_failed_to_load ? base - 0.5 : 2);
}

bool EntertainmentItem::repeat(int slot) {
  ItemSlot* s = liveSlot(slot);
  if (!s) return false;
  // A failed page is not reported again, but its timers are still set anew so that the playlist
  // moves on.
  if (!s->url_failed_to_load) app_.upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(slot);
  app_.engine._re_set_delayedcalls_to_nextitem_in_item(slot);
  return true;
}

}  // namespace krw
