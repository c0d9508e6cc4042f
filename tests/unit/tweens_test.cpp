#include <gtest/gtest.h>

#include <memory>

#include "DisplayRig.h"
#include "platform/display/RectNode.h"

namespace krw {
namespace {

struct FadeFixture : testing::Test {
  test::DisplayRig rig{64, 48, 12};
  std::shared_ptr<RectNode> node = std::make_shared<RectNode>(10, 10, 0xFF0000);
  int completions = 0;
  Task count() {
    return [this] { ++completions; };
  }
  void hide() {
    node->setAlpha(0);
    node->setVisible(false);
  }
};

TEST_F(FadeFixture, FadeInShowsAtOnceAndEndsExactlyOnTime) {
  hide();
  rig.tweens.fadeIn(node, 1.0, count());
  EXPECT_TRUE(node->visible()) << "shown when the fade starts";
  EXPECT_EQ(node->alpha(), 0);
  rig.runFor(0.5);
  EXPECT_NEAR(node->alpha(), 0.5, 0.05);
  rig.runFor(0.499);
  EXPECT_EQ(completions, 0);
  EXPECT_LT(node->alpha(), 1);
  rig.runFor(0.002);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(node->alpha(), 1);
  EXPECT_FALSE(rig.tweens.isFading(*node));
  rig.runFor(5);
  EXPECT_EQ(completions, 1);
}

TEST_F(FadeFixture, FadeOutHidesOnlyAtTheEnd) {
  rig.tweens.fadeOut(node, 0.5, count());
  rig.runFor(0.45);
  EXPECT_TRUE(node->visible());
  EXPECT_GT(node->alpha(), 0);
  rig.runFor(0.1);
  EXPECT_FALSE(node->visible());
  EXPECT_EQ(node->alpha(), 0);
  EXPECT_EQ(completions, 1);
}

TEST_F(FadeFixture, AlphaFollowsElapsedTimeAtAnyFrameRate) {
  rig.frames.setRate(5);  // frames at 0.2 s, 0.4 s, ...
  hide();
  rig.tweens.fadeIn(node, 1.0);
  rig.runFor(0.5);  // the last frame was at 0.4 s
  EXPECT_NEAR(node->alpha(), 0.4, 1e-6);
  rig.frames.setRate(12);
  rig.runFor(0.25);
  EXPECT_NEAR(node->alpha(), 0.75, 0.09);
}

TEST_F(FadeFixture, ANewFadeReplacesTheOldOne) {
  hide();
  int first = 0;
  rig.tweens.fadeIn(node, 1.0, [&] { ++first; });
  rig.runFor(0.3);
  rig.tweens.fadeOut(node, 1.0, count());
  rig.runFor(0.8);
  EXPECT_EQ(first, 0);
  EXPECT_TRUE(node->visible());
  rig.runFor(0.3);
  EXPECT_EQ(first, 0) << "the replaced fade never completes";
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(node->visible());
}

TEST_F(FadeFixture, KillStopsWhereItIsWithoutCompleting) {
  rig.tweens.fadeOut(node, 1.0, count());
  rig.runFor(0.5);
  rig.tweens.kill(*node);
  const double stopped = node->alpha();
  EXPECT_FALSE(rig.tweens.isFading(*node));
  rig.runFor(2);
  EXPECT_EQ(node->alpha(), stopped);
  EXPECT_TRUE(node->visible());
  EXPECT_EQ(completions, 0);
}

TEST_F(FadeFixture, ZeroDurationIsImmediateCompletionIncluded) {
  rig.tweens.fadeOut(node, 0, count());
  EXPECT_FALSE(node->visible());
  EXPECT_EQ(completions, 1);
  rig.tweens.fadeIn(node, 0, count());
  EXPECT_TRUE(node->visible());
  EXPECT_EQ(node->alpha(), 1);
  EXPECT_EQ(completions, 2);
}

TEST_F(FadeFixture, ACompletionMayStartTheNextFade) {
  rig.tweens.fadeOut(node, 0.5, [this] { rig.tweens.fadeIn(node, 0.5, count()); });
  rig.runFor(0.6);
  EXPECT_TRUE(node->visible());
  EXPECT_TRUE(rig.tweens.isFading(*node));
  rig.runFor(0.5);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(node->alpha(), 1);
}

TEST_F(FadeFixture, ANodeThatGoesAwayEndsItsFadeQuietly) {
  rig.tweens.fadeOut(node, 1.0, count());
  rig.runFor(0.2);
  node.reset();
  rig.runFor(2);
  EXPECT_EQ(completions, 0);
}

}  // namespace
}  // namespace krw
