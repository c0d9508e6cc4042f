/*
 * Manages two text nodes on the front layer, an instruction above a code, from creation to
 * removal. Neither node is kept in a member: each method finds them again by name, so the two name
 * constants tie the methods together. The loaded and visible flags of Global_TextoAtivacao steer
 * the calls: loading comes first, showing needs loaded, and hiding needs visible. Positions come
 * from the current screen size, so they are worked out again when a loaded pair has to be
 * readjusted.
 */
#include <cmath>

#include "platform/display/TextNode.h"
#include "playlist/Playlist.h"
#include "shell/DisplayLayers.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr const char* kInstructionName = "myTextBoxAtivando1";
constexpr const char* kCodeName = "myTextBoxAtivando2";
constexpr double kInstructionFontSize = 50;
constexpr double kCodeFontSize = 140;
constexpr const char* kCodePlaceholder = "AAAAA";

// The node starts transparent and invisible, so adding it to the layer draws nothing until
// mostrarTextoAtivacao turns it on.
std::shared_ptr<TextNode> pairingText(const std::string& name, const std::string& text, double size, uint32_t colour) {
  auto node = std::make_shared<TextNode>(text);
  node->setName(name);
  node->setFont("Sans", size);
  node->setColor(colour);
  node->setCentred(true);
  node->setAlpha(0);
  node->setVisible(false);
  return node;
}

// Null when the layer is missing, when no child has the name or when that child is no TextNode;
// callers test for it.
std::shared_ptr<TextNode> textIn(const std::shared_ptr<ContainerNode>& layer, const char* name) {
  return layer ? std::dynamic_pointer_cast<TextNode>(layer->childByName(name)) : nullptr;
}

// Subtracts half the measured size and rounds to whole units: a text 301 wide centred on 960 gives
// 809.5, placed at 810.
void centreOn(TextNode& text, double x, double y) {
  text.setPosition(std::round(x - text.width() / 2), std::round(y - text.height() / 2));
}

void showAtOnce(TextNode& text) {
  text.setAlpha(1);
  text.setVisible(true);
}

void hideAtOnce(TextNode& text) {
  text.setAlpha(0);
  text.setVisible(false);
}
}  // namespace

// The instruction centred on a quarter of the screen height, the code on half of it.
void Playlist::placePairingTexts() {
  const auto& layer = app_.shell.Global_Containers[layers::kFront];
  const double w = app_.upkeep.get_screen_width();
  const double h = app_.upkeep.get_screen_height();
  if (const auto instruction = textIn(layer, kInstructionName)) centreOn(*instruction, w / 2, h / 4);
  if (const auto code = textIn(layer, kCodeName)) centreOn(*code, w / 2, h / 2);
}

void Playlist::carregarTextoAtivacao() {
  auto& shell = app_.shell;
  const auto& layer = shell.Global_Containers[layers::kFront];
  // Without the layer, loaded stays false, so a later call can still create the pair; once loaded,
  // a repeat adds no second pair.
  if (Global_TextoAtivacao.loaded || !layer) return;
  const double scale = shell.Global_proporcaoStage;
  layer->addChild(pairingText(kInstructionName, shell.messages().get_Locale_String("PARA_VEICULAR_DIGITE_CODIGO"),
                              kInstructionFontSize * scale, shell.Global_currentTextColor));
  layer->addChild(pairingText(kCodeName, kCodePlaceholder, kCodeFontSize * scale, shell.Global_currentTextColor));
  // Runs after both addChild calls because the placing looks the nodes up in the layer.
  placePairingTexts();
  Global_TextoAtivacao.loaded = true;
}

void Playlist::reajustarPosicaoTextoAtivacao() {
  if (Global_TextoAtivacao.loaded) placePairingTexts();
}

void Playlist::mostrarTextoAtivacao() {
  // Comes before the checks, so the logo position is set even when the texts are not loaded or
  // already shown.
  app_.shell.setPosicaoLogoInicial("baixo");
  if (!Global_TextoAtivacao.loaded || Global_TextoAtivacao.visible) return;
  const auto& layer = app_.shell.Global_Containers[layers::kFront];
  const auto instruction = textIn(layer, kInstructionName);
  const auto code = textIn(layer, kCodeName);
  if (!instruction || !code) return;
  showAtOnce(*instruction);
  // The node holds the placeholder or the code shown last. A different text can have another
  // width, so it is centred again before it appears.
  if (const std::string shown = pegarCodigoTV(); shown != code->text()) {
    code->setText(shown);
    centreOn(*code, app_.upkeep.get_screen_width() / 2.0, app_.upkeep.get_screen_height() / 2.0);
  }
  showAtOnce(*code);
  Global_TextoAtivacao.visible = true;
}

void Playlist::ocultarTextoAtivacao() {
  if (!Global_TextoAtivacao.visible) return;
  Global_TextoAtivacao.visible = false;
  const auto& layer = app_.shell.Global_Containers[layers::kFront];
  for (const char* name : {kInstructionName, kCodeName}) {
    if (const auto text = textIn(layer, name)) hideAtOnce(*text);
  }
}

void Playlist::descarregarTextoAtivacao() {
  if (!Global_TextoAtivacao.loaded) return;
  // Cleared before the layer is looked up, so the pair counts as unloaded even when the layer is
  // gone.
  Global_TextoAtivacao.loaded = false;
  if (const auto& layer = app_.shell.Global_Containers[layers::kFront]) {
    layer->removeChild(layer->childByName(kInstructionName));
    layer->removeChild(layer->childByName(kCodeName));
  }
}

}  // namespace krw
