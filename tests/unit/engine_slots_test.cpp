/*
 * Checks the life of an item slot: the delays worked out from its length, its place in the ring of
 * five, its timers and its disposal. Tests fill Global_arrayChildrens directly or through
 * beginItemSlot, then move the rig's simulated clock and look at what fired and which fields
 * remain. The timer tests share TimerRig, which arms five timers on one slot and writes down each
 * firing, so a whole case compares as one line of text. The last test shows which player kind a
 * dispose call reaches.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "engine/ItemTiming.h"

namespace krw {
namespace {

using test::EngineRig;
using test::registerScriptedKinds;
using test::ScriptedKind;

// ---- the item-player contract's times

TEST(ItemTiming, AlmostOverAndEndByLength) {
  // A length with the two delays it must give, both counted in seconds from arming.
  struct Case {
    std::optional<double> length;
    double almostOver, end;
  };
  // The end is half a second before the length but never under 2: 3 gives 2.5, while 1 and 2 give
  // 2. Almost-over has steps in this table: 10 and 15 give half the length, 16 and 18 drop back to
  // 1.1, and from 20 on it is the length less 15, so 60 gives 45.
  const std::vector<Case> cases = {
      {std::nullopt, 1.1, 2},  // no length in the playlist: a defined short item, never a NaN delay
      {std::numeric_limits<double>::quiet_NaN(), 1.1, 2},
      {0, 1.1, 2},
      {1, 1.1, 2},
      {2, 1.1, 2},
      {3, 1.1, 2.5},
      {8, 1.1, 7.5},
      {10, 5, 9.5},
      {15, 7.5, 14.5},
      {16, 1.1, 15.5},
      {18, 1.1, 17.5},
      {20, 5, 19.5},
      {21, 6, 20.5},
      {30, 15, 29.5},
      {60, 45, 59.5},
  };
  for (const auto& c : cases) {
    const std::string what = c.length ? std::to_string(*c.length) : "none";
    // NaN equals nothing, itself included, so a NaN delay would fail here instead of slipping
    // through.
    EXPECT_DOUBLE_EQ(almostOverDelay(c.length), c.almostOver) << what;
    EXPECT_DOUBLE_EQ(endDelay(c.length), c.end) << what;
  }
}

TEST(ItemTiming, AnItemWithoutLengthAsksForTheNextAtOnceAndEndsAfterTwoSeconds) {
  EngineRig rig;
  Engine& e = rig.engine();
  e.Global_XMLToPlay[0].type = "imagem";
  const int slot = e.beginItemSlot(0);
  ASSERT_FALSE(e.Global_arrayChildrens[static_cast<size_t>(slot)].length);
  e.setGlobal_podeAddItem(0);
  int ended = 0;
  // The callback passed in is the kind's own end action; counting its calls shows that it runs
  // once.
  e.armItemTimers(slot, [&ended] { ++ended; });
  const auto& s = e.Global_arrayChildrens[static_cast<size_t>(slot)];
  EXPECT_DOUBLE_EQ(s.timeToOut_itemRodando, 1.1);
  EXPECT_DOUBLE_EQ(s.delayedcall_time, 2);
  // Steps around the 1.1 s mark: nothing at 1.0, almost-over done by 1.15, and the end at 2
  // reached by 2.15.
  rig.world.runFor(1.0);
  EXPECT_FALSE(s.timeToOut_itemRodando_called);
  rig.world.runFor(0.15);
  EXPECT_TRUE(s.timeToOut_itemRodando_called);
  EXPECT_EQ(ended, 0);
  rig.world.runFor(1.0);
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(s.delayedcall_called);
}

TEST(ItemTiming, AlmostOverUnlocksTheWalkerOnceForALongItemAndQuickAddsForAShortOne) {
  EngineRig rig;
  Engine& e = rig.engine();
  rig.setPlaylist("<xml><timeline><items>" + EngineRig::mediaItem("a") + "</items></timeline></xml>");
  rig.cacheFile("global", "a.jpg");
  // Both rounds use the same engine and media log, so each compares with the count taken just
  // before arming.
  for (const double length : {20.0, 8.0}) {
    e.Global_XMLToPlay[0].type = "imagem";
    e.Global_XMLToPlay[0].length = length;
    const int slot = e.beginItemSlot(0);
    e.setGlobal_podeAddItem(0);
    const size_t before = rig.media->added.size();
    e.armItemTimers(slot, [] {});
    // Almost-over comes at 5 s for length 20 and at 1.1 s for length 8. The extra 0.3 s leaves
    // room for the quick add, which runs a few frames later.
    rig.world.runFor(almostOverDelay(length) + 0.3);
    if (length == 20) {
      // Unlocked for the next engine tick; no pass has run yet.
      EXPECT_EQ(e.Global_podeAddItem, 1);
      EXPECT_EQ(rig.media->added.size(), before);
    } else {
      // The quick add ran a pass, which took the next item and locked again.
      EXPECT_EQ(e.Global_podeAddItem, 0);
      EXPECT_EQ(rig.media->added.size(), before + 1);
    }
  }
}

// ---- the slot ring

TEST(ItemSlots, RingStepsAllocationAndTheSlotOnScreen) {
  EngineRig rig;
  Engine& e = rig.engine();
  // The ring has five slots, so stepping back from 0 gives 4 and stepping on from 4 gives 0. The
  // sixth allocation reuses slot 0.
  EXPECT_EQ(e.getPreviousIndex_of_Global_arrayChildrens(0), 4);
  EXPECT_EQ(e.getNextIndex_of_Global_arrayChildrens(4), 0);
  std::vector<int> allocated;
  for (int i = 0; i < 6; ++i) allocated.push_back(e.getNewIndex_to_Global_arrayChildrens());
  EXPECT_EQ(allocated, (std::vector<int>{0, 1, 2, 3, 4, 0}));
  // Stepping back to -1 lands on the last slot.
  e.reverse_getNewIndex_to_Global_arrayChildrens(-1);
  EXPECT_EQ(e.getCurrent_indexAtualEmExecucao(), 4);
  // An index past the end is not reduced modulo five: 7 would then become 2 and the next
  // allocation 3, but 0 is expected.
  e.reverse_getNewIndex_to_Global_arrayChildrens(7);
  EXPECT_EQ(e.getNewIndex_to_Global_arrayChildrens(), 0);

  // With nothing playing the answer is 0, so a 0 does not prove that slot 0 is on screen.
  EXPECT_EQ(e.getCurrentPlayingItem(), 0);
  // Two slots count as playing at once; slot 1 must be reported, although slot 3 was marked first.
  for (const int i : {3, 1}) {
    e.Global_arrayChildrens[static_cast<size_t>(i)].carregado = true;
    e.Global_arrayChildrens[static_cast<size_t>(i)].playing = 1;
  }
  EXPECT_EQ(e.getCurrentPlayingItem(), 1);

  auto& last = e.Global_arrayChildrens[4];
  last.disposed = 0;
  last.tipo = "imagem";
  // Here -1 means the last slot, whose fields are cleared. _dispose_item, by contrast, does
  // nothing for -1, as the timer cases below show.
  e._dispose_Global_arrayChildren(-1);
  EXPECT_FALSE(last.disposed);
  EXPECT_TRUE(last.tipo.empty());
}

TEST(ItemSlots, AddsAlternateTheItemContainersAndWebItemsKeepTheirOwn) {
  EngineRig rig;
  Engine& e = rig.engine();
  std::vector<std::string> containers;
  // An empty name lets the engine choose, giving "2", then "1". The item that names "3" keeps it
  // without disturbing the alternation, so the fourth goes to "2".
  for (const char* container : {"", "", "3", ""}) {
    e.Global_XMLToPlay[0].type = "imagem";
    const int slot = e.beginItemSlot(0, container);
    e.itemSlotLoaded(slot);
    containers.push_back(e.Global_arrayChildrens[static_cast<size_t>(slot)].id_container);
  }
  EXPECT_EQ(containers, (std::vector<std::string>{"2", "1", "3", "2"}));
  // The id joins the type and the slot index: the fourth add used slot 3, while its container is
  // "2".
  EXPECT_EQ(e.Global_UltimoItemExibido.id, "imagem3");
}

// ---- slot timers

constexpr double kDisposePrevious = 2.5, kAlmostOver = 3, kDelayedLog = 3.5, kEnd = 4, kPingPeriod = 3;

// Arms the five timers of slot 2 of a live photo slot and writes each firing with its time.
struct TimerRig {
  EngineRig rig;
  Engine& e = rig.engine();
  std::vector<std::string> fired;
  double start = rig.world.now();  // times are written from here
  static constexpr int kSlot = 2;

  TimerRig() { arm(); }

  // Puts a fresh live item in the slot and arms it from the present moment. It can be called again
  // after a dispose; start does not move, so later firings are still written against the first
  // arming.
  void arm() {
    auto& s = e.Global_arrayChildrens[kSlot];
    s = ItemSlot{};
    s.tipo = "imagem";
    // -1 marks a live slot. With 0 there, _dispose_item leaves the slot and its timers alone.
    s.disposed = -1;
    auto& timers = rig.world.platform().timers;
    s._disposeItemAnterior_delayedCall = timers.delayedCall(kDisposePrevious, note("dispose"));
    s.timeToOut_itemRodando_delayedCall = timers.delayedCall(kAlmostOver, [this] {
      // Sets the mark before noting, since the tests on restart and on fired timers depend on it.
      e.Global_arrayChildrens[kSlot].timeToOut_itemRodando_called = true;
      note("almost")();
    });
    s.delayedCall_SetMsgPutPlayerOnlineLog = timers.delayedCall(kDelayedLog, note("log"));
    s.delayedcall = timers.delayedCall(kEnd, note("end"));
    s.delayedCall_ping_info = timers.repeatCall(kPingPeriod, note("ping"));
  }

  std::function<void()> note(const char* name) {
    return [this, name] {
      std::ostringstream at;
      at << name << "@" << std::round((rig.world.now() - start) * 10) / 10;
      fired.push_back(at.str());
    };
  }

  // Takes a time counted from start, not a distance: at 1, runTo(2) advances one second. Targets
  // must therefore not go backwards.
  void runTo(double t) { rig.world.runFor(start + t - rig.world.now()); }
};

struct TimerCase {
  const char* what;
  // Steps run in the order listed, so their times must not decrease; two may share a moment.
  std::vector<std::pair<double, std::function<void(Engine&, int)>>> steps;  // at a moment after arming
  std::string fired;
};

TEST(SlotTimers, KillRestartPauseResumeAndDispose) {
  using Step = std::function<void(Engine&, int)>;
  const Step disposeIt = [](Engine& e, int s) { e._dispose_item(s); };
  // The group is almost-over, the delayed log and the end. Dispose-previous and the ping are
  // outside it and keep their times.
  const Step pauseGroup = [](Engine& e, int s) { e._pause_delayedcalls_to_nextitem_in_item(s); };
  const Step resumeGroup = [](Engine& e, int s) { e._resume_delayedcalls_to_nextitem_in_item(s); };
  // A restart gives the full delays again, while a resume runs what was left: paused at 1 and
  // resumed at 2, almost-over moves from 3 to 4.
  const Step restartGroup = [](Engine& e, int s) { e._re_set_delayedcalls_to_nextitem_in_item(s); };
  const std::string all = "dispose@2.5 almost@3 ping@3 log@3.5 end@4 ping@6";
  // After a restart at 3.2, almost-over comes at 6.2 and the log at 6.7, but the end would come at
  // 7.2, after the run stops, so it is missing from the text. A restart at 2.6 brings the end at
  // 6.6. Pausing and resuming a timer that has fired does not fire it again.
  const std::vector<TimerCase> cases = {
      {"nothing done", {}, all},
      {"dispose of a slot already disposed",
       {{0, [](Engine& e, int s) { e.Global_arrayChildrens[static_cast<size_t>(s)].disposed = 0; }}, {0, disposeIt}},
       all},
      {"dispose of a free slot leaves a live neighbour alone", {{0, [](Engine& e, int) { e._dispose_item(1); }}}, all},
      {"dispose with a negative index", {{0, [](Engine& e, int) { e._dispose_item(-1); }}}, all},
      {"dispose with no index", {{0, [](Engine& e, int) { e._dispose_item(std::nullopt); }}}, all},
      {"dispose of a live slot kills all five", {{0, disposeIt}}, ""},
      {"kill all at once", {{0, [](Engine& e, int s) { e._kill_all_sub_delayedcalls_in_item(s); }}}, ""},
      {"kill the delayed log only",
       {{0, [](Engine& e, int s) { e._kill_delayedcall_SetMsgPutPlayerOnlineLog_in_item(s); }}},
       "dispose@2.5 almost@3 ping@3 end@4 ping@6"},
      {"restart the group after the almost-over fired",
       {{3.2, restartGroup}},
       "dispose@2.5 almost@3 ping@3 ping@6 almost@6.2 log@6.7"},
      {"restart the group leaves the fired dispose-previous alone",
       {{2.6, restartGroup}},
       "dispose@2.5 ping@3 almost@5.6 ping@6 log@6.1 end@6.6"},
      {"pause the group, resume a second later",
       {{1, pauseGroup}, {2, resumeGroup}},
       "dispose@2.5 ping@3 almost@4 log@4.5 end@5 ping@6"},
      {"pause the group and never resume", {{0, pauseGroup}}, "dispose@2.5 ping@3 ping@6"},
      {"pause and resume a fired almost-over",
       {{3.2, [](Engine& e, int s) { e._pause_timeToOut_itemRodando_delayedCall_in_item(s); }},
        {3.3, [](Engine& e, int s) { e._resume_timeToOut_itemRodando_delayedCall_in_item(s); }}},
       all},
  };
  for (const auto& c : cases) {
    TimerRig t;
    for (const auto& [at, step] : c.steps) {
      t.runTo(at);
      step(t.e, TimerRig::kSlot);
    }
    // Stopping at 7 takes in the pings at 3 and 6 and leaves out the one at 9.
    t.runTo(7);
    std::string fired;
    for (const auto& f : t.fired) fired += (fired.empty() ? "" : " ") + f;
    EXPECT_EQ(fired, c.fired) << c.what;
  }
}

TEST(SlotTimers, KillingOneTimerClearsOnlyItsOwnFieldAndRestartClearsTheMarks) {
  TimerRig t;
  auto& s = t.e.Global_arrayChildrens[TimerRig::kSlot];
  // Killing a timer whose field is already empty must be harmless and leave the slot's other
  // handles in place.
  s.delayedCall_SetMsgPutPlayerOnlineLog.reset();  // a kind without a delayed log
  t.e._kill_delayedcall_SetMsgPutPlayerOnlineLog_in_item(TimerRig::kSlot);
  EXPECT_FALSE(s.delayedCall_SetMsgPutPlayerOnlineLog);
  EXPECT_TRUE(s.timeToOut_itemRodando_delayedCall);
  t.runTo(3.2);
  ASSERT_TRUE(s.timeToOut_itemRodando_called);
  // Set by hand, because nothing before this kills the end timer; the restart has to clear it
  // along with the almost-over mark.
  s.delayedcall_killed = true;
  t.e._re_set_delayedcalls_to_nextitem_in_item(TimerRig::kSlot);
  EXPECT_FALSE(s.timeToOut_itemRodando_called);
  EXPECT_FALSE(s.delayedcall_killed);
}

TEST(SlotTimers, StaggeredKillsLeaveTheTimersOfTheNextItemInTheSameSlot) {
  TimerRig t;
  t.e._dispose_item(TimerRig::kSlot);
  // The slot is cleared and refilled before the kills, 2 to 10 frames apart, have all run.
  t.runTo(0.1);
  t.arm();
  t.runTo(7);
  // Armed again at 0.1, the five timers give six firings by 7, the ping twice at 3.1 and 6.1. More
  // would mean timers of the first item survived; fewer, that its late kills hit the new ones.
  EXPECT_EQ(t.fired.size(), 6u);
  const auto& s = t.e.Global_arrayChildrens[TimerRig::kSlot];
  EXPECT_TRUE(s.delayedcall && s.timeToOut_itemRodando_delayedCall && s.delayedCall_ping_info);
}

TEST(SlotTimers, StaggeredKillsClearTheFieldsOfTheDisposedItem) {
  TimerRig t;
  t.e._dispose_item(TimerRig::kSlot);
  t.runTo(0.05);
  const auto& s = t.e.Global_arrayChildrens[TimerRig::kSlot];
  EXPECT_TRUE(s.delayedCall_SetMsgPutPlayerOnlineLog);  // the last kill comes 10 frames later
  // At 2 s no timer is due yet, the earliest being at 2.5, so the empty fields come from the kills
  // and not from firing.
  t.runTo(2);
  EXPECT_FALSE(s._disposeItemAnterior_delayedCall || s.delayedcall || s.delayedCall_ping_info ||
               s.timeToOut_itemRodando_delayedCall || s.delayedCall_SetMsgPutPlayerOnlineLog);
}

// ---- dispose by kind

TEST(SlotDispose, RoutesByKindAndFlags) {
  EngineRig rig;
  Engine& e = rig.engine();
  const auto players = registerScriptedKinds(e);
  struct Case {
    const char* tipo;
    bool mediaplayer, videoweb, gifweb;
    const char* disposedBy;  // "" for none
  };
  // The native flag wins even when the web view flag is set too. For "function" and "swf" no kind
  // is called.
  const std::vector<Case> cases = {
      {"video", true, false, false, "native"},
      {"video", true, true, false, "native"},
      {"video", false, true, false, "videoweb"},
      {"video", false, false, false, "runtime"},
      {"imagem", false, false, false, "photo"},
      {"gif", false, false, true, "gifweb"},
      {"gif", false, false, false, "gif"},
      {"webview", false, false, false, "webview"},
      {"entretenimentowebview", false, false, false, "ent"},
      {"function", false, false, false, ""},
      {"swf", false, false, false, ""},
  };
  for (const auto& c : cases) {
    // The kinds and slot 1 serve all the cases, so logs and slot are emptied each time to keep one
    // case's calls and flags out of the next.
    for (auto& p : players) p->calls.clear();
    auto& s = e.Global_arrayChildrens[1];
    s = ItemSlot{};
    s.tipo = c.tipo;
    s.video_mediaplayer = c.mediaplayer;
    s.videoinwebview = c.videoweb;
    s.gifinwebview = c.gifweb;
    s.disposed = -1;
    e._dispose_item(1);
    // Read without moving the clock: the kind's dispose must run inside _dispose_item, not in a
    // later frame.
    std::vector<std::string> calls;
    for (auto& p : players) calls.insert(calls.end(), p->calls.begin(), p->calls.end());
    const std::vector<std::string> expected =
        *c.disposedBy ? std::vector<std::string>{std::string(c.disposedBy) + " dispose 1"} : std::vector<std::string>{};
    EXPECT_EQ(calls, expected) << c.tipo << " " << c.mediaplayer << c.videoweb << c.gifweb;
  }
}

}  // namespace
}  // namespace krw
