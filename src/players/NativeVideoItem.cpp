/*
 * Plays a playlist video in the native view and moves its slot along with timers. Playing loads
 * the file, then arms the disposal of the item before, the almost-over step that lets another item
 * be added, and the end. The end action repeats the item, starts a loaded next one, or polls once
 * a second until one of the two happens. The callbacks keep slot indexes and look the slot up
 * again when they run, since a pointer taken earlier may no longer be valid.
 */
#include "players/NativeVideoItem.h"

#include <cmath>

#include "engine/Engine.h"
#include "engine/ItemTiming.h"
#include "platform/display/Stage.h"
#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

constexpr double kUnknownLengthSeconds = 60;
// These three delays replace the length-based ones while mediaPlayerHandleEmpty() is true, so the
// slot still moves on within seconds instead of waiting out a video's length.
constexpr double kNoViewDisposeSeconds = 1;
constexpr double kNoViewAlmostOverSeconds = 1;
constexpr double kNoViewEndSeconds = 5;
constexpr double kSafetyEndExtraSeconds = 120;
constexpr double kQuickAddBelowSeconds = 2;
constexpr double kRecreateNextSeconds = 0.5;
constexpr int kEndPollMs = 1000;
constexpr int kEndPollTicks = 5;
constexpr int kEndPollTicksAfterError = 15;
constexpr int kRepeatsBeforeForcing = 2;

// Brings a pending timer's action forward; the liveness test also covers a handle that was never
// armed.
void complete(Delay& timer) {
  if (isLive(timer)) timer->complete();
}

}  // namespace

double nativeVideoLength(std::optional<double> length) {
  // Infinity takes the 60 s too, while 0 is finite and passes through unchanged.
  return length && std::isfinite(*length) ? *length : kUnknownLengthSeconds;
}

ItemSlot* NativeVideoItem::slotAt(int slot) { return app_.engine.slotAt(slot); }

void NativeVideoItem::add(int recordPosition) {
  Engine& engine = app_.engine;
  if (app_.shell.Global_appIraFechar) return;
  const int slot = engine.beginItemSlot(recordPosition);
  ItemSlot* s = slotAt(slot);
  if (!s) return;
  const PlayRecord& record = engine.Global_XMLToPlay[static_cast<size_t>(recordPosition)];
  s->width = record.width;
  s->height = record.height;
  s->volume = record.audio ? 1 : 0;
  s->resource = record.resource.value_or("");
  s->video_mediaplayer = true;
  s->videoinwebview = false;
  engine.itemSlotLoaded(slot);
  engine.check_if_is_awaiting_to_Play(slot);
}

void NativeVideoItem::play(int i) {
  Engine& engine = app_.engine;
  auto& players = app_.players;
  ItemSlot* s = slotAt(i);
  if (!s || app_.shell.Global_appIraFechar) return;
  // The poll belongs to the player, not to a slot, so one left over from an earlier end would act
  // on its old indexes while this item plays.
  killAndClear(endPoll_);
  const int p = engine.getPreviousIndex_of_Global_arrayChildrens(i);
  const int n = engine.getNextIndex_of_Global_arrayChildrens(i);
  engine.Global_imInIDLE = false;
  s->playing = 1;
  app_.platform.stage.setFrameRate(players.Global_videoMediaPlayerFramerate);
  players._enviarContainers_ParaTras();
  // Set before the view is created or loaded, because the view's own methods find their slot
  // through this index.
  players.Global_MediaPlayerVideo_indexAtualEmExecucao = i;
  // In recreate mode _mediaplayer_carregar builds the view itself, after a delay. Otherwise this
  // call creates one only when none is active.
  if (!players.Global_MediaPlayer_recriarOnPlay) players._mediaplayer_criar();
  // The slot's volume becomes plain off or on, 0 or 1, and the global audio status can then
  // override it either way.
  int volume = s->volume > 0 ? 1 : 0;
  if (players.Global_audioHabilitado_status == Global_audioHabilitado_status_DESABILITADO) volume = 0;
  if (players.Global_audioHabilitado_status == Global_audioHabilitado_status_SEMPREATIVO) volume = 1;
  players._mediaplayer_carregar(s->resource, volume);
  const double length = nativeVideoLength(s->length);
  armDisposePrevious(i, p, length);
  // The same slot played again leaves the item before it alone.
  if (s->repetir) engine._kill_all_sub_delayedcalls_in_item(i);
  // Assigned after the test above, which needs the old value. A slot that is not loaded gets the
  // repeat flag, which endAction checks before it looks at the next item.
  s->repetir = !s->carregado;
  app_.upkeep.Global_Status = "reproduzindo";
  engine.Global_itensExecutados += 1;
  armAlmostOver(i, length);
  armEnd(i, n, length);
}

