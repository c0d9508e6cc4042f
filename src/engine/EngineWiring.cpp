#include "engine/Walker.h"
#include "shell/PlayerApp.h"

namespace krw {

Engine::Engine(PlayerApp& app)
    : app_(app), walker_(std::make_unique<PlaylistWalker>(app)), passOver_(passOverKind(*this)) {
  itemKinds_.fill(passOver_.get());
  auto& shell = app_.shell;
  neighbours.mostrarTextoGlobal = [&shell](const std::string& text, bool) {
    shell.myTrace(kTraceInfo, "mostrarTextoGlobal", text);
  };
  neighbours.descarregarTodosTextos = [&shell] { shell.myTrace(kTraceInfo, "descarregarTodosTextos"); };
  neighbours.showContainer = [&shell](const std::string& container, bool visible) {
    shell.myTrace(kTraceInfo, "container", container, visible);
  };
  neighbours._mediaplayer_visibility = [&shell](bool show) { shell.myTrace(kTraceInfo, "_mediaplayer_visibility", show); };
  neighbours.videoDownloadShare = [] { return std::optional<double>(); };
  neighbours.createTimeline = [&shell] { shell.myTrace(kTraceInfo, "createTimeline"); };
}

Engine::~Engine() = default;

}  // namespace krw
