#include "shell/PlayerApp.h"

namespace krw {

// Holding the timeline holds the three item timers of the slot and the native view of a native
// video; the media of the other kinds (runtime video, web view) are not paused here.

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
  if (const ItemSlot* s = slotAt(Global_paused_indexAtualEmExecucao); s && itemKindOf(*s) == ItemKind::VideoMediaPlayer)
    app_.players._mediaplayer_pause();
}

void Engine::_resume_current_item() {
  if (!Global_TimelineIniciada || !Global_TimelinePausada) return;
  _resume_delayedcalls_to_nextitem_in_item(Global_paused_indexAtualEmExecucao);
  if (const ItemSlot* s = slotAt(Global_paused_indexAtualEmExecucao); s && itemKindOf(*s) == ItemKind::VideoMediaPlayer)
    app_.players._mediaplayer_play();
}

}  // namespace krw
