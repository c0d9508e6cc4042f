#include "engine/Engine.h"
#include "platform/display/Stage.h"
#include "players/ComposedScreen.h"
#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

constexpr double kFadeSeconds = 1;
constexpr double kFirstSlotLogDelay = 1;
constexpr double kEndPollSeconds = 1;
constexpr int kEndPollMisses = 3;

}  // namespace

void ComposedScreenItem::playLog(const std::string& info) {
  app_.upkeep.SetMsgPutPlayerOnlineLog("{INFO::" + info + "}", std::to_string(app_.platform.clock.wallMs()));
}

void ComposedScreenItem::playEntretenimento(int slot, bool changeSubItem) {
  if (app_.shell.Global_appIraFechar) return;
  ItemSlot* s = slotAt(slot);
  auto screen = composedAt(slot);
  if (!s || !screen || screen->disposed() || !screen->loader || screen->subitems.empty()) return;
  s->playing = 1;
  if (!changeSubItem && !s->repetir) {
    app_.upkeep.Global_Status = "reproduzindo";
    const std::string info = screen->subitems.front().info;
    if (slot == 0) {
      app_.platform.timers.delayedCall(kFirstSlotLogDelay, [this, info] { playLog(info); });
    } else {
      playLog(info);
    }
    TemplateInstance& t = screen->loader->instance();
    t.setOpacity(t.root(), 1);
    t.setVisible(t.root(), true);
    app_.players.stillItemCrossFade(slot, false, app_.players.Global_idleFramerate);
    app_.engine.Global_arrayChildrens_indexAtualEmExecucao = slot;
  } else {
    showSwap(slot, *screen);
  }
  app_.engine.armItemTimers(slot, [this, slot] { endOfItem(slot); });
}

// The newest prepared sub-item replaces what is on screen; one that is not ready leaves the
// screen as it stands.
void ComposedScreenItem::showSwap(int slot, ComposedSlot& screen) {
  ItemSlot& s = *slotAt(slot);
  if (s.repetir) {
    if (screen.index_subitems != -1) ++screen.index_subitems;
    const ComposedScreenRecord* r = record(screen.chaveItemXMLToPlay, screen.indexItemXMLToPlay);
    if (r && screen.index_subitems == static_cast<int>(r->subitems.size()) - 1) screen.index_subitems = 0;
    s.repetir = false;
  }
  Players& players = app_.players;
  app_.platform.stage.setFrameRate(players.Global_normalFramerate);
  const PreparedSubItem& next = screen.subitems.back();
  if (!next.carregado) {
    app_.shell.myTrace(kTraceDebug, "playEntretenimento: sub-item not loaded in time", next.name);
    app_.platform.stage.setFrameRate(players.Global_idleFramerate);
    return;
  }
  TemplateInstance& t = screen.loader->instance();
  t.fade(next.tweenout, 0, kFadeSeconds, {});
  t.fade(next.tweenin, 1, kFadeSeconds, [this, info = next.info] {
    app_.platform.stage.setFrameRate(app_.players.Global_idleFramerate);
    playLog(info);
  });
}

void ComposedScreenItem::endOfItem(int slot) {
  auto screen = composedAt(slot);
  if (!screen || screen->disposed()) return;
  app_.engine.Global_imInIDLE = false;
  killAndClear(screen->endPoll);
  auto misses = std::make_shared<int>(0);  // the timer runs a copy of its task each time
  screen->endPoll =
      app_.platform.timers.repeatCall(kEndPollSeconds, [this, slot, misses] { endPollTick(slot, *misses); });
}

void ComposedScreenItem::endPollTick(int slot, int& misses) {
  ItemSlot* s = slotAt(slot);
  auto screen = composedAt(slot);
  if (!s || !screen || screen->disposed()) return;
  Engine& engine = app_.engine;
  if (screen->chamarproximoitem) {
    screen->chamarproximoitem = false;
    killAndClear(screen->endPoll);
    swapIn(slot);
    return;
  }
  if (!s->repetir) {
    const int next = engine.getNextIndex_of_Global_arrayChildrens(slot);
    if (engine.Global_arrayChildrens[static_cast<size_t>(next)].carregado) {
      killAndClear(screen->endPoll);
      engine.playProximoItem(next);
      return;
    }
    ++misses;
  }
  if (misses > kEndPollMisses || s->repetir) {
    killAndClear(screen->endPoll);
    s->repetir = true;
    if (screen->index_subitems == -1) screen->index_subitems = 0;
    multielements_changeTimeline(screen->chaveItemXMLToPlay, screen->indexItemXMLToPlay, screen->index_subitems, true);
  }
}

void ComposedScreenItem::_entretenimento_dispose(int slot) {
  ItemSlot* s = slotAt(slot);
  auto screen = composedAt(slot);
  if (!s || !screen || screen->disposed() || !screen->loader) return;
  // The pictures of every prepared sub-item go with the template that holds them.
  screen->subitems.clear();
  screen->dispose();
  s->loader.reset();
  s->disposed = 0;
  s->carregado = false;
}

// No play record of the ring is a composed screen: the add is reached only through the play list.
void ComposedScreenItem::add(int) { app_.engine.passOverRecord(); }

void ComposedScreenItem::play(int slot) { playEntretenimento(slot); }

// The slot on screen plays again with its newest prepared sub-item. The engine starts only slots
// that are not on screen, so the kind plays it itself; the watchdog counts a fresh showing.
void ComposedScreenItem::swapIn(int slot) {
  app_.engine.Global_antiItemFreezerHandler_current_item_timing_reset = true;
  playEntretenimento(slot, true);
}

void ComposedScreenItem::playNext(int slot, bool) {
  app_.engine.playProximoItem(app_.engine.getNextIndex_of_Global_arrayChildrens(slot));
}

bool ComposedScreenItem::repeat(int slot) {
  ItemSlot* s = slotAt(slot);
  if (!s || s->disposed != -1) return false;
  s->repetir = true;
  playEntretenimento(slot);
  return true;
}

void ComposedScreenItem::dispose(int slot, bool) { _entretenimento_dispose(slot); }

}  // namespace krw
