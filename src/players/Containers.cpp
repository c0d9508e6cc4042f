#include "engine/Engine.h"
#include "platform/display/Stage.h"
#include "platform/display/Tweens.h"
#include "players/PictureLoader.h"
#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "web/Web.h"

namespace krw {
namespace {

constexpr double kFadeSeconds = 1;
constexpr double kDisposeAfterFadeOut = 0.5;
constexpr double kDisposeAfterVideo = 1;
constexpr double kHideWebviewAfter = 1;
constexpr double kRestAfterWebDispose = 0.5;

}  // namespace

void Players::setFrameRate(double fps) { app_.platform.stage.setFrameRate(fps); }

void Players::fadeLayer(const std::string& key, double alpha, std::function<void()> onComplete) {
  const auto& layers = app_.shell.Global_Containers;
  const auto layer = layers.find(key);
  if (layer == layers.end()) {
    if (onComplete) onComplete();
    return;
  }
  app_.platform.tweens.fadeTo(layer->second, alpha, Global_usarTransicao ? kFadeSeconds : 0, std::move(onComplete));
}

void Players::_enviarContainers_ParaTras() {
  for (const char* key : {"0", "1", "2", "3"}) {
    const auto layer = app_.shell.Global_Containers.find(key);
    if (layer == app_.shell.Global_Containers.end()) continue;
    app_.platform.tweens.kill(*layer->second);
    layer->second->setAlpha(0);
    layer->second->setVisible(false);
  }
}

void Players::stillItemCrossFade(int i, bool hideAllLayers, double restingRate) {
  Engine& engine = app_.engine;
  auto& slots = engine.Global_arrayChildrens;
  if (i < 0 || i >= static_cast<int>(slots.size())) return;
  ItemSlot& item = slots[static_cast<size_t>(i)];
  const int p = engine.getPreviousIndex_of_Global_arrayChildrens(i);
  ItemSlot& before = slots[static_cast<size_t>(p)];
  const auto rest = [this, restingRate] { setFrameRate(restingRate); };
  const auto disposeBefore = [this, p](double after, std::function<void()> then = {}) {
    app_.platform.timers.delayedCall(after, [this, p, then = std::move(then)] {
      app_.engine._dispose_item(p);
      if (then) then();
    });
  };
  const auto fadedOut = [this, p] { app_.engine.Global_arrayChildrens[static_cast<size_t>(p)].carregado = false; };

  if (!item.repetir) setFrameRate(Global_normalFramerate);
  if (auto* picture = dynamic_cast<PictureLoader*>(item.loader.get())) picture->show();
  if (item.repetir) return;  // a repeat stays as it stands

  if (engine.Global_itensExecutados == 0 || !before.carregado) {
    if (hideAllLayers) _enviarContainers_ParaTras();
    fadeLayer(item.id_container, 1, rest);
    return;
  }
  before.playing = 0;
  const auto kind = itemKindOf(before);
  if (before.tipo == "video" && !before.videoinwebview) {
    if (hideAllLayers) _enviarContainers_ParaTras();
    fadeLayer(item.id_container, 1, [rest, disposeBefore] {
      rest();
      disposeBefore(kDisposeAfterVideo);
    });
    return;
  }
  setFrameRate(Global_normalFramerate);
  if (!isWebKind(kind)) {
    fadeLayer(item.id_container, 1);
    fadeLayer(before.id_container, 0, [rest, fadedOut, disposeBefore] {
      rest();
      fadedOut();
      disposeBefore(kDisposeAfterFadeOut);
    });
    return;
  }
  // The black web layer covers the new item until the web view has gone, then fades out.
  const auto webLayerGone = [this, rest, fadedOut, disposeBefore] {
    fadedOut();
    disposeBefore(kDisposeAfterFadeOut,
                  [this, rest] { app_.platform.timers.delayedCall(kRestAfterWebDispose, rest); });
  };
  auto& layers = app_.shell.Global_Containers;
  if (const auto web = layers.find("3"); web != layers.end()) {
    app_.platform.tweens.kill(*web->second);
    web->second->setAlpha(Global_usarTransicao ? 1 : 0);
    web->second->setVisible(Global_usarTransicao);
  }
  if (const auto own = layers.find(item.id_container); own != layers.end()) {
    app_.platform.tweens.kill(*own->second);
    own->second->setAlpha(1);
    own->second->setVisible(true);
  }
  if (!Global_usarTransicao) return webLayerGone();
  app_.platform.timers.delayedCall(kHideWebviewAfter, [this, webLayerGone] {
    app_.web.ocultar_webview();
    fadeLayer("3", 0, webLayerGone);
  });
}

}  // namespace krw
