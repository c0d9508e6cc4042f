#include <cmath>

#include "platform/display/BitmapNode.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/Tweens.h"
#include "platform/fs/FileSystem.h"
#include "shell/DisplayLayers.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr int kLogoBox = 512;
constexpr int kStoragePollMs = 1000;
constexpr double kFadeSeconds = 0.5;
constexpr double kLowPositionDivisor = 1.3;  // "baixo": the logo's centre at screen height / 1.3
constexpr const char* kPackagedLogo = "assets/app/logo-mini.png";
constexpr const char* kFileLocationPrefix = "file:///";
}  // namespace

void Shell::carregarLogoInicial(bool show) {
  if (Global_Logo.loaded || isLive(logoWait_)) return;
  if (Global_temPermissoesNormais) {
    startLogoLoad(show);
    return;
  }
  logoWait_ = app_.platform.timers.intervalMs(kStoragePollMs, [this, show] {
    if (!Global_temPermissoesNormais) return;
    killAndClear(logoWait_);
    startLogoLoad(show);
  });
}

// The logo downloaded into the cache, else the one in the application package.
void Shell::startLogoLoad(bool show) {
  std::string path = app_.store.cacheFiles.resourceExistsInCache("assets/app", "logo.png");
  if (path.rfind(kFileLocationPrefix, 0) == 0) {
    path.erase(0, std::string(kFileLocationPrefix).size());
  } else {
    path = app_.settings.packageBase + "/" + kPackagedLogo;
  }
  app_.platform.fs.readAsync(path, [this, show, path](FsResult<std::string> bytes) {
    const auto& layer = Global_Containers[layers::kFront];
    if (!layer) return;  // the boot screen has gone meanwhile
    const auto picture = bytes ? decodeImage(*bytes.value, kLogoBox, kLogoBox) : DecodedImage{};
    if (!picture.ok()) {
      myTrace(kTraceError, "carregarLogoInicial: no logo", path, bytes ? picture.message : bytes.error);
      return;
    }
    // The box is the largest a logo may be: the decoder fits a larger one into it, and a smaller
    // one keeps its size, so that it leaves room for the texts on a small screen.
    auto node = std::make_shared<BitmapNode>(picture.bitmap);
    node->setName("logo");
    node->setAlpha(0);
    node->setVisible(false);
    layer->addChild(node);
    Global_Logo.loader = std::move(node);
    Global_Logo.loaded = true;
    Global_Logo.disposed = false;
    setPosicaoLogoInicial("");
    if (show) mostrarLogoInicial();
  });
}

void Shell::setPosicaoLogoInicial(const std::string& position) {
  auto& logo = Global_Logo;
  if (!logo.loaded) {
    // The latest request wins, also one that goes back to the current position.
    if (!position.empty()) logo.posicao_em_fila = position == logo.posicao ? "" : position;
    return;
  }
  if (position == logo.posicao && logo.posicao_em_fila.empty()) return;
  std::string chosen = position.empty() ? logo.posicao_em_fila : position;
  if (chosen.empty()) chosen = "centro";
  logo.posicao_em_fila.clear();
  const double w = logo.loader->width();
  const double h = logo.loader->height();
  const double screenW = app_.upkeep.get_screen_width();
  const double screenH = app_.upkeep.get_screen_height();
  const double centreY = chosen == "baixo" ? screenH / kLowPositionDivisor : screenH / 2;
  logo.loader->setPosition(std::round(screenW / 2 - w / 2), std::round(centreY - h / 2));
  logo.posicao = chosen;
}

void Shell::mostrarLogoInicial() {
  if (Global_Logo.loaded) app_.platform.tweens.fadeIn(Global_Logo.loader, kFadeSeconds);
}

void Shell::descarregarLogoInicial() {
  killAndClear(logoWait_);
  if (!Global_Logo.loaded) return;
  app_.platform.tweens.kill(*Global_Logo.loader);
  Global_Logo.loader->removeFromParent();
  Global_Logo.loader.reset();
  Global_Logo.loaded = false;
}

}  // namespace krw
