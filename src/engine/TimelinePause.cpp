#include "shell/PlayerApp.h"

namespace krw {

// Holding the timeline holds the three item timers of the slot and the media of its kind.

void Engine::pauseTimeline(bool hide) {
  if (!Global_TimelineIniciada || Global_TimelinePausada) return;
  _pause_current_item(hide);
  Global_TimelinePausada = true;
}

void Engine::resumeTimeline() {
  if (!Global_TimelineIniciada || !Global_TimelinePausada) return;
  _resume_current_item();
  Global_TimelinePausada = false;
}

void Engine::_pause_current_item(bool) {
  if (!Global_TimelineIniciada || Global_TimelinePausada) return;
  Global_paused_indexAtualEmExecucao = getCurrent_indexAtualEmExecucao();
  _pause_delayedcalls_to_nextitem_in_item(Global_paused_indexAtualEmExecucao);
  itemKindPlayerOfSlot(Global_paused_indexAtualEmExecucao).pause(Global_paused_indexAtualEmExecucao);
}

void Engine::_resume_current_item() {
  if (!Global_TimelineIniciada || !Global_TimelinePausada) return;
  _resume_delayedcalls_to_nextitem_in_item(Global_paused_indexAtualEmExecucao);
  itemKindPlayerOfSlot(Global_paused_indexAtualEmExecucao).resume(Global_paused_indexAtualEmExecucao);
}

}  // namespace krw
