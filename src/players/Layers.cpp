/*
 * Finds a named layer in the shell's container map and either hands it to the tweens for a timed
 * fade or sets its alpha and visibility directly.
 */
#include "players/Layers.h"

#include "platform/display/Tweens.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"

namespace krw {
namespace {

void setLayer(PlayerApp& app, const std::string& key, bool shown) {
  const auto& layers = app.shell.Global_Containers;
  const auto layer = layers.find(key);
  if (layer == layers.end()) return;
  // Killed before the new values are set, because a fade still running would go on changing the
  // alpha afterwards.
  app.platform.tweens.kill(*layer->second);
  layer->second->setAlpha(shown ? 1 : 0);
  layer->second->setVisible(shown);
}

}  // namespace

void fadeLayerTo(PlayerApp& app, const std::string& key, double alpha, double seconds,
                 std::function<void()> onComplete) {
  const auto& layers = app.shell.Global_Containers;
  const auto layer = layers.find(key);
  if (layer == layers.end()) {
    if (onComplete) onComplete();
    return;
  }
  app.platform.tweens.fadeTo(layer->second, alpha, seconds, std::move(onComplete));
}

void showLayer(PlayerApp& app, const std::string& key) { setLayer(app, key, true); }
void hideLayer(PlayerApp& app, const std::string& key) { setLayer(app, key, false); }

}  // namespace krw
