/*
 * Polls the host for the main playlist and acts on the answer. A repeating timer runs
 * carregarXMLPrincipalInterval, which may change its own period before it posts the form.
 * pollReplied then sorts the reply by pairing state, and only a paired reply with items reaches
 * takeOnPolledList, which replaces the list in memory, saves it and starts the caching walk and
 * the asset load. The timer, its current period and the tick counter are shared state.
 */
#include "engine/Engine.h"
#include "platform/codec/Xml.h"
#include "playlist/Playlist.h"
#include "playlist/PollForm.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/LocalStoreLayout.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr double kAssetsAfterListSeconds = 1.5;
constexpr int kWalkAfterFrames = 2;
// The transport's own ceiling; the request's deadline (kPollLimits) ends it first.
constexpr double kTransferCeilingSeconds = 600;

// In mode "auto" the period stretches when the tick counter reaches one of these values.
struct Stretch {
  int tick;
  int period;
};
// Ticks are counted, not time: the 10th tick sets 180, which this table leaves in place until the
// 17th sets 240. After the 40th no entry matches, so 480 stays.
constexpr Stretch kStretches[] = {{10, 180}, {17, 240}, {23, 300}, {29, 360}, {34, 420}, {40, 480}};
}  // namespace

// An unchanged period returns early, so the running countdown is not started over. A negative
// period stands for the default frequency.
void Playlist::setIntervalcarregarXMLPrincipalInterval(int period) {
  if (period == Global_currentInterval_carregarXMLPrincipalInterval) return;
  if (period < 0) period = get_default_updateXMLFrequencyTime();
  // The old timer must end before its handle is overwritten, or both would go on polling.
  killAndClear(Global_interval_carregarXMLPrincipalInterval);
  Global_interval_carregarXMLPrincipalInterval =
      app_.platform.timers.repeatCall(period, [this] { carregarXMLPrincipalInterval(); });
  Global_currentInterval_carregarXMLPrincipalInterval = period;
}

void Playlist::clearIntervalcarregarXMLPrincipalInterval() {
  killAndClear(Global_interval_carregarXMLPrincipalInterval);
}

// Goes through the timer instead of calling the poll directly; with no live timer it does nothing.
void Playlist::pollMainPlaylistNow() {
  if (isLive(Global_interval_carregarXMLPrincipalInterval))
    Global_interval_carregarXMLPrincipalInterval->endPeriodNow();
}

void Playlist::carregarXMLPrincipalInterval() {
  auto& shell = app_.shell;
  // Stamped before the checks below, so a tick that sends no request is recorded too. The tick
  // counter likewise advances while offline.
  Global_ultima_vez_chamado_carregarXMLPrincipalInterval = app_.platform.clock.wallMs();
  if (Global_updateXMLFrequencyMode == "auto") {
    ++Global_quantidade_vezes_carregarXMLPrincipalInterval;
  } else {
    // Zero matches no stretch, and a later switch to "auto" starts counting from 1.
    Global_quantidade_vezes_carregarXMLPrincipalInterval = 0;
    setIntervalcarregarXMLPrincipalInterval();
  }
  for (const auto& stretch : kStretches) {
    if (Global_quantidade_vezes_carregarXMLPrincipalInterval == stretch.tick)
      setIntervalcarregarXMLPrincipalInterval(stretch.period);
  }
  if (shell.closing() || !app_.upkeep.Global_isOnline) return;
  // One main-playlist request at a time: a reply that arrives after a newer one would otherwise
  // put an older list back.
  if (pollRequest_.inFlight() || mainPlaylistRequest_.inFlight()) {
    shell.myTrace(kTraceInfo, "carregarXMLPrincipalInterval: a main-playlist request is still under way");
    return;
  }
  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.url = shell.hostUrl("xml") + app_.store.config.getCodigoParaURL();
  request.bodyKind = HttpRequest::BodyKind::Form;
  request.form = pollForm(app_);
  request.noCache = true;
  request.timeoutSeconds = kTransferCeilingSeconds;
  pollRequest_.send(std::move(request), [this](ControlReply reply) { pollReplied(std::move(reply)); });
}

void Playlist::pollReplied(ControlReply reply) {
  if (reply.kind != ControlReply::Kind::Accepted) {
    app_.shell.myTrace(kTraceError, "carregarXMLPrincipalInterval: no usable reply:", reply.failure);
    app_.shell.hostFailed("xml");
    return;
  }
  // The view reads from the reply's document, so it must not be used once that document has been
  // moved out below.
  const MainPlaylist list(*reply.document);
  const std::string state = list.ativacao();
  if (state == "1") {
    handOverSettings(list, kPollPaired);
    // A paired reply without items still hands over its settings but leaves the current list in
    // place.
    if (list.itemCount() > 0) takeOnPolledList(std::move(*reply.document));
  } else if (state == "0") {
    handOverSettings(list, kPollUnpaired);
  } else if (state == "2") {
    handOverSettings(list, kPollCheckActivation);
  }
}

void Playlist::takeOnPolledList(pugi::xml_document list) {
  auto& store = app_.store;
  auto& timers = app_.platform.timers;
  // Counted before the move on the next line takes the document away.
  Global_numItemsInXMLPrincipal = MainPlaylist(list).itemCount();
  Global_XMLPrincipal = std::move(list);
  const std::string cached = printXml(Global_XMLPrincipal, kLineEnd);
  store.files.salvarArquivo(layout::kMainPlaylistCache, cached);
  store.files.scheduleBackup(layout::kMainPlaylistCache, cached);
  // With the timeline running the walk waits two frames; otherwise it starts within this call.
  if (app_.engine.Global_TimelineIniciada) {
    timers.delayedCallFrames(kWalkAfterFrames, [this] { fazerCacheXML(); });
  } else {
    fazerCacheXML();
  }
  timers.delayedCall(kAssetsAfterListSeconds, [this] { app_.store.carregarAssets(); });
  if (!store.Global_entretenimentos_Installed)
    checkEntertainmentPackage(MainPlaylist(Global_XMLPrincipal).entretenimentos());
}

}  // namespace krw
