// Holding and releasing the item on screen, and the anti-freeze watchdog.
#include <gtest/gtest.h>

#include "PictureShow.h"
#include "UpkeepWorld.h"
#include "engine/Engine.h"
#include "shell/Shell.h"

namespace krw::test {
namespace {

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// Two-picture show with "a" already on screen when the constructor returns. The check in the
// constructor is an EXPECT because a fatal assertion cannot be used there, so a show that fails to
// start is recorded and the test body still runs.
struct PauseRig {
  PauseRig() {
    show.cachePicture("a", kRed);
    show.cachePicture("b", kBlue);
    show.start(PictureShow::item("a") + PictureShow::item("b"));
    EXPECT_TRUE(show.world.runUntil([&] { return show.onScreen() == "a"; }, 30));
  }
  // The 0.01 s of simulated time after the injection lets the player handle the state before the
  // caller looks at the result.
  void send(AppStateType type, AppStateCode code = AppStateCode::None) {
    show.world.backend->device.app().injectState({type, code});
    show.world.runFor(0.01);
  }
  bool stillOnScreenFor(double seconds) {
    const std::string before = show.onScreen();
    show.world.runFor(seconds);
    return show.onScreen() == before;
  }
  Engine& engine() { return show.app->engine; }
  // The two indexes agree while the engine is concerned with the item on screen alone, and differ
  // once it has moved on to preparing the following one.
  bool nextPreloaded() { return engine().getCurrent_indexAtualEmExecucao() != engine().getCurrentPlayingItem(); }

