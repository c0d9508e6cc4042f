/*
 * Follows a picture from the scene to encoded bytes and back: a stage or a single node is drawn
 * into a Bitmap, encoded as JPEG or PNG and decoded again. Pixels read as 0xAARRGGBB. Captured
 * pixels are compared exactly, JPEG colours only within a tolerance because the format is lossy.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "DisplayRig.h"
#include "platform/capture/Capture.h"
#include "platform/capture/ImageEncoder.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/RectNode.h"

namespace krw {
namespace {

std::shared_ptr<RectNode> rect(double x, double y, double w, double h, uint32_t rgb) {
  auto r = std::make_shared<RectNode>(w, h, rgb);
  r->setPosition(x, y);
  return r;
}

// Compares red, green and blue one by one and ignores alpha.
void expectColourNear(const Bitmap& b, int x, int y, uint32_t rgb, int tolerance) {
  const uint32_t p = b.pixel(x, y);
  for (int shift : {16, 8, 0}) {
    EXPECT_NEAR(static_cast<int>((p >> shift) & 0xFF), static_cast<int>((rgb >> shift) & 0xFF), tolerance)
        << "at " << x << "," << y << " channel shift " << shift;
  }
}

TEST(Capture, StageIsWhatTheViewerSees) {
  test::DisplayRig rig(64, 48);
  // It covers the whole stage and is added last, so if it were drawn, (10,10) would be green
  // instead of red.
  auto hidden = rect(0, 0, 64, 48, 0x00FF00);
  hidden->setVisible(false);
  rig.stage.root()->addChild(rect(8, 8, 16, 16, 0xFF0000));
  rig.stage.root()->addChild(hidden);
  auto shot = captureStage(rig.stage);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width(), 64);
  EXPECT_EQ(shot->height(), 48);
  EXPECT_EQ(shot->pixel(10, 10), 0xFFFF0000u);
  EXPECT_EQ(shot->pixel(40, 40), 0xFF000000u) << "uncovered stage is opaque black";

  // A quarter turn swaps the sides: 64x48 comes out as 48x64.
  rig.stage.setOrientation(Stage::Orientation::RotatedLeft);
  shot = captureStage(rig.stage);
  EXPECT_EQ(shot->width(), 48);
  EXPECT_EQ(shot->height(), 64);
}

TEST(Capture, ANodeInItsOwnCoordinates) {
  auto node = std::make_shared<ContainerNode>();
  // The node's own position, alpha and visibility must not count: shifted by 100, the child would
  // miss the 10x10 picture altogether.
  node->setPosition(100, 100);
  node->setAlpha(0);
  node->setVisible(false);
  node->addChild(rect(2, 2, 4, 4, 0x0000FF));
  auto shot = captureNode(*node, 10, 10);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->pixel(3, 3), 0xFF0000FFu);
  EXPECT_EQ(shot->pixel(0, 0), 0u) << "transparent around the content";
  EXPECT_FALSE(captureNode(*node, 0, 10));

  // Without a given size the picture takes the node's own, here 7x5.
  auto sized = rect(50, 50, 7, 5, 0x00FF00);
  shot = captureNode(*sized);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width(), 7);
  EXPECT_EQ(shot->height(), 5);
}

TEST(Jpeg, DecodesBackWithItsSizeAndColours) {
  test::DisplayRig rig(64, 48);
  rig.stage.root()->addChild(rect(0, 0, 32, 48, 0xFF0000));
  rig.stage.root()->addChild(rect(32, 0, 32, 48, 0x0000FF));
  auto shot = captureStage(rig.stage);
  const std::string jpeg = encodeJpeg(*shot, 60);
  ASSERT_GT(jpeg.size(), 4u);
  EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
  auto back = decodeImage(jpeg);
  ASSERT_TRUE(back.ok()) << back.message;
  EXPECT_EQ(back.bitmap->width(), 64);
  EXPECT_EQ(back.bitmap->height(), 48);
  // Both samples lie well away from the edge at x = 32, where compression may mix the two colours.
  expectColourNear(*back.bitmap, 10, 24, 0xFF0000, 24);
  expectColourNear(*back.bitmap, 54, 24, 0x0000FF, 24);
}

TEST(Jpeg, AreaFromTheTopLeftAsFarAsThePictureReaches) {
  auto bmp = Bitmap::filled(64, 48, 0xFF808080);
  struct Case {
    int w, h, wantW, wantH;
  };
  // Each side is limited on its own: 32x1000 of a 64x48 picture gives 32x48, and -1 takes the full
  // side.
  const Case cases[] = {{-1, -1, 64, 48}, {32, 1000, 32, 48}, {1920, 1080, 64, 48}, {10, 10, 10, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    auto back = decodeImage(encodeJpeg(*bmp, 60, c.w, c.h));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.bitmap->width(), c.wantW);
    EXPECT_EQ(back.bitmap->height(), c.wantH);
  }
  // An area without width gives no bytes at all.
  EXPECT_EQ(encodeJpeg(*bmp, 60, 0, 10), "");
}

TEST(Jpeg, TransparencyComesOutAsBlackAndQualityMatters) {
  // The colour bits are white under zero alpha, so an encoder that merely dropped alpha would give
  // white.
  auto clear = Bitmap::filled(16, 16, 0x00FFFFFF);
  auto back = decodeImage(encodeJpeg(*clear, 90));
  ASSERT_TRUE(back.ok());
  expectColourNear(*back.bitmap, 8, 8, 0x000000, 8);

  // A busy picture: finer quality takes more bytes.
  test::DisplayRig rig(64, 64);
  for (int i = 0; i < 16; ++i) rig.stage.root()->addChild(rect(i * 4, (i * 7) % 64, 3, 40, 0x10F0A0 * (i + 1)));
  auto shot = captureStage(rig.stage);
  EXPECT_LT(encodeJpeg(*shot, 10).size(), encodeJpeg(*shot, 95).size());
}

TEST(Png, KeepsAlpha) {
  auto half = Bitmap::filled(8, 8, 0x80FF0000);  // half-transparent red
  auto back = decodeImage(encodePng(*half));
  ASSERT_TRUE(back.ok()) << back.message;
  const uint32_t p = back.bitmap->pixel(4, 4);
  EXPECT_EQ(p >> 24, 0x80u);
  // Red 255 at alpha 128 is stored as 255 * 128 / 255 = 128, give or take one for rounding.
  EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0x80, 1);  // premultiplied
  EXPECT_EQ(p & 0xFFFF, 0u);
}

}  // namespace
}  // namespace krw
