#include "platform/display/Stage.h"
#include "shell/PlayerApp.h"

namespace krw {

void Upkeep::changeOrientation(const std::string& orientation, const std::string& engine) {
  auto& stage = app_.platform.stage;
  const bool quarterTurn = orientation == "rotated_right" || orientation == "rotated_left";
  if (engine == "air" && orientation != Global_orientation) {
    if (quarterTurn) {
      stage.setAspectRatio(Stage::AspectRatio::Portrait);
      stage.setOrientation(orientation == "rotated_right" ? Stage::Orientation::RotatedRight
                                                          : Stage::Orientation::RotatedLeft);
    } else {
      stage.setAspectRatio(Stage::AspectRatio::Any);
      stage.setOrientation(orientation == "upside_down" ? Stage::Orientation::UpsideDown : Stage::Orientation::Default);
    }
    Global_TVVerticalForcible = false;
  } else if (engine == "app") {
    if (Global_orientation_engine == "air" && Global_orientation != "default") {
      stage.setAspectRatio(Stage::AspectRatio::Any);
      stage.setOrientation(Stage::Orientation::Default);
    }
    Global_TVVerticalForcible = quarterTurn;
  }
  Global_orientation = orientation;
  Global_orientation_engine = engine;
}

}  // namespace krw
