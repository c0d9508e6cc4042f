/*
 * Counts down a time budget for the item on screen and steps in when the item outstays it. Each
 * timer tick either loads a fresh budget, because the watched slot changed or a reset was asked
 * for, or takes the interval off the current one. Once overdrawn, the budget first triggers a
 * quick add, then a restart.
 */
#include <cmath>

#include "engine/Engine.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr int kBudgetExtraSeconds = 60;
// The budget must fall below this: with a 3 s interval and a 10 s item, 70 drops to -2 on the 24th
// deduction (quick add) and to -32 on the 34th (restart).
constexpr int kOverdrawnForRestart = -30;
}  // namespace

void Engine::anti_item_freeze_handler_start() {
  killAndClear(Global_antiItemFreezerHandler);
  Global_antiItemFreezerHandler = app_.platform.timers.intervalMs(Global_antiItemFreezerHandlerInterval * 1000,
                                                                  [this] { anti_item_freeze_handler_loop(); });
}

void Engine::anti_item_freeze_handler_loop() {
  // Returning before the deduction freezes the budget, so time spent paused does not count against
  // the item.
  if (Global_TimelinePausada || app_.upkeep.Global_appIraReiniciar || app_.shell.Global_appIraFechar) return;
  const int slot = Global_antiItemFreezerHandler_itemtoupdate_index;
  if (slot != Global_antiItemFreezerHandler_current_item_index ||
      Global_antiItemFreezerHandler_current_item_timing_reset) {
    Global_antiItemFreezerHandler_current_item_index = slot;
    const ItemSlot* watched = slotAt(slot);
    const auto length = watched ? watched->length : std::nullopt;
    // A missing or non-finite length gets the extra seconds alone; converting infinity or NaN to
    // int would be undefined.
    Global_antiItemFreezerHandler_current_item_timing_total =
        length && std::isfinite(*length) ? static_cast<int>(*length + kBudgetExtraSeconds) : kBudgetExtraSeconds;
    Global_antiItemFreezerHandler_tryed_to_addDinamicItem = false;
    Global_antiItemFreezerHandler_current_item_timing_reset = false;
    return;
  }
  Global_antiItemFreezerHandler_current_item_timing_total -= Global_antiItemFreezerHandlerInterval;
  const int budget = Global_antiItemFreezerHandler_current_item_timing_total;
  if (budget >= 0) return;
  if (!Global_antiItemFreezerHandler_tryed_to_addDinamicItem) {
    Global_antiItemFreezerHandler_tryed_to_addDinamicItem = true;
    app_.shell.myTrace(kTraceInfo, "anti_item_freeze_handler_loop: the item overstays, the next one is forced");
    addDinamicItemRapidamente();
    return;
  }
  if (budget >= kOverdrawnForRestart) return;
  killAndClear(Global_antiItemFreezerHandler);
  app_.shell.myTrace(kTraceError, "anti_item_freeze_handler_loop: the player is frozen, restarting");
  // Without a restart service a plain restart request would leave the player frozen for good.
  app_.upkeep.restartApp_or_relaunch();
}

}  // namespace krw
