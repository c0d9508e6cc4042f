#include "engine/Engine.h"
#include "platform/codec/Xml.h"
#include "platform/net/HttpClient.h"
#include "platform/net/RequestFailure.h"
#include "playlist/FirstLoadForm.h"
#include "playlist/PairingCode.h"
#include "playlist/Playlist.h"
#include "shell/ComposedMessages.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/LocalStoreLayout.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr double kAgainSeconds = 5;
constexpr double kAgainWhilePackageDownloads = 12;
constexpr double kCreepCheckSeconds = 5;
constexpr int kCreepCap = 40;
constexpr int kPackagePollMs = 500;
constexpr int kInvalidRepliesBeforeCache = 4;
constexpr int kAfterEmptyList = -2;
// The transport's own ceiling: the idle limit and the request's deadline end a request long before.
constexpr double kTransferCeilingSeconds = 600;

// The loading percentage shown when a reply comes back, by the attempt counter.
int replyPercent(int attempt) {
  switch (attempt) {
    case 1: return 50;
    case 2: return 53;
    case 3: return 55;
    case 4: return 57;
    case 5: return 59;
    default: return 0;
  }
}
}  // namespace

void Playlist::carregarXMLPrincipal() {
  if (app_.shell.closing()) return;
  // The code is asked for once per run, from the second call on, whatever the replies so far.
  if (Global_XMLPrincipal_TentativasDeCarregamento_Sum > 0 && !_requestCodigoCurtaParaEssaTV_Called) {
    _requestCodigoCurtaParaEssaTV_Called = true;
    _requestCodigoCurtaParaEssaTV();
  }
  ++Global_XMLPrincipal_TentativasDeCarregamento;
  ++Global_XMLPrincipal_TentativasDeCarregamento_Sum;
  sendFirstLoadRequest();
  app_.platform.timers.delayedCall(kCreepCheckSeconds, [this] {
    if (Global_XMLPrincipal_EmProgressoDeCarregamento)
      Global_XMLPrincipal_EmProgressoDeCarregamento_aumentarProgressoDeCarregamentoProgressivamente(1, kCreepCap, 5);
  });
}

void Playlist::sendFirstLoadRequest() {
  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.url = app_.shell.hostUrl("xml") + app_.store.config.getCodigoParaURL();
  request.bodyKind = HttpRequest::BodyKind::Form;
  request.form = firstLoadForm(app_);
  request.noCache = true;
  request.timeoutSeconds = kTransferCeilingSeconds;
  const bool sent = mainPlaylistRequest_.send(std::move(request), [this](ControlReply reply) {
    if (reply.kind == ControlReply::Kind::Failed) {
      firstLoadFailed(reply);
    } else {
      firstLoadReplied(std::move(reply));
    }
  });
  // The request under way carries on the chain of calls with its own outcome.
  if (!sent) app_.shell.myTrace(kTraceInfo, "carregarXMLPrincipal: a main-playlist request is already under way");
}

void Playlist::firstLoadAgainIn(double seconds) {
  app_.platform.timers.delayedCall(seconds, [this] { carregarXMLPrincipal(); });
}

void Playlist::firstLoadFailed(const ControlReply& reply) {
  app_.shell.myTrace(kTraceError, "carregarXMLPrincipal: the request failed:", reply.failure, "attempt",
                     Global_XMLPrincipal_TentativasDeCarregamento);
  firstLoadWithoutReply();
}

// A failed request, or a reply that is not taken: the host moves on, and before playback the
// screen plays its cached list (or asks again).
void Playlist::firstLoadWithoutReply() {
  Global_XMLPrincipal_EmProgressoDeCarregamento = false;
  app_.shell.hostFailed("xml");
  if (app_.engine.Global_TimelineIniciada || Global_XMLPrincipal_CarregamentoEmAndamento) return;
  const auto& config = app_.store.config;
  if (config.value("ativacao") == "0" && codePointCount(config.value("codigo")) == kPairingCodeLength) {
    unpairedRequestFailed();
    return;
  }
  app_.shell.mostrarTextoCarregando_comPercentagem(40);
  takeCachedCopy(CachedCopyCause::Failure);
}

