/*
 * Runs an add pass at once or two frames later instead of waiting for the engine's tick, after
 * disposing of an older slot if asked.
 */
#include "engine/Engine.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"

namespace krw {
namespace {
constexpr int kQuickAddFrames = 2;
}  // namespace

void Engine::addDinamicItemRapidamente(bool disposePrevious, bool async) {
  // With adding unlocked the next engine tick runs a pass anyway.
  if (app_.shell.Global_appIraFechar || Global_podeAddItem != 0) return;
  if (disposePrevious) {
    const int newest = getCurrent_indexAtualEmExecucao();
    // Two steps back: with newest 1 and a limit of 4, slot 3 goes and slot 0 stays.
    _dispose_item(getPreviousIndex_of_Global_arrayChildrens(getPreviousIndex_of_Global_arrayChildrens(newest)));
  }
  addDinamicItemRapidamente_setPodeAddItem(async);
}

void Engine::addDinamicItemRapidamente_setPodeAddItem(bool async) {
  const auto quickPass = [this] {
    setGlobal_podeAddItem(1);
    // Raised only while this pass runs.
    Global_addDinamicItem_Rapidamente = true;
    addDinamicItem();
    Global_addDinamicItem_Rapidamente = false;
  };
  if (async) {
    app_.platform.timers.delayedCallFrames(kQuickAddFrames, quickPass);
  } else {
    quickPass();
  }
}

}  // namespace krw
