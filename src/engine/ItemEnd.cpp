#include "engine/Engine.h"
#include "shell/PlayerApp.h"

namespace krw {
namespace {

constexpr double kPausedRetrySeconds = 3;
constexpr int kEndPollMs = 200;
constexpr int kEndPollLimit = 20;
constexpr int kEndPollLimitAfterEarlyEnd = 40;
constexpr double kFailureDisposeSeconds = 1;
constexpr double kFailureClearSeconds = 2;
constexpr double kFailureReAddSeconds = 1;

}  // namespace

void Engine::playProximo_or_repeat(int s) {
  if (!slotAt(s) || timelineRestarting_) return;
  if (Global_TimelinePausada) {
    app_.platform.timers.delayedCall(kPausedRetrySeconds, [this, s] { playProximo_or_repeat(s); });
    return;
  }
  const int n = getNextIndex_of_Global_arrayChildrens(s);
  playProximo_or_repeat_indexAtualEmExecucao = s;
  playProximo_or_repeat_next_indexAtualEmExecucao = n;
  if (restartAtItemChange(slotAt(s)->id_container, false)) return;
  Global_imInIDLE = true;
  playProximo_or_repeat_count_tentativas = 0;
  killAndClear(playProximo_or_repeat_interval);
  const ItemSlot& ending = *slotAt(s);
  if (!ending.repetir && slotAt(n)->carregado) return _item_play_proximo(n);
  if (ending.repetir) return _item_repetir(s);
  const int limit = ending.delayedcall_forcado ? kEndPollLimitAfterEarlyEnd : kEndPollLimit;
  playProximo_or_repeat_interval = app_.platform.timers.intervalMs(kEndPollMs, [this, limit] {
    const int current = playProximo_or_repeat_indexAtualEmExecucao;
    const int next = playProximo_or_repeat_next_indexAtualEmExecucao;
    const ItemSlot& item = *slotAt(current);
    if (!item.repetir) {
      if (slotAt(next)->carregado) {
        killAndClear(playProximo_or_repeat_interval);
        return _item_play_proximo(next);
      }
      // A replacement for the next slot is on its way: the item on screen is not shown again
      // (and reported again) moments before the replacement cuts it short.
      if (next != slotBeingReplaced_) playProximo_or_repeat_count_tentativas += 1;
    }
    if (playProximo_or_repeat_count_tentativas > limit || item.repetir) {
      killAndClear(playProximo_or_repeat_interval);
      _item_repetir(current);
    }
  });
}

void Engine::itemFail_to_Play_DoSomething(int f) {
  const ItemSlot* failed = slotAt(f);
  if (!failed) return;
  const int p = getPreviousIndex_of_Global_arrayChildrens(f);
  bool force = !Global_TimelineIniciada;
  if (failed->playing == 1 && slotAt(p)->carregado) {
    force = true;
    Global_itensExecutados = std::max(0, Global_itensExecutados - 1);
  }
  auto& timers = app_.platform.timers;
  slotBeingReplaced_ = f;
  timers.delayedCall(kFailureDisposeSeconds, [this, f] { _dispose_item(f); });
  timers.delayedCall(kFailureClearSeconds, [this, f, force] {
    // Only the newest slot gives its place back: stepping back from an older one would hand a
    // live preloaded slot to the next add.
    const bool newest = f == getCurrent_indexAtualEmExecucao();
    _limparTudo_Global_arrayChildrens(f, newest);
    app_.platform.timers.delayedCall(kFailureReAddSeconds, [this, f, force] {
      // The end of item waiting for the failed slot gives its replacement a full wait.
      if (slotBeingReplaced_ == f) slotBeingReplaced_ = kNoSlot;
      if (playProximo_or_repeat_next_indexAtualEmExecucao == f) playProximo_or_repeat_count_tentativas = 0;
      addDinamicItem_and_Play(force);
    });
  });
}

}  // namespace krw
