/*
 * Kills, restarts, pauses and resumes the delayed calls stored in a slot. The public methods
 * supply a slot number and a member pointer, and four small helpers do the work on that field,
 * passing over a missing slot or an unset timer. The group methods treat the same three timers as
 * one set: almost over, end and delayed log. Disposing an item goes through its kind's player
 * first and then kills all five timers, spread over several frames.
 */
#include <initializer_list>

#include "engine/Engine.h"
#include "shell/PlayerApp.h"

namespace krw {
namespace {

using Handle = Delay SlotTimers::*;
using Mark = bool SlotTimers::*;

constexpr Handle kAlmostOver = &SlotTimers::timeToOut_itemRodando_delayedCall;
constexpr Handle kEnd = &SlotTimers::delayedcall;
constexpr Handle kDelayedLog = &SlotTimers::delayedCall_SetMsgPutPlayerOnlineLog;
constexpr Handle kDisposePrevious = &SlotTimers::_disposeItemAnterior_delayedCall;
constexpr Handle kPing = &SlotTimers::delayedCall_ping_info;

// The order in which all five are killed.
constexpr Handle kKillOrder[] = {kDisposePrevious, kEnd, kPing, kAlmostOver, kDelayedLog};
constexpr int kStaggerFrames = 2;

void kill(ItemSlot* slot, Handle handle) {
  if (!slot) return;
  if (slot->*handle) (slot->*handle)->kill();
  (slot->*handle).reset();
}

// Does nothing when the slot holds no such timer, and then the marks stay as they were. The marks
// are cleared before the restart, so the called and killed flags of the earlier run do not carry
// over into the new one.
void restart(ItemSlot* slot, Handle handle, std::initializer_list<Mark> marks) {
  if (!slot || !(slot->*handle)) return;
  for (const Mark mark : marks) slot->*mark = false;
  (slot->*handle)->restart();
}

void pause(ItemSlot* slot, Handle handle) {
  if (slot && slot->*handle) (slot->*handle)->pause();
}

void resume(ItemSlot* slot, Handle handle) {
  if (slot && slot->*handle) (slot->*handle)->resume();
}

}  // namespace

void Engine::_kill_timeoutitemrodando_delayedcall_in_item(int slot) { kill(slotAt(slot), kAlmostOver); }
void Engine::_kill_delayedcall_delayedcall_in_item(int slot) { kill(slotAt(slot), kEnd); }
void Engine::_kill_delayedcall_SetMsgPutPlayerOnlineLog_in_item(int slot) { kill(slotAt(slot), kDelayedLog); }

void Engine::_kill_all_sub_delayedcalls_in_item(int slot, bool staggered) {
  ItemSlot* s = slotAt(slot);
  if (!s) return;
  if (!staggered) {
    for (const Handle handle : kKillOrder) kill(s, handle);
    return;
  }
  // The kills are spread over a few frames, and each takes the handle the slot holds now: an
  // item put into the same slot before the last one runs keeps its own timers.
  int frames = kStaggerFrames;
  for (const Handle handle : kKillOrder) {
    // Each callback holds its own copy of the handle, taken now, so it can still kill the timer
    // after the slot record was blanked in between, as emptyAllSlots does right after
    // _dispose_item. With a stagger of 2 the five kills are due after 2, 4, 6, 8 and 10 frames.
    app_.platform.timers.delayedCallFrames(frames, [this, slot, handle, armed = s->*handle] {
      if (armed) armed->kill();
      ItemSlot* now = slotAt(slot);
      if (now && now->*handle == armed) (now->*handle).reset();
    });
    frames += kStaggerFrames;
  }
}

void Engine::_re_set_timeToOut_itemRodando_delayedCall_in_item(int slot) {
  restart(slotAt(slot), kAlmostOver, {&SlotTimers::timeToOut_itemRodando_called});
}
void Engine::_re_set_delayedcall_delayedcall_in_item(int slot) {
  restart(slotAt(slot), kEnd, {&SlotTimers::delayedcall_killed, &SlotTimers::delayedcall_called});
}
void Engine::_re_set_delayedcall_SetMsgPutPlayerOnlineLog_in_item(int slot) {
  restart(slotAt(slot), kDelayedLog, {&SlotTimers::delayedCall_SetMsgPutPlayerOnlineLog_called});
}
// Each of the three acts on its own, so a slot that lacks one of these timers still gets the
// others restarted.
void Engine::_re_set_delayedcalls_to_nextitem_in_item(int slot) {
  _re_set_timeToOut_itemRodando_delayedCall_in_item(slot);
  _re_set_delayedcall_delayedcall_in_item(slot);
  _re_set_delayedcall_SetMsgPutPlayerOnlineLog_in_item(slot);
}

void Engine::_pause_timeToOut_itemRodando_delayedCall_in_item(int slot) { pause(slotAt(slot), kAlmostOver); }
void Engine::_pause_delayedcall_delayedcall_in_item(int slot) { pause(slotAt(slot), kEnd); }
void Engine::_pause_delayedcall_SetMsgPutPlayerOnlineLog_in_item(int slot) { pause(slotAt(slot), kDelayedLog); }
void Engine::_pause_delayedcalls_to_nextitem_in_item(int slot) {
  _pause_timeToOut_itemRodando_delayedCall_in_item(slot);
  _pause_delayedcall_delayedcall_in_item(slot);
  _pause_delayedcall_SetMsgPutPlayerOnlineLog_in_item(slot);
}

void Engine::_resume_timeToOut_itemRodando_delayedCall_in_item(int slot) { resume(slotAt(slot), kAlmostOver); }
void Engine::_resume_delayedcall_delayedcall_in_item(int slot) { resume(slotAt(slot), kEnd); }
void Engine::_resume_delayedcall_SetMsgPutPlayerOnlineLog_in_item(int slot) { resume(slotAt(slot), kDelayedLog); }
void Engine::_resume_delayedcalls_to_nextitem_in_item(int slot) {
  _resume_timeToOut_itemRodando_delayedCall_in_item(slot);
  _resume_delayedcall_delayedcall_in_item(slot);
  _resume_delayedcall_SetMsgPutPlayerOnlineLog_in_item(slot);
}

void Engine::_dispose_item(std::optional<int> indexAtualEmExecucao) {
  if (!indexAtualEmExecucao) return;
  const int slot = *indexAtualEmExecucao;
  const ItemSlot* s = slotAt(slot);
  // A slot whose disposed field is unset or 0 is passed over, and neither the player nor the
  // timers are touched.
  if (!s || !s->disposed || *s->disposed == 0) return;
  itemKindPlayerOfSlot(slot).dispose(slot, false);
  _kill_all_sub_delayedcalls_in_item(slot, true);
}

}  // namespace krw
