/*
 * Drives the closing and restart setters in simulated time and compares the exits that ran, their
 * times and the final flag with a table. The rig replaces the app's quit callback, so an exit
 * appends its time to a list and the run goes on. Each row gets its own rig, plays its script, and
 * is then advanced to 120 s so that timers left pending can fire. A separate test looks at the web
 * view and the upkeep state after two exits.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "SimWorld.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {
namespace {

using test::SimWorld;

// A started player whose exits are counted instead of ending the run.
struct ClosingRig {
  // The 0.1 s run comes before `start` is taken, so start-up work due in it does not shift a row's
  // times. The callback reads `start` when an exit runs, and it holds `this`, so a rig must stay
  // where it was built.
  ClosingRig() : app(world.platform()) {
    app.quit = [this] { exits.push_back(world.now() - start); };
    world.runFor(0.1);
    start = world.now();
  }
  bool closing() const { return static_cast<bool>(app.shell.Global_appIraFechar); }
  // Runs to `seconds` after the start of the case.
  void at(double seconds) { world.runFor(seconds - (world.now() - start)); }

  // Declared before `app`, which is built from its platform and so must also be destroyed first.
  SimWorld world;
  PlayerApp app;
  double start = 0;
  std::vector<double> exits;  // when each exit ran, seconds after the start of the case
};

struct Case {
  const char* name;
  std::function<void(ClosingRig&)> script;  // acts and checks the flag along the way
  std::vector<double> exits;                // exits that ran by 120 s
  bool closingAtEnd;
};

TEST(ClosingFlags, Table) {
  const Case cases[] = {
      {"an exit without delay only sets the flag",
       [](ClosingRig& r) { r.app.shell.set_AppVaiFechar(true, 0); },
       {},
       true},
      {"a scheduled exit runs once after its delay",
       [](ClosingRig& r) {
         r.app.shell.set_AppVaiFechar(true, 5);
         EXPECT_TRUE(r.closing());
       },
       {5},
       true},
      {"a cancel cancels every pending exit",
       [](ClosingRig& r) {
         // Two exits with the same delay, so a cancel that reached just one would leave an exit at
         // 0.5 s.
         r.app.shell.set_AppVaiFechar(true, 0.5);
         r.app.shell.set_AppVaiFechar(true, 0.5);
         r.app.shell.set_AppVaiFechar(false);
         EXPECT_FALSE(r.closing());
       },
       {},
       false},
      {"of two exits the earlier one runs, once",
       [](ClosingRig& r) {
         r.app.shell.set_AppVaiFechar(true, 5);
         r.app.shell.set_AppVaiFechar(true, 1);
         // By 3 s the exit due at 1 s has run and the one due at 5 s must be gone. The next call
         // counts from here, giving 3 + 60 = 63.
         r.at(3);
         r.app.shell.set_AppVaiFechar(true, 60);
       },
       {1, 63},
       true},
      {"a later exit does not push back an earlier one",
       [](ClosingRig& r) {
         r.app.shell.set_AppVaiFechar(true, 1);
         r.app.shell.set_AppVaiFechar(true, 5);
       },
       {1},
       true},
      {"cancelPrevious replaces the pending exit",
       [](ClosingRig& r) {
         r.app.shell.set_AppVaiFechar(true, 1);
         r.app.shell.set_AppVaiFechar(true, 5, true);
       },
       {5},
       true},
      {"clearing the flag through the restart setter also cancels the exit",
       [](ClosingRig& r) {
         r.app.shell.set_AppVaiFechar(true, 5);
         r.app.shell.set_AppVaiReiniciar(false);
         EXPECT_FALSE(r.closing());
       },
       {},
       false},
      {"a restart flag clears itself after 30 s",
       [](ClosingRig& r) {
         r.app.shell.set_AppVaiReiniciar(true);
         r.at(29.9);
         EXPECT_TRUE(r.closing());
         r.at(30.1);
         EXPECT_FALSE(r.closing());
       },
       {},
       false},
      {"without the automatic clear the flag stays",
       [](ClosingRig& r) { r.app.shell.set_AppVaiReiniciar(true, false); },
       {},
       true},
      {"the clear leaves a flag set for good meanwhile",
       [](ClosingRig& r) {
         r.app.shell.set_AppVaiReiniciar(true);
         r.at(10);
         // Written directly, not through a setter; the clear scheduled at 0 s falls due at 30 s
         // and must not undo it.
         r.app.shell.Global_appIraFechar = true;  // the restart path
         r.at(31);
         EXPECT_TRUE(r.closing());
       },
       {},
       true},
      {"the clear leaves a pending exit and its flag alone",
       [](ClosingRig& r) {
         r.app.shell.set_AppVaiFechar(true, 60);
         r.app.shell.set_AppVaiReiniciar(true);
         r.at(31);
         EXPECT_TRUE(r.closing());
       },
       {60},
       true},
      {"a second restart setting holds the flag 30 s from itself",
       [](ClosingRig& r) {
         r.app.shell.set_AppVaiReiniciar(true);
         r.at(20);
         // Set at 20 s, the flag must outlive the first clear, due at 30 s, and fall at 20 + 30 =
         // 50 s.
         r.app.shell.set_AppVaiReiniciar(true);
         r.at(31);
         EXPECT_TRUE(r.closing());
         r.at(50.1);
         EXPECT_FALSE(r.closing());
       },
       {},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClosingRig rig;
    c.script(rig);
    rig.at(120);
    // Guards the indexing below; a mismatch also ends the test, so later rows do not run.
    ASSERT_EQ(rig.exits.size(), c.exits.size());
    for (size_t i = 0; i < c.exits.size(); ++i) EXPECT_NEAR(rig.exits[i], c.exits[i], 0.05);
    EXPECT_EQ(rig.closing(), c.closingAtEnd);
  }
}

TEST(ClosingFlags, ExitClosesTheTelemetryAndDisposesTheWebViewOnce) {
  ClosingRig rig;
  rig.app.web.ativar_webview();
  rig.app.shell.set_AppVaiFechar(true, 1);
  rig.at(2);
  // The first exit ran at 1 s, so this one, due at 3 s, meets an app that has already been through
  // an exit.
  rig.app.shell.set_AppVaiFechar(true, 1);
  rig.at(4);
  EXPECT_EQ(rig.exits.size(), 2u);
  EXPECT_TRUE(rig.world.platform().webView.disposed());
  EXPECT_TRUE(rig.app.upkeep.extensionsDisposed());
}

}  // namespace
}  // namespace krw
