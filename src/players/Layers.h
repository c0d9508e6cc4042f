#pragma once
#include <functional>
#include <string>

namespace krw {

class PlayerApp;

// The display layers by name. A layer that does not exist is left alone; a fade on it completes
// at once, so that what waits for it still runs.
void fadeLayerTo(PlayerApp& app, const std::string& key, double alpha, double seconds,
                 std::function<void()> onComplete = {});
// At once, any fade of the layer stopped: alpha 1 and visible, or alpha 0 and hidden.
void showLayer(PlayerApp& app, const std::string& key);
void hideLayer(PlayerApp& app, const std::string& key);

}  // namespace krw
