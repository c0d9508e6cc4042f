/*
 * Sets the stage's frame rate, fades and hides layers, and starts the hand-over from the previous
 * slot to a still item. The hand-over itself is left to runCrossFade, which calls back through a
 * hook to set the resting rate.
 */
#include "engine/Engine.h"
#include "platform/display/Stage.h"
#include "platform/display/Tweens.h"
#include "players/CrossFade.h"
#include "players/Layers.h"
#include "players/PictureLoader.h"
#include "players/Players.h"
#include "shell/DisplayLayers.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "web/Web.h"

namespace krw {
namespace {

constexpr double kFadeSeconds = 1;

}  // namespace

void Players::setFrameRate(double fps) { app_.platform.stage.setFrameRate(fps); }

void Players::fadeLayer(const std::string& key, double alpha, std::function<void()> onComplete) {
  // With transitions off the fade gets a duration of 0, and onComplete is passed on all the same.
  fadeLayerTo(app_, key, alpha, Global_usarTransicao ? kFadeSeconds : 0, std::move(onComplete));
}

void Players::_enviarContainers_ParaTras() {
  for (const char* key : {layers::kBackdrop, layers::kItemA, layers::kItemB, layers::kWebItems}) hideLayer(app_, key);
}

void Players::stillItemCrossFade(int i, bool hideAllLayers, double restingRate) {
  ItemSlot* item = app_.engine.slotAt(i);
  if (!item) return;
  if (!item->repetir) setFrameRate(Global_normalFramerate);
  // Runs for a repeat as well; a loader of another kind gives null and is skipped.
  if (auto* picture = dynamic_cast<PictureLoader*>(item->loader.get())) picture->show();
  if (item->repetir) return;  // a repeat stays as it stands
  const int p = app_.engine.getPreviousIndex_of_Global_arrayChildrens(i);
  runCrossFade(app_, i, p, hideAllLayers ? Incoming::Photo : Incoming::Gif,
               {.restRate = [this, restingRate] { setFrameRate(restingRate); }});
}

}  // namespace krw
