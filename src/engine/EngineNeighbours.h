#pragma once
#include <functional>
#include <optional>
#include <string>

namespace krw {

// What the engine asks of operations that their owners have not built yet: the boot screen and
// display layers (shell), the native video view (players), the video download share (store)
// and the timeline start (the engine's own sequencing). The engine's constructor gives each a
// trace-only default; the owner's operation replaces it when it lands.
struct EngineNeighbours {
  std::function<void(const std::string& text, bool force)> mostrarTextoGlobal;
  std::function<void()> descarregarTodosTextos;
  // Shows (alpha 1) or hides (alpha 0) the display container of that id.
  std::function<void(const std::string& container, bool visible)> showContainer;
  std::function<void(bool show)> _mediaplayer_visibility;
  // The video download queue's progress while videos download there, else none.
  std::function<std::optional<double>()> videoDownloadShare;
  std::function<void()> createTimeline;
};

}  // namespace krw