  PictureShow show;
};

TEST(ItemPause, HomePausesTheItemOnScreenAndTheNextActivationResumesIt) {
  for (const bool preloaded : {false, true}) {
    SCOPED_TRACE(preloaded ? "in the item's last seconds, the next one preloaded" : "early in the item");
    PauseRig r;
    if (preloaded) {
      // Runs into the item's last seconds. The other branch stops after 1 s and asserts the
      // opposite, so each round proves it is in the phase its trace names.
      ASSERT_TRUE(r.show.world.runUntil([&] { return r.nextPreloaded(); }, 10));
    } else {
      r.show.world.runFor(1);
      ASSERT_FALSE(r.nextPreloaded());
    }
    r.send(AppStateType::Deactivate, AppStateCode::Home);
    EXPECT_TRUE(r.stillOnScreenFor(30)) << "the item on screen is held";
    // The hold comes from the application state, so the timeline's own pause flag has to stay
    // false.
    EXPECT_EQ(r.engine().Global_TimelinePausada, false);
    r.send(AppStateType::Activate);
    const auto [name, stood] = r.show.nextChange(15);
    EXPECT_EQ(name, "b") << "it runs on to its end";
  }
}

// A picture's end waits on the timeline anyway, so the held slot's own timers tell: they stay
// paused through the activation and the resume 5 s after it.
TEST(ItemPause, AnActivationDoesNotReleaseATimelineHold) {
  PauseRig r;
  r.engine().pauseTimeline(false);
  const ItemSlot& held = r.engine().Global_arrayChildrens.at(static_cast<size_t>(r.engine().getCurrentPlayingItem()));
  // A timer that does not exist counts as not paused. timersHeld therefore demands that both
  // timers exist, while the check after resumeTimeline is also met by a timer that has gone.
  const auto paused = [](const Delay& timer) { return timer && timer->isPaused(); };
  const auto timersHeld = [&] { return paused(held.delayedcall) && paused(held.timeToOut_itemRodando_delayedCall); };
  ASSERT_TRUE(timersHeld());
  r.send(AppStateType::Deactivate, AppStateCode::Home);
  r.send(AppStateType::Activate);
  EXPECT_TRUE(r.stillOnScreenFor(30)) << "neither the activation nor the resume 5 s later releases it";
  EXPECT_TRUE(timersHeld());
  EXPECT_EQ(r.engine().itemHold(), Engine::ItemHold::Timeline);
  r.engine().resumeTimeline();
  EXPECT_FALSE(paused(held.delayedcall));
  EXPECT_EQ(r.show.nextChange(15).first, "b");
}

TEST(ItemPause, TheResumeFiveSecondsAfterAnActivationNeedsTheFront) {
  PauseRig r;
  r.send(AppStateType::Deactivate, AppStateCode::Home);
  r.show.app->shell.ignoreActiveteDesativateEvent = true;  // only the delayed resume acts
  r.send(AppStateType::Activate);
  r.show.app->shell.ignoreActiveteDesativateEvent = false;
  // send has already run 0.01 s, so this point is about 4.91 s after the activation and the next
  // one about 5.11 s, on either side of the 5 s resume.
  r.show.world.runFor(4.9);
  EXPECT_EQ(r.engine().itemHold(), Engine::ItemHold::AppState);
  r.show.world.runFor(0.2);
  EXPECT_EQ(r.engine().itemHold(), Engine::ItemHold::None);
}

// A 10 s item: a fresh budget of 70 s at the tick that takes it, the quick add 72 s later, the
// restart 102 s after taking it.
TEST(AntiFreeze, BudgetArithmetic) {
  // One disturbance of a watched item and the two moments it should lead to, both counted from the
  // tick that took the item.
  struct Case {
    const char* name;
    std::function<void(UpkeepWorld&, double sinceTaken)> during;  // each 0.5 s
    double wantQuickAdd;  // seconds after the taking tick; -1: none within 200 s
    double wantRestart;
  };
  // The expected times fit ticks 3 s apart: 72 is the first tick past the 70 s budget, and the
  // restart follows 30 s later. A 30 s pause moves both by 30, to 102 and 132. A reset or a new
  // slot at 60 is picked up at the tick at 63, so 63 + 72 = 135 and 63 + 102 = 165.
  const Case cases[] = {
      {"a frozen item", nullptr, 72, 102},
      {"paused for 30 s", [](UpkeepWorld& w, double t) { w.app->engine.Global_TimelinePausada = t >= 10 && t < 40; },
       102, 132},
      {"repeated at 60 s",
       [](UpkeepWorld& w, double t) {
         // The window is as wide as one step of the loop, so the flag is raised once and the
         // engine is left to clear it.
         if (t >= 60 && t < 60.5) w.app->engine.Global_antiItemFreezerHandler_current_item_timing_reset = true;
       },
       135, 165},
      {"a new slot at 60 s",
       [](UpkeepWorld& w, double t) {
         if (t >= 60) w.app->engine.Global_antiItemFreezerHandler_itemtoupdate_index = 2;
       },
       135, 165},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpkeepWorld::Options o;
    o.startHandOff = false;
    UpkeepWorld w(o);
    // Both slots get the same length, so moving to slot 2 starts an equal budget of 70 s.
    for (int s : {1, 2}) {
      w.putSlot(s, "h", "i");
      w.app->engine.Global_arrayChildrens[static_cast<size_t>(s)].length = 10;
    }
    auto& engine = w.app->engine;
    engine.Global_podeAddItem = 0;
    engine.Global_antiItemFreezerHandler_itemtoupdate_index = 1;
    engine.anti_item_freeze_handler_start();
    w.runFor(3.01);  // the first tick takes the item
    const double taken = w.world.now();
    ASSERT_EQ(engine.antiFreezeItemSeconds(), 70);
    // -1 means not seen yet. The loop below ends at the restart, or after 200 s without one.
    double quickAdd = -1, restart = -1;
    while (w.world.now() - taken < 200 && restart < 0) {
      if (c.during) c.during(w, w.world.now() - taken);
      w.runFor(0.5);
      if (quickAdd < 0 && engine.Global_antiItemFreezerHandler_tryed_to_addDinamicItem)
        quickAdd = w.world.now() - taken;
      if (w.upkeep().Global_appIraReiniciar) restart = w.world.now() - taken;
    }
    // The flags are looked at every 0.5 s, so a moment can be noted up to half a second late; 0.6
    // allows for that.
    EXPECT_NEAR(quickAdd, c.wantQuickAdd, 0.6);
    EXPECT_NEAR(restart, c.wantRestart, 0.6);
  }
}

}  // namespace
}  // namespace krw::test
