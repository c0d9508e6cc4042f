#include <gtest/gtest.h>

#include <memory>

#include "DisplayRig.h"
#include "platform/display/RectNode.h"
#include "platform/display/ScreenPainter.h"

namespace krw {
namespace {

// A one-pixel marker at stage (2, 1) on a 40x20 screen lands where each turn puts it, and the
// picture stays the screen's size while the stage's own size swaps.
TEST(ScreenPainter, StageIsTurnedOntoTheScreenByItsOrientation) {
  struct Case {
    Stage::Orientation orientation;
    int stageWidth;
    int x, y;  // where the marker shows on the screen
  };
  const Case cases[] = {
      {Stage::Orientation::Default, 40, 2, 1},
      {Stage::Orientation::RotatedRight, 20, 40 - 2, 2},  // (x, y) shows at (W - y, x)
      {Stage::Orientation::RotatedLeft, 20, 1, 20 - 3},   // (x, y) shows at (y, H - x)
      {Stage::Orientation::UpsideDown, 40, 40 - 3, 20 - 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.orientation));
    test::DisplayRig rig(40, 20);
    auto marker = std::make_shared<RectNode>(1, 1, 0xFF0000);
    marker->setPosition(2, 1);
    rig.stage.root()->addChild(marker);
    rig.stage.setOrientation(c.orientation);
    EXPECT_EQ(rig.stage.width(), c.stageWidth);

    auto screen = renderScreen(rig.stage);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->width(), 40);
    EXPECT_EQ(screen->height(), 20);
    EXPECT_EQ(screen->pixel(c.x, c.y), 0xFFFF0000u);
    int red = 0;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 40; ++x) red += screen->pixel(x, y) == 0xFFFF0000u;
    }
    EXPECT_EQ(red, 1);
    EXPECT_EQ(screen->pixel(20, 10), 0xFF000000u) << "the screen is black where nothing is drawn";
  }
}

}  // namespace
}  // namespace krw
