/*
 * Checks the display tree, the renderer and the stage by the pixels, sizes and events they
 * produce. Drawing tests build a small tree of nodes, let Renderer::renderContent turn it into a
 * bitmap, and compare single pixels or count bright ones. Other tests do without drawing: the
 * arithmetic that fits pictures into boxes, the links between parents and children, and the Stage,
 * which reports visible changes by a revision number and turns, sizes and input by signals.
 * DisplayRig supplies the stage where one is needed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DisplayRig.h"
#include "platform/display/BitmapNode.h"
#include "platform/display/Geometry.h"
#include "platform/display/Node.h"
#include "platform/display/RectNode.h"
#include "platform/display/Renderer.h"
#include "platform/display/TextNode.h"
#include "platform/display/VideoSurfaceNode.h"

namespace krw {
namespace {

struct Rgb {
  int r, g, b;
};

// A pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The top byte is
// dropped, so 0xFFFF0000 gives 255, 0, 0.
Rgb rgbAt(const Bitmap& bmp, int x, int y) {
  const uint32_t p = bmp.pixel(x, y);
  return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

// The tolerance takes up rounding: half of 255 is 127.5, which the tests write as 128, and a
// quarter is 63.75, written as 64.
void expectRgb(const Bitmap& bmp, int x, int y, Rgb want, int tolerance = 2) {
  const Rgb got = rgbAt(bmp, x, y);
  EXPECT_NEAR(got.r, want.r, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(got.g, want.g, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(got.b, want.b, tolerance) << "at " << x << "," << y;
}

// On a black backdrop anything translucent shows as a darker colour, so alpha can be read from the
// pixel value.
BitmapPtr renderOverBlack(const Node& root, int w = 20, int h = 20) {
  return Renderer::renderContent(root, w, h, 0x000000);
}

// fillAlpha belongs to the fill alone; the node has an alpha of its own, set with setAlpha, and
// the two multiply.
std::shared_ptr<RectNode> rect(double x, double y, double w, double h, uint32_t rgb, double fillAlpha = 1) {
  auto r = std::make_shared<RectNode>(w, h, rgb, fillAlpha);
  r->setPosition(x, y);
  return r;
}

std::shared_ptr<ContainerNode> layer(double alpha) {
  auto c = std::make_shared<ContainerNode>();
  c->setAlpha(alpha);
  return c;
}

// One tree and the one pixel that tells whether it was drawn rightly. build is given an empty root
// to fill.
struct RenderCase {
  const char* name;
  std::function<void(ContainerNode&)> build;
  int x, y;
  Rgb expected;
};

TEST(Renderer, AlphaVisibilityAndPosition) {
  const RenderCase cases[] = {
      {"red at half alpha over black",
       [](ContainerNode& root) {
         auto r = rect(0, 0, 20, 20, 0xFF0000);
         r->setAlpha(0.5);
         root.addChild(r);
       },
       10,
       10,
       {128, 0, 0}},
      {"a half-opaque fill",
       [](ContainerNode& root) { root.addChild(rect(0, 0, 20, 20, 0xFF0000, 0.5)); },
       10,
       10,
       {128, 0, 0}},
      {"fill opacity and node alpha multiply",
       [](ContainerNode& root) {
         auto r = rect(0, 0, 20, 20, 0xFF0000, 0.5);
         r->setAlpha(0.5);
         root.addChild(r);
       },
       10,
       10,
       {64, 0, 0}},
      {"nested container alphas multiply",
       [](ContainerNode& root) {
         // 0.5 times 0.5 leaves a quarter of the red, about 64.
         auto outer = layer(0.5), inner = layer(0.5);
         inner->addChild(rect(0, 0, 20, 20, 0xFF0000));
         outer->addChild(inner);
         root.addChild(outer);
       },
       10,
       10,
       {64, 0, 0}},
      {"a hidden node draws nothing",
       [](ContainerNode& root) {
         auto r = rect(0, 0, 20, 20, 0xFF0000);
         r->setVisible(false);
         root.addChild(r);
       },
       10,
       10,
       {0, 0, 0}},
      {"a hidden container hides its children",
       [](ContainerNode& root) {
         // The child keeps its own visible flag; being below a hidden container is enough to leave
         // it out.
         auto c = layer(1);
         c->addChild(rect(0, 0, 20, 20, 0xFF0000));
         c->setVisible(false);
         root.addChild(c);
       },
       10,
       10,
       {0, 0, 0}},
      {"positions add up down the tree",
       [](ContainerNode& root) {
         // 5 plus 5 puts the 4 by 4 square on columns and rows 10 to 13. Pixel 11,11 lies inside
         // it, and 9,9 in the next case just outside its corner.
         auto c = layer(1);
         c->setPosition(5, 5);
         c->addChild(rect(5, 5, 4, 4, 0x00FF00));
         root.addChild(c);
       },
       11,
       11,
       {0, 255, 0}},
      {"nothing left of the offset child",
       [](ContainerNode& root) {
         auto c = layer(1);
         c->setPosition(5, 5);
         c->addChild(rect(5, 5, 4, 4, 0x00FF00));
         root.addChild(c);
       },
       9,
       9,
       {0, 0, 0}},
      {"later children lie on top",
       [](ContainerNode& root) {
         root.addChild(rect(0, 0, 20, 20, 0xFF0000));
         root.addChild(rect(0, 0, 20, 20, 0x0000FF));
       },
       10,
       10,
       {0, 0, 255}},
      // A fading layer must fade as one picture: what its top child covers stays covered,
      // or every cross-fade would show the layer's own black backdrop through the picture.
      {"a fading layer is composited as one picture",
       [](ContainerNode& root) {
         // Fading each child by itself would give 128, 0, 64: the blue at half strength, then the
         // red at half over it. As one picture the blue is covered before the fade, which leaves
         // 128, 0, 0.
         auto c = layer(0.5);
         c->addChild(rect(0, 0, 20, 20, 0x0000FF));
         c->addChild(rect(0, 0, 20, 20, 0xFF0000));
         root.addChild(c);
       },
       10,
       10,
       {128, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContainerNode root;
    c.build(root);
    auto out = renderOverBlack(root);
    // Stops before the bitmap is dereferenced if nothing was rendered.
    ASSERT_TRUE(out);
    expectRgb(*out, c.x, c.y, c.expected);
  }
}

// Bright pixels of a render inside and outside a box.
struct Ink {
  int inside = 0;
  int outside = 0;
  // Starting values beyond any real column, so the first bright pixel replaces both. If none is
  // found maxX stays -1, which callers can test for.
  int minX = 1 << 30, maxX = -1;
};

// The box runs from x0 and y0 up to but not including x1 and y1. The row limits choose which rows
// are looked at and are cut to the bitmap, so the default means down to the bottom.
Ink inkOf(const Bitmap& bmp, int x0, int y0, int x1, int y1, int rowFrom = 0, int rowTo = 1 << 30) {
  Ink ink;
  for (int y = std::max(0, rowFrom); y < std::min(bmp.height(), rowTo); ++y) {
    for (int x = 0; x < bmp.width(); ++x) {
      // Red alone is enough to judge brightness because the texts are drawn white on black. The
      // limit of 100 leaves out the faint pixels at the edges of letters.
      if (rgbAt(bmp, x, y).r < 100) continue;
      const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
      (in ? ink.inside : ink.outside)++;
      ink.minX = std::min(ink.minX, x);
      ink.maxX = std::max(ink.maxX, x);
    }
  }
  return ink;
}

TEST(TextNode, DrawsInsideItsMeasuredBox) {
  ContainerNode root;
  auto text = std::make_shared<TextNode>("Hello");
  text->setFont("Sans", 20);
  text->setColor(0xFFFFFF);
  text->setPosition(4, 3);
  root.addChild(text);
  // Sizes are known before anything is drawn. These two checks also keep the box below from being
  // so small that it proves nothing.
  ASSERT_GT(text->width(), 20);
  ASSERT_GT(text->height(), 15);
  auto out = renderOverBlack(root, 120, 40);
  // The cast cuts off fractions, so one is added: a width of 50.4 gives a box that ends before
  // column 55 when it starts at 4.
  const Ink ink = inkOf(*out, 4, 3, 4 + static_cast<int>(text->width()) + 1, 3 + static_cast<int>(text->height()) + 1);
  EXPECT_GT(ink.inside, 20);
  EXPECT_EQ(ink.outside, 0);
}

TEST(TextNode, CentredLinesShareTheirCentre) {
  for (bool centred : {true, false}) {
    SCOPED_TRACE(centred ? "centred" : "left");
    ContainerNode root;
    // The long first line sets the width of the text, so the place of the short second one shows
    // how lines are aligned.
    auto text = std::make_shared<TextNode>("MMMMMMMM\nM");
    text->setFont("Sans", 16);
    text->setColor(0xFFFFFF);
    text->setCentred(centred);
    root.addChild(text);
    const int w = static_cast<int>(text->width());
    const int h = static_cast<int>(text->height());
    auto out = renderOverBlack(root, w + 10, h + 10);
    // Scans from just below half the height, so that the wide first line is not counted with the
    // second.
    const Ink second = inkOf(*out, 0, 0, w + 10, h + 10, h / 2 + 2, h);
    // Makes sure the second line left any bright pixels; otherwise the middle would be worked out
    // from the starting values.
    ASSERT_GE(second.maxX, 0);
    const double middle = (second.minX + second.maxX) / 2.0;
    if (centred) {
      EXPECT_NEAR(middle, w / 2.0, 3);
    } else {
      EXPECT_LT(second.minX, 4);
    }
  }
}

TEST(TextNode, WrapsAtItsWidthAndRemeasures) {
  auto text = std::make_shared<TextNode>("one two three four five six");
  text->setFont("Sans", 14);
  const double oneLine = text->height();
  const double longWidth = text->width();
  text->setWrapWidth(60);
  // While wrapping is on, width() is the wrap width itself and not that of the longest line. A
  // wrap width of 0 turns wrapping off and brings the first measure back.
  EXPECT_EQ(text->width(), 60);
  // More than twice the height of one line means that the text took at least three.
  EXPECT_GT(text->height(), 2 * oneLine);
  text->setWrapWidth(0);
  EXPECT_EQ(text->width(), longWidth);
  text->setText("x");
  EXPECT_LT(text->width(), longWidth);
}

TEST(TextNode, BrokenUtf8IsMendedNotRefused) {
  // The byte C3 opens a two-byte character, but 28 is an opening bracket and cannot continue it.
  // The node has to replace the bad part and still be able to measure the text.
  auto text = std::make_shared<TextNode>(std::string("ok \xC3\x28 ok"));
  EXPECT_GT(text->width(), 0);
  EXPECT_NE(text->text(), std::string("ok \xC3\x28 ok"));
}

// The smaller of the two ratios decides the size, and the space left is shared evenly. For 640x480
// in 1920x1080 the ratios are 3 and 2.25, so the picture becomes 1440x1080 and starts at (1920 -
// 1440) / 2 = 240. A zero or negative side gives an empty rectangle.
TEST(FitInside, KeepsTheAspectRatioAndCentres) {
  struct Case {
    double sw, sh, bw, bh;
    PixelRect want;
  };
  const Case cases[] = {
      {200, 100, 100, 100, {0, 25, 100, 50}},        // wide picture in a square: bars above and below
      {100, 200, 100, 100, {25, 0, 50, 100}},        // tall picture: bars left and right
      {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},  // exact fit
      {50, 25, 100, 100, {0, 25, 100, 50}},          // a small picture grows to fit
      {640, 480, 1920, 1080, {240, 0, 1440, 1080}},
      {0, 100, 100, 100, {}},  // nothing to place
      {100, 100, -5, 100, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " in " << c.bw << "x" << c.bh);
    EXPECT_EQ(fitInside(c.sw, c.sh, c.bw, c.bh), c.want);
  }
}

// ProportionalOutside takes the larger ratio instead: 640x480 in 1280x720 has 2 and 1.5, becomes
// 1280x960 and starts at (720 - 960) / 2 = -120. A negative position means that this much hangs
// over on either side. Stretch ignores the proportions but still gives an empty rectangle for an
// empty picture.
TEST(FitPicture, EachScaleModeCentres) {
  using enum ScaleMode;
  struct Case {
    ScaleMode mode;
    double sw, sh, bw, bh;
    PixelRect want;
  };
  const Case cases[] = {
      {ProportionalInside, 640, 480, 1280, 720, {160, 0, 960, 720}},     // bars left and right
      {ProportionalOutside, 640, 480, 1280, 720, {0, -120, 1280, 960}},  // top and bottom cut off
      {ProportionalOutside, 100, 200, 100, 100, {0, -50, 100, 200}},
      {ProportionalOutside, 50, 25, 100, 100, {-50, 0, 200, 100}},  // a small picture grows to cover
      {Stretch, 640, 480, 1280, 720, {0, 0, 1280, 720}},
      {Stretch, 10, 10, 1280, 720, {0, 0, 1280, 720}},
      {Stretch, 0, 10, 1280, 720, {}},  // nothing to place
      {ProportionalOutside, 10, 10, 0, 720, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << ": " << c.sw << "x" << c.sh << " in " << c.bw << "x"
                                    << c.bh);
    EXPECT_EQ(fitPicture(c.mode, c.sw, c.sh, c.bw, c.bh), c.want);
  }
}

TEST(FitPicture, ScaleModesAreNamedAsTheSettingNamesThem) {
  EXPECT_EQ(scaleModeNamed("proportionalInside"), ScaleMode::ProportionalInside);
  EXPECT_EQ(scaleModeNamed("proportionalOutside"), ScaleMode::ProportionalOutside);
  EXPECT_EQ(scaleModeNamed("stretch"), ScaleMode::Stretch);
  // Names must match exactly, in letter case and without spaces. Anything else yields no mode,
  // which leaves the choice of a default to the caller.
  for (const char* other : {"", "exactFit", "Stretch", "proportionalinside", " stretch"})
    EXPECT_FALSE(scaleModeNamed(other)) << other;
}

// A 4:3 frame on a 16:9 surface: whole with bars of the fill colour by default, stretched or
// cropped as told.
TEST(VideoSurfaceNode, FitsEachFrameByItsScaleMode) {
  ContainerNode root;
  auto surface = std::make_shared<VideoSurfaceNode>(160, 90, 0x0000FF);
  root.addChild(surface);
  // 40x30 grows by 3, the smaller of 4 and 3, to 120x90 and starts at column 20. Columns 0 to 19
  // and 140 to 159 are bars, and the pixels checked at 10 and 150 lie in them.
  surface->setFrame(Bitmap::filled(40, 30, 0xFFFF0000));
  auto out = renderOverBlack(root, 160, 90);
  expectRgb(*out, 80, 45, {255, 0, 0});
  expectRgb(*out, 10, 45, {0, 0, 255});  // bars at the sides
  expectRgb(*out, 150, 45, {0, 0, 255});
  // Neither mode leaves bars: Stretch fills 160x90 exactly, and ProportionalOutside grows the
  // frame by 4 to 160x120, with 15 rows cut off at top and bottom. The frame set earlier must
  // still be there after a change of mode.
  for (const ScaleMode mode : {ScaleMode::Stretch, ScaleMode::ProportionalOutside}) {
    surface->setScaleMode(mode);
    out = renderOverBlack(root, 160, 90);
    expectRgb(*out, 2, 45, {255, 0, 0});
    expectRgb(*out, 158, 2, {255, 0, 0});
  }
  // Cropped, the picture stays within the surface.
  surface->setSize(80, 90);
  out = renderOverBlack(root, 160, 90);
  // Column 120 lies to the right of the surface, now 80 wide, so the black backdrop shows there
  // and neither the frame nor the blue fill.
  expectRgb(*out, 120, 45, {0, 0, 0});
}

BitmapPtr halves(int w, int h, uint32_t left, uint32_t right) {
  // Drawn with the renderer itself: two rectangles side by side.
  ContainerNode root;
  root.addChild(rect(0, 0, w / 2.0, h, left));
  root.addChild(rect(w / 2.0, 0, w / 2.0, h, right));
  // No backdrop is given; the two rectangles cover the picture between them.
  return Renderer::renderContent(root, w, h, std::nullopt);
}

TEST(BitmapNode, ScaledPictureKeepsItsProportions) {
  ContainerNode root;
  auto picture = std::make_shared<BitmapNode>(halves(200, 100, 0xFF0000, 0x0000FF));
  // Until a size is set, the node has that of its bitmap.
  EXPECT_EQ(picture->width(), 200);
  // Gives 0, 25, 100, 50: the picture covers rows 25 to 74, so the rows checked at 10 and 90 are
  // bars, and its two colours meet at column 50.
  const PixelRect fit = fitInside(200, 100, 100, 100);
  picture->setPosition(fit.x, fit.y);
  picture->setSize(fit.width, fit.height);
  root.addChild(picture);
  auto out = renderOverBlack(root, 100, 100);
  expectRgb(*out, 50, 10, {0, 0, 0});  // bar above
  expectRgb(*out, 25, 50, {255, 0, 0});
  expectRgb(*out, 75, 50, {0, 0, 255});
  expectRgb(*out, 50, 90, {0, 0, 0});  // bar below
  // A new size is drawn at that size, not from the earlier scaled copy.
  picture->setSize(50, 25);
  out = renderOverBlack(root, 100, 100);
  // The picture now covers columns 0 to 49 and rows 25 to 49. 75,50 has to be empty again, and
  // 40,30 falls into the blue right half.
  expectRgb(*out, 75, 50, {0, 0, 0});
  expectRgb(*out, 40, 30, {0, 0, 255});
}

TEST(NodeTree, ChildrenParentsAndNames) {
  auto a = std::make_shared<ContainerNode>("a");
  auto b = std::make_shared<ContainerNode>("b");
  auto r = rect(0, 0, 1, 1, 0);
  r->setName("box");
  ASSERT_TRUE(a->addChild(r));
  EXPECT_EQ(r->parent(), a.get());
  EXPECT_EQ(a->childByName("box"), r);
  EXPECT_EQ(a->childByName("none"), nullptr);

  ASSERT_TRUE(b->addChild(r));  // moves: a node has one parent
  EXPECT_TRUE(a->children().empty());
  EXPECT_EQ(r->parent(), b.get());

  EXPECT_FALSE(a->addChild(a));  // itself
  ASSERT_TRUE(a->addChild(b));
  EXPECT_FALSE(b->addChild(a));  // its ancestor: would make a cycle
  EXPECT_FALSE(a->addChild(nullptr));

  r->removeFromParent();
  EXPECT_EQ(r->parent(), nullptr);
  // Removing a node that is not a child is answered with false and changes nothing.
  EXPECT_FALSE(b->removeChild(r));

  b->addChild(r);
  // Unlinks the direct children only: b leaves a, but r stays below b.
  a->removeAllChildren();
  EXPECT_EQ(b->parent(), nullptr);
  EXPECT_EQ(r->parent(), b.get());
  // a has let go of b, so this pointer is its last owner and b is destroyed here. The test's own
  // pointer keeps r alive, and its parent must now read as null.
  b.reset();  // a dead container leaves no dangling parent behind
  EXPECT_EQ(r->parent(), nullptr);
}

TEST(NodeTree, TheStageRevisionMovesOnVisibleChangesOnly) {
  test::DisplayRig rig;
  auto layerNode = layer(1);
  auto text = std::make_shared<TextNode>("a");
  layerNode->addChild(text);
  uint64_t seen = rig.stage.revision();
  // Each call also moves the mark on, so an answer covers just the changes since the call before.
  // Steps cannot be reordered or left out without changing what the later checks mean.
  const auto moved = [&] {
    const bool m = rig.stage.revision() != seen;
    seen = rig.stage.revision();
    return m;
  };
  text->setColor(0xFF0000);
  EXPECT_FALSE(moved()) << "not on the stage yet";
  rig.stage.root()->addChild(layerNode);
  EXPECT_TRUE(moved());
  text->setColor(0x00FF00);
  EXPECT_TRUE(moved()) << "a change deep in the tree";
  text->setColor(0x00FF00);
  EXPECT_FALSE(moved()) << "the same value again";
  layerNode->setAlpha(0.5);
  EXPECT_TRUE(moved());
  layerNode->setAlpha(0.5);
  EXPECT_FALSE(moved());
  // Taking the layer off is itself a visible change; after it, changes inside the layer no longer
  // reach the stage.
  rig.stage.root()->removeChild(layerNode);
  EXPECT_TRUE(moved());
  text->setText("b");
  EXPECT_FALSE(moved()) << "taken off the stage";
}

TEST(Stage, OrientationTurnsTheSize) {
  test::DisplayRig rig(1920, 1080);
  Stage& s = rig.stage;
  std::vector<std::pair<Stage::Orientation, Stage::Orientation>> turns;
  int resizes = 0;
  // Keeps every turn as a pair of before and after, so that the list at the end shows missing,
  // doubled or swapped events.
  s.orientationChanged.connect(
      [&](Stage::Orientation before, Stage::Orientation after) { turns.emplace_back(before, after); });
  s.resized.connect([&] { ++resizes; });

  s.setOrientation(Stage::Orientation::RotatedLeft);
  EXPECT_EQ(s.width(), 1080);
  EXPECT_EQ(s.height(), 1920);
  EXPECT_EQ(resizes, 1);
  // The two signals differ here: the turn is reported as a change of orientation, but 1080x1920
  // stays 1080x1920, so resized keeps quiet.
  s.setOrientation(Stage::Orientation::RotatedRight);  // still a quarter turn: same size
  EXPECT_EQ(s.width(), 1080);
  EXPECT_EQ(resizes, 1);
  s.setOrientation(Stage::Orientation::UpsideDown);
  EXPECT_EQ(s.width(), 1920);
  EXPECT_EQ(resizes, 2);
  s.setOrientation(Stage::Orientation::UpsideDown);  // no change, no event
  using O = Stage::Orientation;
  const std::vector<std::pair<O, O>> want = {
      {O::Default, O::RotatedLeft}, {O::RotatedLeft, O::RotatedRight}, {O::RotatedRight, O::UpsideDown}};
  EXPECT_EQ(turns, want);
}

TEST(Stage, AspectRatioTurnsOnlyWhenTheShapeIsWrong) {
  test::DisplayRig rig(1920, 1080);
  Stage& s = rig.stage;
  // The stage is wider than high, so asking for portrait has to turn it, and the turn chosen is to
  // the right.
  s.setAspectRatio(Stage::AspectRatio::Portrait);
  EXPECT_EQ(s.orientation(), Stage::Orientation::RotatedRight);
  EXPECT_LT(s.width(), s.height());
  s.setOrientation(Stage::Orientation::RotatedLeft);
  // Turned left the stage is already upright, so the same request leaves the direction alone and
  // does not go back to the right.
  s.setAspectRatio(Stage::AspectRatio::Portrait);
  EXPECT_EQ(s.orientation(), Stage::Orientation::RotatedLeft);
  s.setAspectRatio(Stage::AspectRatio::Any);
  EXPECT_EQ(s.orientation(), Stage::Orientation::RotatedLeft);
  // An upright stage asked for landscape goes back to its default orientation.
  s.setAspectRatio(Stage::AspectRatio::Landscape);
  EXPECT_EQ(s.orientation(), Stage::Orientation::Default);
  EXPECT_EQ(s.width(), 1920);
}

TEST(Stage, ResizeKeysFrameRateAndModes) {
  test::DisplayRig rig(1920, 1080);
  Stage& s = rig.stage;
  int resizes = 0;
  s.resized.connect([&] { ++resizes; });
  s.resize(1280, 720);
  s.resize(1280, 720);  // the screen may report the same size again: listeners still hear it
  EXPECT_EQ(s.width(), 1280);
  EXPECT_EQ(resizes, 2);

  std::vector<int> keys;
  // The id returned is needed to disconnect this listener later; the second KEY_BACK comes after
  // that and must not be recorded.
  auto id = s.keyDown.connect([&](int code) { keys.push_back(code); });
  int clicks = 0;
  s.rightClick.connect([&] { ++clicks; });
  s.injectKey(Stage::KEY_BACK);
  s.injectKey(Stage::KEY_ESCAPE);
  s.keyDown.disconnect(id);
  s.injectKey(Stage::KEY_BACK);
  s.injectRightClick();
  EXPECT_EQ(keys, (std::vector<int>{Stage::KEY_BACK, Stage::KEY_ESCAPE}));
  EXPECT_EQ(clicks, 1);

  // The rate is passed on to the rig's frame source, where it is read back.
  s.setFrameRate(5);
  EXPECT_EQ(rig.frames.rate(), 5);
  int modes = 0;
  s.modesChanged.connect([&] { ++modes; });
  s.setIdleMode(Stage::IdleMode::KeepAwake);
  s.setIdleMode(Stage::IdleMode::KeepAwake);
  s.setPointerHidden(true);
  EXPECT_EQ(s.idleMode(), Stage::IdleMode::KeepAwake);
  EXPECT_TRUE(s.pointerHidden());
  // Two and not three: repeating the same idle mode is no change, while hiding the pointer reports
  // through the same signal.
  EXPECT_EQ(modes, 2);
}

}  // namespace
}  // namespace krw
