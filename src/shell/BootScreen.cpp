/*
 * Draws the boot screen: one background fill and, in the front layer, a status line that start-up
 * rewrites and fades in or out. The line lives from carregarTextoGlobal to descarregarTextoGlobal;
 * calls outside that span leave the screen alone. Global_TextoCarregando keeps the wanted state
 * (text, visible, loaded) beside the node, so both must change together. descarregarTodosTextos
 * takes the texts and logo down first and then drops the two layers, after which the layer checks
 * stop later painting.
 */
#include <cmath>

#include "engine/Engine.h"
#include "platform/display/RectNode.h"
#include "platform/display/Stage.h"
#include "platform/display/TextNode.h"
#include "platform/display/Tweens.h"
#include "playlist/Playlist.h"
#include "shell/ComposedMessages.h"
#include "shell/DisplayLayers.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr const char* kStatusLineName = "myTextBox";
constexpr double kStatusLineFontSize = 25;
constexpr double kStatusLineTopDivisor = 1.35;  // the line's top edge lies at screen height / 1.35
constexpr double kFadeSeconds = 0.5;
constexpr int kFailedLoadsShown = 30;
constexpr double kContentWaitShown = 90;

double rounded(double v) { return std::round(v); }
}  // namespace

// Both halves are needed: the flag is set last while building and cleared first while unloading.
bool Shell::bootScreenBuilt() const { return Global_TextoCarregando.loaded && statusLine_; }

void Shell::carregarTextoGlobal() {
  const auto& layer = Global_Containers[layers::kFront];
  if (Global_TextoCarregando.loaded || !layer) return;
  statusLine_ = std::make_shared<TextNode>(Global_Locale.get_Locale_String("CONFIGURANDO_APLICATIVO_ANDROID"));
  statusLine_->setName(kStatusLineName);
  // The font must be set before the position, which is worked out from the line's width. With a
  // scale of 0.926 (a 1920x1080 screen) the size is about 23.
  statusLine_->setFont("Sans", kStatusLineFontSize * Global_proporcaoStage);
  statusLine_->setColor(Global_currentTextColor);
  statusLine_->setCentred(true);
  const auto& upkeep = app_.upkeep;
  statusLine_->setPosition(rounded(upkeep.get_screen_width() / 2.0 - statusLine_->width() / 2),
                           rounded(upkeep.get_screen_height() / kStatusLineTopDivisor));
  statusLine_->setAlpha(1);
  statusLine_->setVisible(true);
  Global_TextoCarregando.visible = true;
  layer->addChild(statusLine_);
  Global_TextoCarregando.loaded = true;
}

void Shell::mostrarTextoGlobal(const std::string& text, bool force) {
  auto& line = Global_TextoCarregando;
  if (!bootScreenBuilt()) return;
  // The same text is skipped only when the line is already in the state asked for; a forced call
  // with the same text still brings a hidden line back.
  if (text == line.texto && force == line.visible) return;
  // An unforced text cannot reveal a hidden line, and nothing is written while the activation text
  // is showing.
  if (text.empty() || app_.playlist.Global_TextoAtivacao.visible || (!force && !line.visible)) return;
  line.texto = text;
  // The middle is taken before the text changes, so that the line grows or shrinks evenly. At x
  // 400 and width 200 the middle is 500; a new width of 300 gives x 350.
  const double centre = statusLine_->x() + statusLine_->width() / 2;
  statusLine_->setText(text);
  statusLine_->setX(rounded(centre - statusLine_->width() / 2));
  // A line fading out (or out already) comes back; one that is fully shown stays as it is.
  if (!statusLine_->visible() || statusLine_->alpha() < 1) app_.platform.tweens.fadeIn(statusLine_, kFadeSeconds);
  line.visible = true;
}

void Shell::ocultarTextoGlobal() {
  if (!bootScreenBuilt()) return;
  if (statusLine_->visible() || statusLine_->alpha() >= 1) app_.platform.tweens.fadeOut(statusLine_, kFadeSeconds);
  // This falls at once, not when the fade ends, so an unforced text that comes during the fade is
  // dropped.
  Global_TextoCarregando.visible = false;
}

void Shell::reajustarPosicaoTextoGlobal() {
  if (!bootScreenBuilt() || app_.playlist.Global_TextoAtivacao.visible) return;
  const auto& stage = app_.platform.stage;
  // A stage that reports 0 has no usable size yet, so the screen's size stands in for it.
  const int w = stage.width() != 0 ? stage.width() : stage.screenWidth();
  const int h = stage.height() != 0 ? stage.height() : stage.screenHeight();
  statusLine_->setPosition(rounded(w / 2.0 - statusLine_->width() / 2), rounded(h / kStatusLineTopDivisor));
}