// With a view, the item before goes after a third of the length: 90 s gives 30 s. The called flag
// is set before the disposal and checked first, so the step runs once per arming even if
// recoverFromFailure completes it early.
void NativeVideoItem::armDisposePrevious(int i, int p, double length) {
  ItemSlot& s = *slotAt(i);
  s._disposeItemAnterior_time = app_.players.mediaPlayerHandleEmpty() ? kNoViewDisposeSeconds : length / 3;
  s._disposeItemAnterior_called = false;
  s._disposeItemAnterior_delayedCall = app_.platform.timers.delayedCall(s._disposeItemAnterior_time, [this, i, p] {
    ItemSlot* item = slotAt(i);
    if (!item || item->_disposeItemAnterior_called) return;
    item->_disposeItemAnterior_called = true;
    app_.engine._dispose_item(p);
  });
}

void NativeVideoItem::armAlmostOver(int i, double length) {
  ItemSlot& s = *slotAt(i);
  const double t = almostOverDelay(length);
  s.timeToOut_itemRodando = app_.players.mediaPlayerHandleEmpty() ? kNoViewAlmostOverSeconds : t;
  s.timeToOut_itemRodando_called = false;
  // The callback receives t, the delay worked out from the length, so the choice between the quick
  // and the normal add follows the video even when the timer itself ran on the 1 s delay.
  s.timeToOut_itemRodando_delayedCall = app_.platform.timers.delayedCall(s.timeToOut_itemRodando, [this, i, t] {
    ItemSlot* item = slotAt(i);
    if (!item || item->timeToOut_itemRodando_called) return;
    item->timeToOut_itemRodando_called = true;
    Engine& engine = app_.engine;
    if (item->player_error || item->just_next) return engine.addDinamicItem_and_Play(true);
    if (t < kQuickAddBelowSeconds) {
      engine.addDinamicItemRapidamente();
    } else {
      engine.setGlobal_podeAddItem(1);
    }
  });
}

// With a view the timer falls 120 s after the video's length, so 30 s gives 150 s.
void NativeVideoItem::armEnd(int i, int n, double length) {
  ItemSlot& s = *slotAt(i);
  s.delayedcall_time = app_.players.mediaPlayerHandleEmpty() ? kNoViewEndSeconds : length + kSafetyEndExtraSeconds;
  s.delayedcall_killed = false;
  s.delayedcall_called = false;
  s.delayedcall = app_.platform.timers.delayedCall(s.delayedcall_time, [this, i, n] {
    if (ItemSlot* item = slotAt(i)) item->delayedcall_called = true;
    endAction(i, n);
  });
}

// The order of the checks matters: a flagged repeat wins unless the item has player_error or
// just_next set, then a loaded next item starts, then a failure is handled, and only what is left
// waits in the poll.
void NativeVideoItem::endAction(int i, int n) {
  ItemSlot* s = slotAt(i);
  if (!s) return;
  if (s->repetir && !s->player_error && !s->just_next) return app_.engine._item_repetir(i);
  if (slotAt(n)->carregado) return playNext(n, true);
  if (recoverFromFailure(*s)) return;
  startEndPoll(i, n);
}

