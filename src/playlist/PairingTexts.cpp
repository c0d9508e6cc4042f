#include <cmath>

#include "platform/display/TextNode.h"
#include "shell/PlayerApp.h"

namespace krw {

namespace {
constexpr const char* kInstructionName = "myTextBoxAtivando1";
constexpr const char* kCodeName = "myTextBoxAtivando2";
constexpr double kInstructionFontSize = 50;
constexpr double kCodeFontSize = 140;
constexpr const char* kCodePlaceholder = "AAAAA";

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
}  // namespace

// The instruction centred on a quarter of the screen height, the code on half of it; both hidden.
void Playlist::carregarTextoAtivacao() {
  auto& shell = app_.shell;
  const auto& layer = shell.Global_Containers["10"];
  if (Global_TextoAtivacao.loaded || !layer) return;
  const double w = app_.upkeep.get_screen_width();
  const double h = app_.upkeep.get_screen_height();
  const double scale = shell.Global_proporcaoStage;
  auto instruction = pairingText(kInstructionName, shell.Global_Locale.get_Locale_String("PARA_VEICULAR_DIGITE_CODIGO"),
                                 kInstructionFontSize * scale, shell.Global_currentTextColor);
  auto code = pairingText(kCodeName, kCodePlaceholder, kCodeFontSize * scale, shell.Global_currentTextColor);
  instruction->setPosition(std::round(w / 2 - instruction->width() / 2), std::round(h / 4 - instruction->height() / 2));
  code->setPosition(std::round(w / 2 - code->width() / 2), std::round(h / 2 - code->height() / 2));
  layer->addChild(instruction);
  layer->addChild(code);
  Global_TextoAtivacao.loaded = true;
}

void Playlist::descarregarTextoAtivacao() {
  if (!Global_TextoAtivacao.loaded) return;
  Global_TextoAtivacao.loaded = false;
  if (const auto& layer = app_.shell.Global_Containers["10"]) {
    layer->removeChild(layer->childByName(kInstructionName));
    layer->removeChild(layer->childByName(kCodeName));
  }
}

}  // namespace krw