void Playlist::firstLoadReplied(ControlReply reply) {
  auto& shell = app_.shell;
  Global_XMLPrincipal_EmProgressoDeCarregamento = false;
  if (!app_.store.Global_appStatus.baixando_entretenimentos) {
    if (const int percent = replyPercent(Global_XMLPrincipal_TentativasDeCarregamento))
      shell.mostrarTextoCarregando_comPercentagem(percent);
  }
  if (app_.engine.Global_TimelineIniciada || Global_XMLPrincipal_CarregamentoEmAndamento) return;
  // A document that is no main playlist counts as an invalid reply, so it neither becomes the
  // list in use nor keeps the screen from its cached list.
  if (reply.kind == ControlReply::Kind::Accepted && !MainPlaylist(*reply.document).isMainPlaylist()) {
    reply.kind = ControlReply::Kind::Invalid;
    reply.failure = failedRequestText(reply.finalUrl, "no main playlist");
  }
  if (reply.kind != ControlReply::Kind::Accepted) {
    shell.myTrace(kTraceError, "carregarXMLPrincipal: invalid reply:", reply.failure, "attempt",
                  Global_XMLPrincipal_TentativasDeCarregamento);
    shell.hostFailed("xml");
    if (Global_XMLPrincipal_TentativasDeCarregamento > kInvalidRepliesBeforeCache) {
      takeCachedCopy(CachedCopyCause::InvalidReplies);
    } else {
      firstLoadAgainIn(kAgainSeconds);
    }
    return;
  }
  if (unpairingRefused(reply)) return;
  Global_XMLPrincipal_CarregamentoEmAndamento = true;
  Global_XMLPrincipal = std::move(*reply.document);
  const std::string state = MainPlaylist(Global_XMLPrincipal).ativacao();
  const bool known = state == "0" || state == "1" || state == "2";
  shell.myTrace(kTraceInfo, "carregarXMLPrincipal: pairing state", known ? state : "(none known)");
  if (state == "1") {
    firstLoadPaired();
  } else if (state == "0") {
    firstLoadUnpaired();
  } else if (state == "2") {
    firstLoadCheckActivation();
  } else {
    // No pairing state: nothing is stored or applied; the reply stays the list in use.
    Global_XMLPrincipal_CarregamentoEmAndamento = false;
    firstLoadAgainIn(kAgainSeconds);
  }
}

// A paired screen told over plain http that it is not paired would forget its pairing and its
// downloads on the word of whoever answered: with a secured server set, that reply is not
// taken, and the start-up goes on as after a failed request.
bool Playlist::unpairingRefused(const ControlReply& reply) {
  if (MainPlaylist(*reply.document).ativacao() != "0" || app_.store.config.Status_Ativacao_TV(false) != "1")
    return false;
  if (!app_.shell.refusedOverPlainHttp(reply.finalUrl, "carregarXMLPrincipal: unpairing")) return false;
  firstLoadWithoutReply();
  return true;
}

void Playlist::firstLoadPaired() {
  auto& shell = app_.shell;
  auto& store = app_.store;
  const MainPlaylist list(Global_XMLPrincipal);
  if (!shell.isDebug && list.debug() == "1") {
    shell.FORCE_DEBUG = true;
    shell.isDebug = true;
    shell.Global_myTrace_Enabled = true;
  }
  ocultarTextoAtivacao();
  shell.setPosicaoLogoInicial("centro");
  const bool packageDownloading = store.Global_appStatus.baixando_entretenimentos;
  if (!packageDownloading && Global_XMLPrincipal_TentativasDeCarregamento >= 0) {
    shell.mostrarTextoCarregando_comPercentagem(52);
    app_.upkeep.setStatus("verificando-timeline");
  }
  Global_numItemsInXMLPrincipal = list.itemCount();
  copyEntertainmentPackage(list);
  checkEntertainmentPackage(list.entretenimentos());
  handOverSettings(list, kFirstLoadPaired);

  // The cached copy: the accepted document as it came, without a declaration. Writing it is
  // allowed to fail; the settings are handed over already and the load goes on.
  const std::string cached = printXml(Global_XMLPrincipal, kLineEnd);
  if (store.files.salvarArquivo(layout::kMainPlaylistCache, cached))
    store.files.scheduleBackup(layout::kMainPlaylistCache, cached);

  if (Global_numItemsInXMLPrincipal == 0) {
    firstLoadPairedWithoutItems(list);
    return;
  }
  store.carregarAssets();
  waitForEntertainmentPackage([this] {
    app_.store.Global_appStatus.aguardando_entretenimentos = false;
    app_.upkeep.setStatus(app_.shell.Global_autoRestarted ? "re-carregando-timeline" : "carregando-timeline");
    app_.shell.mostrarTextoCarregando_comPercentagem(75);
    startCachingWalk();
  });
}

void Playlist::firstLoadPairedWithoutItems(const MainPlaylist& list) {
  const bool packageDownloading = app_.store.Global_appStatus.baixando_entretenimentos;
  if (!packageDownloading) emptyListMessage(list, true);
  Global_XMLPrincipal_TentativasDeCarregamento = kAfterEmptyList;
  Global_XMLPrincipal_CarregamentoEmAndamento = false;
  firstLoadAgainIn(packageDownloading ? kAgainWhilePackageDownloads : kAgainSeconds);
}

