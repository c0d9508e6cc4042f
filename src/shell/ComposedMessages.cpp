/*
 * Builds the multi-line texts shown to the viewer from entries of the locale table, adding the
 * dots, line breaks, brackets and percentages here so that the table holds only the words. The
 * methods are const and keep no state, so each call reads the table afresh.
 */
#include "shell/ComposedMessages.h"

#include <cmath>

namespace krw {

std::string ComposedMessages::loadingLine(int percent) const {
  return table.get_Locale_String("CARREGANDO") + "...\n\n(" + std::to_string(percent) + "%)";
}

// Without a usable share the line ends after the words. A share of 0.426 gives floor(42.6 + 0.5) =
// 43; 0.996 rounds up to 100%.
std::string ComposedMessages::downloadLine(std::optional<double> videoProgress) const {
  std::string text = table.get_Locale_String("CARREGANDO") + "...\n\n" + table.get_Locale_String("BAIXANDO_CONTEUDO");
  // The overall progress rests on size estimates and can pass 1; only a plausible share is shown.
  if (videoProgress && *videoProgress > 0 && *videoProgress < 1)
    text += " (" + std::to_string(static_cast<int>(std::floor(*videoProgress * 100 + 0.5))) + "%)";
  return text;
}

std::string ComposedMessages::connectionProblem() const {
  return table.get_Locale_String("VERIFIQUE_CONEXAO_INTERNET") + "...\n" +
         table.get_Locale_String("TENTANDO_CARREGAR_NOVAMENTE") + "...\n\n(" +
         table.get_Locale_String("CONTEUDOS_IRAO_REPRODUZIR_QUANDO_CONEXAO") + ")";
}

// Leaves out the sentence about trying again; otherwise it matches connectionProblem.
std::string ComposedMessages::connectionProblemShort() const {
  return table.get_Locale_String("VERIFIQUE_CONEXAO_INTERNET") + "...\n\n(" +
         table.get_Locale_String("CONTEUDOS_IRAO_REPRODUZIR_QUANDO_CONEXAO") + ")";
}

std::string ComposedMessages::serverProblem() const {
  return table.get_Locale_String("PROBLEMA_CONECTAR_SERVIDORES") + "...\n" +
         table.get_Locale_String("TENTANDO_CARREGAR_NOVAMENTE") + "...\n\n(" +
         table.get_Locale_String("SE_PROBLEM_PERSISTIR_SUPORTE") + ")";
}

// Differs from serverProblem only in its first sentence.
std::string ComposedMessages::networkBlocked() const {
  return table.get_Locale_String("PROBLEMA_CONECTAR_SERVIDORES_BLOQUEIO") + "...\n" +
         table.get_Locale_String("TENTANDO_CARREGAR_NOVAMENTE") + "...\n\n(" +
         table.get_Locale_String("SE_PROBLEM_PERSISTIR_SUPORTE") + ")";
}

std::string ComposedMessages::autoStartRequest() const {
  return table.get_Locale_String("PRECISA_PERMISSAO_INICIAR_COM_ANDROID11") + "\n" +
         table.get_Locale_String("PERMISSAO_INICIAR_COM_ANDROID11_JANELA_VAI_ABRIR");
}

std::string ComposedMessages::packageDownloadStart(bool afterFailure) const {
  return withDots(afterFailure ? "TENTANDO_NOVAMENTE_BAIXANDO_ATUALIZACAO" : "BAIXANDO_ATUALIZACAO");
}

std::string ComposedMessages::packageProgress(int percent) const {
  // Exactly 100 switches to the installing text; any other number is printed as it comes, without
  // a range check.
  if (percent == 100) return table.get_Locale_String("INSTALANDO_ATUALIZACAO");
  return table.get_Locale_String("BAIXANDO_ATUALIZACAO") + "...\n\n(" + std::to_string(percent) + "%)";
}

std::string ComposedMessages::withDots(const std::string& key) const { return table.get_Locale_String(key) + "..."; }

}  // namespace krw
