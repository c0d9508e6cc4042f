/*
 * Keeps the app's idea of the screen size and orientation in line with the device. Stage events
 * lead through resizeHandler to the size update, which adjusts the web view, then either the media
 * player or the boot screen. changeOrientation applies a configured orientation in one of two
 * ways: "air" turns the stage itself, while "app" leaves the stage upright and records in a flag
 * that the content is to be vertical.
 */
#include "engine/Engine.h"
#include "platform/display/Stage.h"
#include "players/Players.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {

namespace {
constexpr double kViewportResetAfterTurn = 15;

void turnStage(Stage& stage, const std::string& orientation) {
  if (orientation == "rotated_right" || orientation == "rotated_left") {
    stage.setAspectRatio(Stage::AspectRatio::Portrait);
    stage.setOrientation(orientation == "rotated_right" ? Stage::Orientation::RotatedRight
                                                        : Stage::Orientation::RotatedLeft);
    return;
  }
  // Reached by all other names too: one that isn't known ends in the default orientation.
  stage.setAspectRatio(Stage::AspectRatio::Any);
  stage.setOrientation(orientation == "upside_down" ? Stage::Orientation::UpsideDown : Stage::Orientation::Default);
}
}  // namespace

// Both listeners capture this object, so they must be disconnected before it goes.
Upkeep::~Upkeep() {
  auto& stage = app_.platform.stage;
  if (resizedListener_) stage.resized.disconnect(resizedListener_);
  if (orientationListener_) stage.orientationChanged.disconnect(orientationListener_);
}

// Call it once: a second call would overwrite the stored connections, and the destructor could
// then no longer disconnect the first ones.
void Upkeep::listenForScreenChanges() {
  auto& stage = app_.platform.stage;
  resizedListener_ = stage.resized.connect([this] { resizeHandler(); });
  orientationListener_ =
      stage.orientationChanged.connect([this](Stage::Orientation, Stage::Orientation) { resizeHandler(); });
}

void Upkeep::resizeHandler() {
  // One update at a time: an event raised while the update runs is dropped.
  if (!Global_resizeHandler_canRun || Global_resizeHandler_inQueue) return;
  Global_resizeHandler_inQueue = true;
  _check_and_update_fullscreen_size();
  Global_resizeHandler_inQueue = false;
}

void Upkeep::_check_and_update_fullscreen_size(bool updateViews) {
  auto& p = app_.platform;
  const auto metrics = p.app.displayMetrics();
  // Takes the first nonzero value, for width and height separately: metrics 0, stage 1280 and
  // screen 1920 give 1280.
  const auto pick = [](int metric, int stage, int screen) {
    return metric != 0 ? metric : stage != 0 ? stage : screen;
  };
  const int width = pick(metrics.widthPx, p.stage.width(), p.stage.screenWidth());
  const int height = pick(metrics.heightPx, p.stage.height(), p.stage.screenHeight());
  // Only the views that depend on a changed size sit inside this test; the placement below runs on
  // each call.
  if (width != Global_FullScreen_width || height != Global_FullScreen_height) {
    Global_FullScreen_width = width;
    Global_FullScreen_height = height;
    if (updateViews) {
      app_.web.updateOrientation_webview();
      updateTVVerticalStatus();
    }
  }
  // Once the timeline has started, the boot screen and activation text are no longer placed, only
  // the player is resized.
  if (app_.engine.Global_Timeline_Iniciou) {
    app_.players._mediaplayer_resize();
    return;
  }
  app_.shell.placeBootScreenAgain();
  app_.playlist.reajustarPosicaoTextoAtivacao();
  reajustarContainers();
}

void Upkeep::reajustarContainers() { app_.shell.repaintBackground(); }

void Upkeep::changeOrientation(const std::string& orientation, const std::string& engine) {
  auto& stage = app_.platform.stage;
  // The pair decides: the same orientation under the other engine means the stage is not turned to it.
  const bool samePair = orientation == Global_orientation && engine == Global_orientation_engine;
  if (engine == "air" && !samePair) {
    turnStage(stage, orientation);
    app_.platform.timers.delayedCall(kViewportResetAfterTurn, [this] { app_.web.updateOrientation_webview(); });
    Global_TVVerticalForcible = false;
  } else if (engine == "app") {
    // Undoes a turn left by "air", which would otherwise add to the one made for the content.
    if (Global_orientation_engine == "air" && Global_orientation != "default") turnStage(stage, "default");
    Global_TVVerticalForcible = orientation == "rotated_right" || orientation == "rotated_left";
  }
  // Stored last, because the tests above compare with the previous pair.
  Global_orientation = orientation;
  Global_orientation_engine = engine;
}

}  // namespace krw