bool NativeVideoItem::recoverFromFailure(ItemSlot& s) {
  if (!s.player_error && !s.just_next) return false;
  if (!s._disposeItemAnterior_called) complete(s._disposeItemAnterior_delayedCall);
  if (s.player_error) {
    auto& store = app_.store;
    const PlayRecord& record = app_.engine.Global_XMLToPlay[static_cast<size_t>(s.indexItemXMLToPlay)];
    auto& table = store.cacheFiles.Global_cacheResources_Status;
    if (auto status = table.find(record.onlineresource); status != table.end() && ++status->second.count_fails > 2)
      store.cacheFiles.deleteResourceInCache(record.folder, record.cachename, record.onlineresource);
  }
  // If the almost-over step has already run it cannot be used again, and false sends the caller to
  // the poll. Otherwise completing it now takes its add-and-play branch, because player_error or
  // just_next is set.
  if (s.timeToOut_itemRodando_called) return false;
  complete(s.timeToOut_itemRodando_delayedCall);
  return true;
}

// Without the slot's own flag this needs a third repeat, a nonzero alertInfo and more than one
// item in the "main" list.
bool NativeVideoItem::mayForceNext(const ItemSlot& s) const {
  const auto& totals = app_.engine.Global_PlayListTotalItems;
  const auto main = totals.find("main");
  const bool manyItems = main != totals.end() && main->second > 1;
  return s.pode_usar_delayedcall_forcado || (s.repeticoes > kRepeatsBeforeForcing && s.alertInfo != 0 && manyItems);
}

void NativeVideoItem::startEndPoll(int i, int n) {
  killAndClear(endPoll_);
  // Shared, so that the count lives on from one tick of the interval to the next.
  auto ticks = std::make_shared<int>(0);
  endPoll_ = app_.platform.timers.intervalMs(kEndPollMs, [this, i, n, ticks] {
    ItemSlot* s = slotAt(i);
    const ItemSlot* next = slotAt(n);
    if (!s || !next) return killAndClear(endPoll_);
    const double limit = s->player_error ? kEndPollTicksAfterError : kEndPollTicks;
    if (!s->repetir) {
      // The next item may have been started another way meanwhile; it is not started twice.
      if (next->carregado) {
        killAndClear(endPoll_);
        if (next->playing != 1) playNext(n, true);
        return;
      }
      // With the limit of 5, the quick add opens at the fourth tick, when the count is 3 and above
      // 2.5. A tick that adds does not raise the count. If no tick adds, the count reaches 6 on
      // the sixth tick and the item repeats; after an error that takes sixteen ticks.
      if (*ticks > limit / 2 && mayForceNext(*s)) {
        app_.engine.addDinamicItemRapidamente();
      } else {
        *ticks += 1;
      }
    }
    if (*ticks > limit || s->repetir) {
      killAndClear(endPoll_);
      app_.engine._item_repetir(i);
    }
  });
}

void NativeVideoItem::playNext(int n, bool) {
  app_.upkeep.chamar_IDLE_viaTimer();
  if (!app_.players.Global_MediaPlayer_recriarOnPlay) return app_.engine.playProximoItem(n);
  // In recreate mode the next start waits half a second.
  app_.platform.timers.delayedCall(kRecreateNextSeconds, [this, n] { app_.engine.playProximoItem(n); });
}

bool NativeVideoItem::repeat(int i) {
  ItemSlot* s = slotAt(i);
  // A slot is live only while disposed holds a negative number. As dispose writes 0, a disposed
  // slot is not repeated and a second dispose does nothing.
  if (!s || !s->disposed || *s->disposed >= 0) return false;
  app_.players._mediaplayer_repeat();
  app_.upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(i);
  app_.engine._re_set_delayedcalls_to_nextitem_in_item(i);
  return true;
}

void NativeVideoItem::pause(int) { app_.players._mediaplayer_pause(); }
void NativeVideoItem::resume(int) { app_.players._mediaplayer_play(); }

void NativeVideoItem::dispose(int i, bool) {
  ItemSlot* s = slotAt(i);
  if (!s || !s->disposed || *s->disposed >= 0) return;
  s->disposed = 0;
  s->carregado = false;
  // The record is emptied in place rather than erased, which keeps the positions that other slots
  // hold valid. The view is left alone, since the following item may already be playing in it.
  app_.engine.Global_XMLToPlay[static_cast<size_t>(s->indexItemXMLToPlay)] = {};
}

}  // namespace krw
