#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PictureShow.h"
#include "engine/Engine.h"
#include "platform/capture/Capture.h"
#include "players/Players.h"
#include "playlist/Playlist.h"

namespace krw {
namespace {

using test::PictureShow;

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr double kStep = 0.05;

struct ThreePictures {
  explicit ThreePictures(bool transitions) {
    show.cachePicture("a", kRed);
    show.cachePicture("b", kBlue);
    show.cachePicture("c", kGreen);
    show.app->players.Global_usarTransicao = transitions;
    show.app->playlist.setIntervalcarregarXMLPrincipalInterval(300);
    show.start(PictureShow::item("a") + PictureShow::item("b") + PictureShow::item("c"));
  }
  uint32_t centre() {
    const auto screen = captureStage(show.world.platform().stage);
    return screen->pixel(screen->width() / 2, screen->height() / 2);
  }
  int64_t lastPollMs() const { return show.app->playlist.Global_ultima_vez_chamado_carregarXMLPrincipalInterval; }
  PictureShow show;
};

// The second picture is restarted away half a second before its own end: it fades out (or goes
// at once without transitions), its end never brings the third one, every slot is emptied, and
// 2 s later the first picture comes back after a main-playlist poll; the show goes on from there.
TEST(TimelineRestart, TheItemOnScreenGoesAndTheWalkStartsOverAtTheFirstItem) {
  struct Case {
    bool transitions;
    double gone;  // seconds after the restart when the screen is empty
  };
  for (const Case c : {Case{true, 1.0}, Case{false, 0.0}}) {
    SCOPED_TRACE(c.transitions ? "with transitions" : "without transitions");
    ThreePictures rig(c.transitions);
    auto& show = rig.show;
    auto& engine = show.app->engine;
    ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "b"; }, 30));
    show.world.runFor(9.0);
    ASSERT_EQ(show.onScreen(), "b");
    ASSERT_EQ(rig.centre(), kBlue);
    const std::string container =
        engine.Global_arrayChildrens[static_cast<size_t>(engine.getCurrentPlayingItem())].id_container;
    const int64_t pollBefore = rig.lastPollMs();
    const double restartAt = show.world.now();

    engine.restartTimeline();
    if (c.transitions) {
      show.world.runFor(0.5);
      EXPECT_GT(show.layer(container).alpha(), 0.2);
      EXPECT_LT(show.layer(container).alpha(), 0.8);
    }
    show.world.runFor(c.gone - (c.transitions ? 0.5 : 0) + kStep);
    EXPECT_FALSE(show.layer(container).visible());
    EXPECT_EQ(rig.centre() & 0xFFFFFF, 0u) << "nothing on screen";
    for (const auto& slot : engine.Global_arrayChildrens) EXPECT_EQ(slot.name, "") << "every slot emptied";
    EXPECT_EQ(engine.Global_arrayChildrens.size(), 5u);

    std::vector<std::string> seen;
    ASSERT_TRUE(show.world.runUntil(
        [&] {
          if (seen.empty() || seen.back() != show.onScreen()) seen.push_back(show.onScreen());
          return show.onScreen() == "a";
        },
        10, kStep));
    EXPECT_EQ(seen, (std::vector<std::string>{"", "a"})) << "the third picture never came";
    EXPECT_GE(show.world.now() - restartAt, c.gone + 2);
    EXPECT_LT(show.world.now() - restartAt, c.gone + 3);
    EXPECT_GT(rig.lastPollMs(), pollBefore) << "the main playlist is polled at once";
    show.world.runFor(1.2);
    EXPECT_EQ(rig.centre(), kRed);
    const auto [next, stoodAfterCapture] = show.nextChange();
    EXPECT_EQ(next, "b");
    EXPECT_NEAR(stoodAfterCapture + 1.2, 9.5, 0.3) << "the first picture keeps its whole length";
  }
}

// At any moment of any item, and whether or not the first item was the one added last (as it is
// in a list of one, or once it has been preloaded), the list plays again from its first item a
// few seconds after the restart, and goes on from there.
TEST(TimelineRestart, TheListPlaysAgainFromItsFirstItemAtAnyMoment) {
  const uint32_t colours[] = {kRed, kBlue, kGreen};
  for (const std::string list : {"a", "ab", "abc"}) {
    for (const char on : {list.front(), list.back()}) {
      for (const double after : {0.3, 4.0, 7.0, 9.2}) {
        SCOPED_TRACE(list + ", on " + on + " at " + std::to_string(after) + " s");
        PictureShow show;
        std::string items;
        for (size_t i = 0; i < list.size(); ++i) {
          const std::string name(1, list[i]);
          show.cachePicture(name, colours[i]);
          items += PictureShow::item(name);
        }
        show.app->playlist.setIntervalcarregarXMLPrincipalInterval(300);
        show.start(items);
        // Round the list once, so the item is met again after the whole list has been added.
        ASSERT_TRUE(show.world.runUntil([&] { return show.plays(std::string(1, list.back())) > 0; }, 60, kStep));
        ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == std::string(1, on); }, 60, kStep));
        show.world.runFor(after);
        ASSERT_EQ(show.onScreen(), std::string(1, on));
        const int playsOfFirst = show.plays("a");
        const double restartAt = show.world.now();

        show.app->engine.restartTimeline();
        ASSERT_TRUE(
            show.world.runUntil([&] { return !show.onScreen().empty() && show.plays("a") > playsOfFirst; }, 5, kStep));
        EXPECT_EQ(show.onScreen(), "a");
        EXPECT_LT(show.world.now() - restartAt, 3.5);
        if (list.size() > 1) {
          EXPECT_EQ(show.nextChange(15).first, "b") << "the show goes on";
        } else {
          show.world.runFor(25);
          EXPECT_EQ(show.onScreen(), "a");
          EXPECT_GE(show.plays("a"), playsOfFirst + 3) << "it repeats";
        }
      }
    }
  }
}

// Before the first start there is no playback to restart: the start-up goes on untouched.
TEST(TimelineRestart, BeforeTheFirstStartNothingChanges) {
  ThreePictures rig(true);
  auto& show = rig.show;
  show.app->engine.restartTimeline();
  ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "a"; }, 30));
  EXPECT_EQ(show.nextChange().first, "b");
}

}  // namespace
}  // namespace krw
