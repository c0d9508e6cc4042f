/*
 * Starts the item in a given slot and settles what the change leaves behind: a due restart, timers
 * of the item before it, and the hand-over between the web view and other players. playProximoItem
 * does the switch; for a slot that is not loaded yet it starts a poll, which calls it again once
 * loading is done. addDinamicItem_and_Play raises a flag that check_if_is_awaiting_to_Play uses up
 * when it is given a loaded slot. The previous item is taken to be the slot before n in the ring,
 * and it counts only once Global_itensExecutados is no longer 0.
 */
#include "engine/Engine.h"
#include "platform/display/Stage.h"
#include "platform/display/Tweens.h"
#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {
namespace {

constexpr double kRestartFadeSeconds = 1;
constexpr double kRestartAfterFadeSeconds = 1;
constexpr int kSlotPollMs = 333;
constexpr int kSlotPollReAddTicks = 60;
constexpr int kWebStartFrames = 2;
constexpr double kHideAfterExitSeconds = 1;
constexpr double kVideoAfterExitSeconds = 1.15;
constexpr double kVideoAfterHideSeconds = 0.15;

}  // namespace

// True means a restart is under way and the caller must start no item. Where restarting is not
// supported, the pending transition and its fallback are cancelled and play goes on.
bool Engine::restartAtItemChange(const std::string& fadingLayer, bool normalRateFirst) {
  auto& upkeep = app_.upkeep;
  if (!upkeep.Global_restartAppInTransition) return false;
  if (!app_.shell.Global_supportRestart) {
    upkeep.Global_delayedCall_RestartOrExit_kill();
    upkeep._set_auto_reiniciar_in_transition(false);
    return false;
  }
  const auto restart = [this] {
    // This restart replaces the fallback, which would otherwise restart a second time.
    app_.upkeep.Global_delayedCall_RestartOrExit_kill();
    app_.shell.set_AppVaiReiniciar(true);
    app_.platform.timers.delayedCall(kRestartAfterFadeSeconds, [this] { app_.upkeep.disposeAll_and_restartApp(); });
  };
  const auto& layers = app_.shell.Global_Containers;
  const auto layer = fadingLayer.empty() ? layers.end() : layers.find(fadingLayer);
  // With no layer to fade the restart sequence begins at once, though the final disposal still
  // waits its one second.
  if (layer == layers.end()) {
    restart();
    return true;
  }
  if (normalRateFirst) app_.platform.stage.setFrameRate(app_.players.Global_normalFramerate);
  app_.platform.tweens.fadeOut(layer->second, kRestartFadeSeconds, restart);
  return true;
}

void Engine::playProximoItem(int n) {
  ItemSlot* next = slotAt(n);
  if (app_.shell.Global_appIraFechar || !next || timelineRestarting_) return;
  // A replacement played the moment it loaded is asked for again by the end of the item it cut
  // short; a second start would arm a second set of timers and report the showing twice.
  if (next->playing == 1) {
    app_.shell.myTrace(kTraceDebug, "playProximoItem: already playing, slot", n);
    return;
  }
  Global_antiItemFreezerHandler_itemtoupdate_index = n;
  app_.web.clear_webviewentretenimento_init_wait_js_binding();
  const int p = getPreviousIndex_of_Global_arrayChildrens(n);
  const ItemSlot& previous = Global_arrayChildrens[static_cast<size_t>(p)];
  // Before the first item there is no previous one, and the empty name skips the fade.
  const std::string previousLayer = Global_itensExecutados != 0 ? previous.id_container : "";
  // Comes before the loaded test, so a due restart does not wait for a slow slot.
  if (restartAtItemChange(previousLayer, true)) return;
  if (!next->carregado) {
    playProximoItem_Interval(n);
    return;
  }
  const auto nextKind = itemKindOf(*next);
  const auto previousKind = itemKindOf(previous);
  const bool started = Global_itensExecutados != 0;
  const bool leavingWebview = started && isWebKind(previousKind) && !isWebKind(nextKind);
  const bool webviewToVideo = leavingWebview && isVideoKind(nextKind);
  const bool videoToWebview = started && !leavingWebview && isWebKind(nextKind) && isVideoKind(previousKind);
  // From video to video the player is kept; it is disposed of only when something else follows.
  if (started && !isVideoKind(nextKind) && isVideoKind(previousKind)) app_.players._mediaplayer_dispose();

  // While the previous slot is marked as playing, its end timers could still fire during the new
  // item.
  if (previous.playing == 1) endCutShort(p);

  ItemKindPlayer& player = itemKindPlayer(nextKind);
  const bool pageKind = nextKind == ItemKind::Webview || nextKind == ItemKind::Entertainment;
  if (nextKind == ItemKind::VideoMediaPlayer && webviewToVideo) {
    // started by the web view's hand-over below
  } else if (pageKind && videoToWebview) {
    // The video player has been disposed of above in this case, and the page starts two frames
    // later.
    app_.platform.timers.delayedCallFrames(kWebStartFrames, [&player, n] { player.play(n); });
  } else {
    player.play(n);
  }
  // Runs after the new item's start, except for a native-player video, which the hand-over starts
  // itself.
  if (leavingWebview) handOverFromWebview(p, n, webviewToVideo);
}

