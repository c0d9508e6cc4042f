#include <memory>

#include "engine/Engine.h"
#include "engine/ItemTiming.h"
#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "upkeep/Upkeep.h"
#include "web/PageUrl.h"
#include "web/Web.h"
#include "web/WebItems.h"

namespace krw {
namespace {

constexpr double kAfterExitSeconds = 0.25;
constexpr double kEndAfterLengths = 1.5;
constexpr double kEndOfMissingPageSeconds = 2;
constexpr int kEndPollMs = 1000;
constexpr int kMissesBeforeRepeat = 5;
constexpr int kWatchAtPlaySeconds = 4;
constexpr int kWatchPreloadedSeconds = 2;

}  // namespace

void MediaPageItem::add(int recordPosition) {
  const int slot = beginSlot(recordPosition);
  if (slot == Engine::kNoSlot) return;
  ItemSlot& s = *slotAt(slot);
  keepRecord(s, app_.engine.Global_XMLToPlay[static_cast<size_t>(recordPosition)]);
  const bool ahead = app_.engine.Global_itensExecutados == 0 || itemKindOf(previousOf(slot)) == ItemKind::Photo;
  loadPageAheadOrAtPlay(slot, ahead, [this, slot] { return pageAddress(slot); });
  finishAdd(slot);
}

void MediaPageItem::play(int slot) {
  ItemSlot* s = startPlay(slot);
  if (!s) return;
  Engine& engine = app_.engine;
  const bool shown = !s->url_failed_to_load;
  if (shown) sendProof(slot);
  engine.Global_itensExecutados += 1;
  // A page that is missing asks for the next item at once and gives way to it after 2 s.
  const double length = shown ? s->length.value_or(0) : 0;
  armAlmostOver(slot, almostOverDelay(length), true);
  armEnd(slot, shown ? length * kEndAfterLengths : kEndOfMissingPageSeconds, [this](int ending) { endPoll(ending); });
}

void MediaPageItem::handOver(int slot) {
  ItemSlot& s = *slotAt(slot);
  Web& web = app_.web;
  if (!s.carregar_no_play) {
    if (s.url_failed_to_load) return;
    if (s.pronto) {
      initPreloadedPage(slot);
    } else {
      web._webviewentretenimento_init_wait_js_binding(slot, kWatchPreloadedSeconds);
    }
    return;
  }
  const ItemSlot& previous = previousOf(slot);
  if (reusesPageOf(previous)) {
    // The page on screen serves this slot too: its messages now name this slot.
    s.pageAddress = previous.pageAddress;
    web.evaluate("updateGlobalArgIndex(" + std::to_string(slot) + ");");
    web.evaluate(pageCallWithObject("update", s.jsobj));
    return;
  }
  // Looked up now, so that a missing page is known before the item reports its showing.
  const auto address = pageAddress(slot);
  if (!address) return;
  if (itemKindOf(previous) == ItemKind::Entertainment || previous.videoinwebview) {
    web.evaluate("exit();");
    later(kAfterExitSeconds, [this, slot, address = *address] { loadAtPlay(slot, address); });
  } else {
    loadAtPlay(slot, *address);
  }
}

void MediaPageItem::loadAtPlay(int slot, const std::string& address) {
  Web& web = app_.web;
  slotAt(slot)->pageAddress = address;
  web.carregar_local_webview(address, true);
  if (!web.Global_JS_to_AS_Calledback) web._webviewentretenimento_init_wait_js_binding(slot, kWatchAtPlaySeconds);
}

// Once a second: the next item starts as soon as it has loaded; the item repeats after six
// misses or when the walker chose it again. After the page said it is over, the walker is asked
// for an item every second instead.
void MediaPageItem::endPoll(int slot) {
  Engine& engine = app_.engine;
  auto misses = std::make_shared<int>(0);
  auto poll = std::make_shared<Delay>();
  *poll =
      app_.platform.timers.intervalMs(kEndPollMs, [this, &engine, slot, misses, poll, end = slotAt(slot)->delayedcall] {
        ItemSlot& s = *slotAt(slot);
        const auto stop = [poll] { killAndClear(*poll); };
        // Disposed meanwhile, or the slot holds another item by now.
        if (s.delayedcall != end) return stop();
        if (!s.repetir) {
          const int next = engine.getNextIndex_of_Global_arrayChildrens(slot);
          if (slotAt(next)->carregado) {
            stop();
            playNext(next, true);
            return;
          }
          ++*misses;
        }
        if (s.delayedcall_forcado && !s.repetir) {
          engine.addDinamicItemRapidamente();
        } else if (*misses > kMissesBeforeRepeat || s.repetir) {
          stop();
          engine._item_repetir(slot);
        }
      });
}

void MediaPageItem::updatePage(int slot) { app_.web.evaluate(pageCallWithObject("update", slotAt(slot)->jsobj)); }

bool MediaPageItem::repeat(int slot) {
  ItemSlot* s = liveSlot(slot);
  if (!s) return false;
  if (!s->url_failed_to_load) {
    updatePage(slot);
    app_.upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(slot);
  }
  app_.engine._re_set_delayedcalls_to_nextitem_in_item(slot);
  return true;
}

}  // namespace krw
