#include "engine/Engine.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "web/Web.h"

namespace krw {

// One hold at a time on the item on screen: its three item timers and the media of its kind.
// A timeline hold (working hours, a user in the interactive screensaver) is released only by
// resumeTimeline; a pause of the application-state path (HOME) only by _resume_current_item, so
// an activation never releases a timeline hold.

void Engine::pauseTimeline(bool hide) {
  if (!Global_TimelineIniciada || Global_TimelinePausada) return;
  if (Global_itemHold == ItemHold::None) holdSlot(hide);
  Global_itemHold = ItemHold::Timeline;
  Global_TimelinePausada = true;
}

void Engine::resumeTimeline() {
  if (!Global_TimelineIniciada || !Global_TimelinePausada) return;
  releaseSlot();
  Global_itemHold = ItemHold::None;
  Global_TimelinePausada = false;
}

void Engine::_pause_current_item(bool hide) {
  if (!Global_TimelineIniciada || Global_itemHold != ItemHold::None) return;
  holdSlot(hide);
  Global_itemHold = ItemHold::AppState;
}

void Engine::_resume_current_item() {
  if (!Global_TimelineIniciada || Global_itemHold != ItemHold::AppState) return;
  releaseSlot();
  Global_itemHold = ItemHold::None;
}

// The slot on screen, not the preloaded next one: that one stays held by the paused end of
// the item before it.
void Engine::holdSlot(bool hide) {
  const int slot = getCurrentPlayingItem();
  Global_paused_indexAtualEmExecucao = slot;
  _pause_delayedcalls_to_nextitem_in_item(slot);
  itemKindPlayerOfSlot(slot).pause(slot);
  const auto kind = itemKindOf(Global_arrayChildrens[static_cast<size_t>(slot)]);
  if (hide && usesWebViewWhileHeld(kind)) app_.web.ocultar_webview();
}

void Engine::releaseSlot() {
  const int slot = Global_paused_indexAtualEmExecucao;
  _resume_delayedcalls_to_nextitem_in_item(slot);
  itemKindPlayerOfSlot(slot).resume(slot);
  const auto kind = itemKindOf(Global_arrayChildrens[static_cast<size_t>(slot)]);
  if (usesWebViewWhileHeld(kind)) app_.web.mostrar_webview();
}

// The web kinds whose view is hidden while held; a video in the web view keeps playing there.
bool Engine::usesWebViewWhileHeld(std::optional<ItemKind> kind) {
  return kind == ItemKind::Webview || kind == ItemKind::Entertainment || kind == ItemKind::GifInWebview;
}

void Engine::activate_anti_freeze_pause_handler(double seconds) {
  Global_antiFreeHandler = app_.platform.timers.delayedCall(seconds, [this] {
    if (app_.shell.Global_isForeground) _resume_current_item();
  });
}

void Engine::desactivate_anti_freeze_pause_handler() { killAndClear(Global_antiFreeHandler); }

}  // namespace krw