void Shell::descarregarTextoGlobal() {
  if (!Global_TextoCarregando.loaded) return;
  Global_TextoCarregando.loaded = false;
  if (statusLine_) {
    // The fade is stopped before the node goes, so that no tween keeps working on a removed line.
    app_.platform.tweens.kill(*statusLine_);
    statusLine_->removeFromParent();
    statusLine_.reset();
  }
}

void Shell::mostrarTextoCarregando_comPercentagem(int percent) {
  // The percentage only rises: after 40, a report of 35 is ignored.
  if (percent <= Global_LoadingProgress) return;
  mostrarTextoGlobal(ComposedMessages{Global_Locale}.loadingLine(percent));
  // Progress moves on even if the text was refused, for example before the line is built.
  Global_LoadingProgress = percent;
}

void Shell::verificar_Global_FalhasLoaders() {
  auto& store = app_.store;
  if (app_.engine.Global_TimelineIniciada || store.config.Status_Ativacao_TV() != "1") {
    app_.playlist.clear_Global_FalhasLoaders_Interval_delayedCall();
    return;
  }
  // Both limits are exclusive: 30 failed loads are still accepted, 31 are not.
  const bool failing =
      store.Global_FalhasLoaders > kFailedLoadsShown || store.Global_TempoBaixandoConteudos > kContentWaitShown;
  if (!failing || store.Global_FalhasLoaders_ExibindoFalha) return;
  // Set before the screen changes, so later checks do not repeat the change while it stays set.
  store.Global_FalhasLoaders_ExibindoFalha = true;
  setPosicaoLogoInicial("centro");
  ocultarTextoGlobal();
}

void Shell::updateBGColor(uint32_t colour, double opacity) {
  // A colour or opacity of 0 never counts as unchanged, so black or a fully transparent fill is
  // always painted again.
  const bool unchanged =
      colour == Global_currentBGColor && colour != 0 && opacity == Global_currentBGColorOpacity && opacity != 0;
  // A refused colour is not stored either, so repaintBackground keeps using the last accepted one.
  if (unchanged || !Global_Containers[layers::kBootBackground] || Global_autoRestarted) return;
  Global_currentBGColor = colour;
  Global_currentBGColorOpacity = opacity;
  _setBGColor_and_Opacity(colour, opacity);
}

// One fill, repainted: a partly transparent colour keeps its opacity however often it is painted.
void Shell::_setBGColor_and_Opacity(uint32_t colour, double opacity) {
  const auto& layer = Global_Containers[layers::kBootBackground];
  if (!layer) return;
  const auto& upkeep = app_.upkeep;
  if (!background_) {
    background_ = std::make_shared<RectNode>(upkeep.get_screen_width(), upkeep.get_screen_height(), colour, opacity);
    layer->addChild(background_);
    return;
  }
  background_->setSize(upkeep.get_screen_width(), upkeep.get_screen_height());
  background_->setFill(colour, opacity);
}

void Shell::repaintBackground() {
  if (!Global_Containers.count(layers::kBootBackground)) return;
  _setBGColor_and_Opacity(Global_currentBGColor, Global_currentBGColorOpacity);
}

// The logo's position is forgotten first, so that the same position is placed again.
void Shell::placeBootScreenAgain() {
  const std::string logoPosition = Global_Logo.posicao;
  Global_Logo.posicao.clear();
  setPosicaoLogoInicial(logoPosition);
  reajustarPosicaoTextoGlobal();
}

void Shell::updateBGInicialOpacity(double opacity) {
  if (opacity == Global_currentBGInicialOpacity && opacity != 0) return;
  Global_currentBGInicialOpacity = opacity;
}

void Shell::updateTextColor(uint32_t colour) {
  if (colour == Global_currentBGColor && colour != 0) return;
  Global_currentTextColor = colour;
  // Before the line is built the stored colour is enough: carregarTextoGlobal reads it.
  if (bootScreenBuilt()) statusLine_->setColor(colour);
  if (!app_.playlist.Global_TextoAtivacao.loaded || !Global_Containers[layers::kFront]) return;
  for (const char* name : {"myTextBoxAtivando1", "myTextBoxAtivando2"}) {
    // A missing child, or one that is not a text, gives null and is skipped.
    const auto text = std::dynamic_pointer_cast<TextNode>(Global_Containers[layers::kFront]->childByName(name));
    if (text) text->setColor(colour);
  }
}

void Shell::descarregarTodosTextos() {
  descarregarTextoGlobal();
  app_.playlist.descarregarTextoAtivacao();
  descarregarLogoInicial();
  auto& background = Global_Containers[layers::kBootBackground];
  auto& front = Global_Containers[layers::kFront];
  if (!background || !front) return;
  background->removeFromParent();
  front->removeFromParent();
  background.reset();
  front.reset();
  // Dropping the fill as well makes the next paint build a new one in the new layer, rather than
  // resize one that is no longer shown.
  background_.reset();
}

}  // namespace krw