void Engine::endCutShort(int slot) {
  // Whatever the item on screen still had to do at its end is done by this start.
  killAndClear(playProximo_or_repeat_interval);
  _kill_timeoutitemrodando_delayedcall_in_item(slot);
  _kill_delayedcall_delayedcall_in_item(slot);
}

void Engine::handOverFromWebview(int p, int n, bool toVideo) {
  const ItemSlot& previous = Global_arrayChildrens[static_cast<size_t>(p)];
  // A local page with transitions on gets one second to run its exit before the web view is
  // hidden; otherwise it is hidden at once.
  const bool exitFirst = isLocalWebKind(itemKindOf(previous)) && app_.players.Global_usarTransicao;
  if (previous.webvideo) app_.web.stopWebviewVideo();
  if (exitFirst) {
    app_.web.evaluate("exit();");
    app_.platform.timers.delayedCall(kHideAfterExitSeconds, [this] { app_.web.ocultar_webview(); });
  } else {
    app_.web.ocultar_webview();
    app_.web.evaluate("exit();");
  }
  const ItemSlot& next = Global_arrayChildrens[static_cast<size_t>(n)];
  // Other kinds were already started by playProximoItem, so going on here would start them twice.
  if (!toVideo || !next.video_mediaplayer) return;
  // Either way the video starts 0.15 s after the hiding: at 1.15 s following a hide at 1 s, or at
  // 0.15 s following an immediate one.
  app_.platform.timers.delayedCall(exitFirst ? kVideoAfterExitSeconds : kVideoAfterHideSeconds,
                                   [this, n] { itemKindPlayer(ItemKind::VideoMediaPlayer).play(n); });
}

void Engine::playProximoItem_Interval(int slot) {
  // A new wait replaces the old one, so a single slot is awaited at a time.
  killAndClear(Global_playProximoItem_Interval);
  Global_playProximoItem_Interval_indexDoItem = slot;
  Global_playProximoItem_Interval_i = 0;
  // After a re-add the poll follows the slot that the new item is put into.
  auto reAddedAt = std::make_shared<std::optional<int>>();
  Global_playProximoItem_Interval = app_.platform.timers.intervalMs(kSlotPollMs, [this, reAddedAt] {
    int& waited = Global_playProximoItem_Interval_indexDoItem;
    if (*reAddedAt && getCurrent_indexAtualEmExecucao() != **reAddedAt) {
      waited = getCurrent_indexAtualEmExecucao();
      reAddedAt->reset();
    }
    const ItemSlot* s = slotAt(waited);
    if (s && s->carregado) {
      killAndClear(Global_playProximoItem_Interval);
      playProximoItem(waited);
      return;
    }
    // The 61st tick without a loaded slot acts, after about 20.3 s (61 times 333 ms); the count
    // then starts afresh.
    if (++Global_playProximoItem_Interval_i <= kSlotPollReAddTicks) return;
    if (s && !s->id.empty()) _dispose_item(waited);
    Global_playProximoItem_Interval_i = 0;
    *reAddedAt = getCurrent_indexAtualEmExecucao();
    // The pointer is noted before this call because taking a slot moves it; a later tick sees the
    // difference and follows the new slot.
    addDinamicItemRapidamente();
  });
}

// kNoSlot stops the poll whatever it waits for; a slot number stops it only if it is the awaited
// one, so another slot's wait goes on.
bool Engine::clear_playProximoItem_Interval(int slot) {
  if (slot != kNoSlot && slot != Global_playProximoItem_Interval_indexDoItem) return false;
  killAndClear(Global_playProximoItem_Interval);
  return true;
}

void Engine::addDinamicItem_and_Play(bool force) {
  addDinamicItem_and_Play_ForcarPLAY = true;
  setGlobal_podeAddItem(1);
  // Once the timeline runs, an unforced request only unlocks adding and leaves the pass to the
  // engine's tick.
  if (!force && Global_Timeline_Iniciou) return;
  Global_addDinamicItem_Rapidamente = true;
  addDinamicItem();
  Global_addDinamicItem_Rapidamente = false;
}

void Engine::check_if_is_awaiting_to_Play(int slot) {
  const ItemSlot* s = slotAt(slot);
  if (!addDinamicItem_and_Play_ForcarPLAY || !s || !s->carregado) return;
  // The first loaded slot uses up the request, even when the test below then does not play it.
  addDinamicItem_and_Play_ForcarPLAY = false;
  // Before the first start the boot screen still stands: the first start plays the slot.
  if (s->playing == 0 && Global_Timeline_Iniciou) playProximoItem(slot);
}

}  // namespace krw
