/*
 * Obtains the short pairing code and shows the text for the wait. The request and codeReplied form
 * a loop through a timer that ends when a code is accepted, the screen is paired or the app is
 * closing. They share a status that is 1 once a code has come and drops by one with each failed
 * reply.
 */
#include "platform/net/HttpClient.h"
#include "platform/net/RequestFailure.h"
#include "playlist/PairingCode.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr double kRetrySeconds = 2;
}  // namespace

size_t codePointCount(std::string_view text) {
  size_t n = 0;
  for (const char c : text) {
    // UTF-8 continuation bytes look like 10xxxxxx; skipping them counts each character once, so
    // "é1", three bytes long, gives 2.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Asked for until a code of the right length has come, or until the screen is paired.
void Playlist::_requestCodigoCurtaParaEssaTV() {
  auto& timers = app_.platform.timers;
  if (app_.shell.closing() || app_.store.config.Status_Ativacao_TV() == "1") return;
  const std::string device = app_.store.config.getCodigoParaURL();
  // Waiting for a device code or the network is no failure: it tries again without lowering the
  // status.
  if (device.empty() || !app_.upkeep.Global_isOnline) {
    timers.delayedCall(kRetrySeconds, [this] { _requestCodigoCurtaParaEssaTV(); });
    return;
  }
  HttpRequest request;
  request.url = app_.shell.hostUrl("generatecode") + device;
  request.noCache = true;
  codeRequest_.send(std::move(request), [this](ControlReply reply) { codeReplied(std::move(reply)); });
}

void Playlist::codeReplied(ControlReply reply) {
  if (reply.kind == ControlReply::Kind::Accepted) {
    const std::string code = elementText(reply.document->document_element(), "code");
    // A code of another length falls through to the failure path, just like a rejected reply.
    if (codePointCount(code) == kPairingCodeLength) {
      Global_Codigo_Gerado = code;
      _requestCodigoCurtaParaEssaTV_Status = 1;
      return;
    }
  }
  app_.shell.myTrace(
      kTraceError, "_requestCodigoCurtaParaEssaTV: no code in the reply:",
      reply.failure.empty() ? failedRequestText(reply.finalUrl, "no code of 5 characters") : reply.failure);
  app_.shell.hostFailed("generatecode");
  --_requestCodigoCurtaParaEssaTV_Status;
  app_.platform.timers.delayedCall(kRetrySeconds, [this] { _requestCodigoCurtaParaEssaTV(); });
}

void Playlist::mostrarTextoAguardandoCodigoSerGerado() {
  auto& shell = app_.shell;
  shell.setPosicaoLogoInicial("centro");
  // Failed replies push the status below zero, which switches the text.
  const char* key = _requestCodigoCurtaParaEssaTV_Status < 0 ? "GERANDO_CODIGO_DEMORANDO" : "GERANDO_CODIGO";
  shell.mostrarTextoGlobal(shell.messages().get_Locale_String(key), true);
}

}  // namespace krw
