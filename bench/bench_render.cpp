// Milliseconds per full render of a 1920x1080 stage: the six layers with a photo standing
// alone, a cross-fade of two photos, and the boot screen's text; plus a screenshot's JPEG.
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "platform/capture/Capture.h"
#include "platform/capture/ImageEncoder.h"
#include "platform/display/BitmapNode.h"
#include "platform/display/RectNode.h"
#include "platform/display/Stage.h"
#include "platform/display/TextNode.h"
#include "platform/sim/SimClock.h"

namespace {

constexpr int W = 1920, H = 1080;

// The mean over the timed calls only: the first call runs before the clock starts. The total is
// divided by rounds, so rounds must be at least 1.
double msPer(const std::function<void()>& work, int rounds) {
  work();  // warm-up: fonts, scaled copies
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / rounds;
}

std::shared_ptr<krw::ContainerNode> photoLayer(uint32_t argb) {
  auto layer = std::make_shared<krw::ContainerNode>();
  layer->addChild(std::make_shared<krw::RectNode>(W, H, 0x000000));
  auto photo = std::make_shared<krw::BitmapNode>(krw::Bitmap::filled(4000, 3000, argb));  // shown scaled down
  // The 4000x3000 picture is 4:3, so at the full height of 1080 it is 1440 wide, and (1920 - 1440)
  // / 2 = 240 centres it, leaving the black rectangle to fill the sides.
  photo->setPosition(240, 0);
  photo->setSize(1440, 1080);
  layer->addChild(photo);
  return layer;
}

}  // namespace

int main() {
  krw::SimClock clock;
  krw::EventLoop loop(clock);
  // Nothing here runs the loop, so this rate does not pace the measurements; the timed work is the
  // direct captureStage calls.
  krw::FrameClock frames(loop, 12);
  krw::Stage stage(frames, W, H);
  auto& root = *stage.root();
  root.addChild(std::make_shared<krw::RectNode>(W, H, 0x000000));
  auto one = photoLayer(0xFF336699);
  auto two = photoLayer(0xFF996633);
  root.addChild(one);
  root.addChild(two);
  auto web = std::make_shared<krw::RectNode>(W, H, 0x000000);
  web->setVisible(false);
  root.addChild(web);
  auto boot = std::make_shared<krw::ContainerNode>();
  auto text = std::make_shared<krw::TextNode>("LOADING...\n\n(75%)");
  text->setFont("Sans", 23);
  text->setColor(0xFFFFFF);
  text->setCentred(true);
  // The width depends on the text and font, so it is read after both are set. The y comes to 1080
  // / 1.35 = 800.
  text->setPosition(W / 2.0 - text->width() / 2, H / 1.35);
  boot->addChild(text);
  root.addChild(boot);

  two->setVisible(false);
  std::printf("photo alone + status text: %.1f ms per frame\n", msPer([&] { krw::captureStage(stage); }, 20));
  two->setVisible(true);
  // Both layers are now partly transparent, so neither photo can be skipped as hidden by the
  // other.
  one->setAlpha(0.4);
  two->setAlpha(0.6);
  std::printf("cross-fade of two photos:  %.1f ms per frame\n", msPer([&] { krw::captureStage(stage); }, 20));
  // Captured once outside the timing, so the last figure covers the encoding alone, on the
  // cross-faded picture.
  auto shot = krw::captureStage(stage);
  std::printf("screenshot JPEG (q 60):    %.1f ms\n", msPer([&] { krw::encodeJpeg(*shot, 60); }, 5));
  return 0;
}
