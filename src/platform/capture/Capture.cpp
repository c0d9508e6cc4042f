#include "platform/capture/Capture.h"

#include <cmath>
#include <optional>

#include "platform/display/Renderer.h"

namespace krw {

BitmapPtr captureStage(const Stage& stage) {
  return Renderer::renderContent(*stage.root(), stage.width(), stage.height(), 0x000000);
}

BitmapPtr captureNode(const Node& node, int width, int height) {
  return Renderer::renderContent(node, width, height, std::nullopt);
}

BitmapPtr captureNode(const Node& node) {
  return captureNode(node, static_cast<int>(std::ceil(node.width())), static_cast<int>(std::ceil(node.height())));
}

}  // namespace krw
