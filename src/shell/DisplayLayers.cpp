#include "shell/DisplayLayers.h"
#include "platform/display/RectNode.h"
#include "platform/display/Stage.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"

namespace krw {

namespace {

// The layers bottom to top; the four lower ones carry a fill, tinted in a debug run so that
// one can see which layer shows where no item covers it.
struct LayerStart {
  const char* key;
  bool filled;
  uint32_t debugTint;
  bool shown;
};
constexpr LayerStart kLayers[] = {
    {layers::kBackdrop, true, 0xB3B3B3, true}, {layers::kItemA, true, 0xF0B006, false},
    {layers::kItemB, true, 0x8A06F0, false},   {layers::kWebItems, true, 0x06F032, false},
    {layers::kBootBackground, false, 0, true}, {layers::kFront, false, 0, true},
};

}  // namespace

void Shell::bootDisplayLayers() {
  auto& stage = app_.platform.stage;
  for (const auto& start : kLayers) {
    auto layer = std::make_shared<ContainerNode>(std::string("layer ") + start.key);
    if (start.filled) {
      layer->addChild(
          std::make_shared<RectNode>(stage.screenWidth(), stage.screenHeight(), isDebug ? start.debugTint : 0x000000));
    }
    layer->setAlpha(start.shown ? 1 : 0);
    layer->setVisible(start.shown);
    stage.root()->addChild(layer);
    Global_Containers[start.key] = std::move(layer);
  }
}

}  // namespace krw