// An empty list: the server still prepares its files, or has none for this screen. A run that
// restarted itself restarts again instead of waiting on a black screen.
void Playlist::emptyListMessage(const MainPlaylist& list, bool withDots) {
  auto& shell = app_.shell;
  const std::string dots = withDots ? "..." : "";
  if (list.otimizacao() == "1") {
    shell.mostrarTextoGlobal(shell.messages().get_Locale_String("AGUARDANDO_OTIMIZACAO_FINALIZAR") + dots, true);
    app_.upkeep.setStatus("aguardando-otimizacao-finalizar");
  } else if (shell.Global_autoRestarted) {
    app_.upkeep.disposeAll_and_restartApp();
  } else {
    shell.mostrarTextoGlobal(shell.messages().get_Locale_String("AGUARDANDO_CONTEUDOS_VEICULACAO") + dots, true);
    app_.upkeep.setStatus("aguardando-conteudo");
  }
}

void Playlist::takeCachedCopy(CachedCopyCause cause) {
  auto& shell = app_.shell;
  auto& cachedPlaylists = app_.store.cachedPlaylists;
  std::optional<pugi::xml_document> copy;
  if (cachedPlaylists.verificaCacheXMLPrincipalExiste()) copy = cachedPlaylists.carregaCacheXMLPrincipal();
  if (!copy && cachedPlaylists.verificaBackupCacheXMLPrincipalExiste())
    copy = cachedPlaylists.carregaBackupCacheXMLPrincipal();
  if (!copy) {
    const ComposedMessages messages{shell.messages()};
    if (cause == CachedCopyCause::Failure) {
      shell.mostrarTextoGlobal(messages.connectionProblem(), true);
    } else {
      shell.mostrarTextoGlobal(messages.serverProblem(), true);
      app_.upkeep.setStatus("problema-conexao-servidor");
    }
    firstLoadAgainIn(kAgainSeconds);
    return;
  }
  shell.mostrarTextoCarregando_comPercentagem(60);
  Global_XMLPrincipal = std::move(*copy);
  const MainPlaylist list(Global_XMLPrincipal);
  Global_numItemsInXMLPrincipal = list.itemCount();
  applyCachedSettings(list);
  if (Global_numItemsInXMLPrincipal == 0) {
    cachedCopyWithoutItems(list, cause);
  } else {
    cachedCopyWithItems(list, cause);
  }
}

void Playlist::cachedCopyWithoutItems(const MainPlaylist& list, CachedCopyCause cause) {
  auto& shell = app_.shell;
  ocultarTextoAtivacao();
  shell.setPosicaoLogoInicial("centro");
  if (cause == CachedCopyCause::InvalidReplies) {
    emptyListMessage(list, false);
  } else if (list.otimizacao() == "0") {
    // After a failed request the status word stays as it is.
    if (shell.Global_autoRestarted) {
      app_.upkeep.disposeAll_and_restartApp();
    } else {
      shell.mostrarTextoGlobal(shell.messages().get_Locale_String("AGUARDANDO_CONTEUDOS_VEICULACAO") + "...", true);
    }
  }
  Global_XMLPrincipal_CarregamentoEmAndamento = false;
  firstLoadAgainIn(kAgainSeconds);
}

void Playlist::cachedCopyWithItems(const MainPlaylist& list, CachedCopyCause cause) {
  if (cause == CachedCopyCause::InvalidReplies) {
    ocultarTextoAtivacao();
    app_.shell.setPosicaoLogoInicial("centro");
    app_.shell.mostrarTextoCarregando_comPercentagem(77);
    app_.store.carregarAssets();
    startCachingWalk();
    return;
  }
  checkEntertainmentPackage(list.entretenimentos());
  waitForEntertainmentPackage([this] {
    app_.store.Global_appStatus.aguardando_entretenimentos = false;
    ocultarTextoAtivacao();
    app_.shell.setPosicaoLogoInicial("centro");
    app_.shell.mostrarTextoCarregando_comPercentagem(80);
    app_.store.carregarAssets();
    startCachingWalk();
  });
}

// Debug runs install the package of the debug channel.
void Playlist::checkEntertainmentPackage(const EntertainmentPackageRef& package) {
  if (app_.shell.isDebug) {
    app_.store.entretenimentos_checkUpdate(package.lastversionb, package.pathb, package.required, package.md5b);
  } else {
    app_.store.entretenimentos_checkUpdate(package.lastversion, package.path, package.required, package.md5);
  }
}

// The package check always ends, also when it gives up; the wait has no limit of its own.
void Playlist::waitForEntertainmentPackage(Task continuation) {
  killAndClear(packageWait_);
  packageWait_ = app_.platform.timers.intervalMs(kPackagePollMs, [this, continuation = std::move(continuation)] {
    if (app_.store.Global_appStatus.entretenimentos_em_verificacao) return;
    killAndClear(packageWait_);
    continuation();
  });
}

// The end of the first load: the walk over the list in use, then the periodic poll.
void Playlist::startCachingWalk() {
  Global_XMLPrincipal_TentativasDeCarregamento = 0;
  fazerCacheXML();
  setIntervalcarregarXMLPrincipalInterval();
}

}  // namespace krw
