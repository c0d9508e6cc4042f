#include <exception>
#include <string_view>

#include "engine/Engine.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/PlayLogLine.h"
#include "upkeep/ResumePoint.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr int kGateMs = 30000;
constexpr double kRestartDelay = 5;
constexpr double kWipeDelay = 2;
constexpr int64_t kPollJustRanMs = 10;

// The acknowledgement of a command: a status message of the play log, sent at once, so that it
// carries the status word the command has just set.
void acknowledge(PlayerApp& app, const char* text) {
  app.upkeep.SetMsgPutPlayerOnlineLog(fromObject_toJSON_B64({{"MSG", text}, {"TL", "0"}}));
}

// A restart or a wipe: the status word and the acknowledgement go out, the resume point goes,
// the closing flag holds for 30 s, and the step follows after its delay.
void closeThen(PlayerApp& app, const char* status, const char* ack, double seconds, void (Upkeep::*step)()) {
  app.upkeep.Global_Status = status;
  acknowledge(app, ack);
  app.store.files.apagarArquivo(kResumePointFile);
  app.shell.set_AppVaiReiniciar(true);
  app.platform.timers.delayedCall(seconds, [&app, step] { (app.upkeep.*step)(); });
}

// There is no machine reboot here: the status word and the acknowledgement tell the server the
// command was taken, and nothing stops for a reboot that never comes.
void rebootPc(PlayerApp& app) {
  app.upkeep.Global_Status = "re-iniciando-pc";
  acknowledge(app, "#rebootingpc#c");
  app.upkeep.rebootPc();
}

void restartTimeline(PlayerApp& app) {
  app.upkeep.Global_Status = "re-iniciando-timeline";
  acknowledge(app, "#restartingtimeline#c");
  app.engine.restartTimeline();
}

void restartApp(PlayerApp& app) {
  closeThen(app, "re-iniciando-app", "#restartingapp#c", kRestartDelay, &Upkeep::disposeAll_and_restartApp);
}

// No monitor program runs beside the player, so there is nothing to restart.
void restartWatchdog(PlayerApp& app) {
  app.upkeep.Global_Status = "re-iniciando-monitor";
  acknowledge(app, "#restartingwatchdog#c");
}

void restartAll(PlayerApp& app) {
  closeThen(app, "re-iniciando-app-watchdog", "#restartingall#c", kRestartDelay, &Upkeep::restartAppWatchdog);
}

void checkUpdate(PlayerApp& app) {
  auto& upkeep = app.upkeep;
  upkeep.Global_Status_antigo = upkeep.Global_Status;
  upkeep.Global_Status = "verificando-atualizacao";
  acknowledge(app, "#checkingupdate#c");
  app.playlist._update(true);
}

void screenshot(PlayerApp& app) {
  acknowledge(app, "#takingscreenshot#c");
  app.upkeep.takeScreenshot();
}

// A screen that was never paired and has not played has nothing to unpair.
void unpair(PlayerApp& app) {
  if (app.store.config.Status_Ativacao_TV() == "1" || app.engine.Global_TimelineIniciada)
    app.upkeep.start_desvincularTV();
}

void clearCache(PlayerApp& app) {
  closeThen(app, "clear-cache", "#clearingcache#c", kWipeDelay, &Upkeep::apagarCache);
  if (!app.engine.Global_TimelineIniciada)
    app.shell.mostrarTextoGlobal(app.shell.messages().get_Locale_String("LIMPANDO_CACHE") + "...");
}

// Brings the next main-playlist poll forward to now; its period goes on from here.
void reloadPlaylist(PlayerApp& app) {
  auto& playlist = app.playlist;
  const int64_t sinceLastPoll =
      app.platform.clock.wallMs() - playlist.Global_ultima_vez_chamado_carregarXMLPrincipalInterval;
  if (!app.engine.Global_TimelineIniciada || sinceLastPoll <= kPollJustRanMs) return;
  playlist.pollMainPlaylistNow();
}

struct RemoteCommandEntry {
  std::string_view name;
  bool gated;        // at most one of these every 30 s, none in the first 30 s of a run
  bool destructive;  // ends in a restart or a wipe
  void (*run)(PlayerApp&);
};

constexpr RemoteCommandEntry kRemoteCommands[] = {
    {"rebootpc", true, false, rebootPc},      {"restarttimeline", true, true, restartTimeline},
    {"restartapp", true, true, restartApp},   {"restartwatchdog", true, false, restartWatchdog},
    {"restartall", true, true, restartAll},   {"update", true, false, checkUpdate},
    {"screenshot", false, false, screenshot}, {"desvincular", false, true, unpair},
    {"clearcache", false, true, clearCache},  {"updatexml", false, false, reloadPlaylist},
};

const RemoteCommandEntry* findRemoteCommand(const std::string& name) {
  for (const auto& entry : kRemoteCommands) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}
}  // namespace

void Upkeep::runRemoteCommand(const std::string& name, const std::string& replyUrl) {
  const RemoteCommandEntry* entry = findRemoteCommand(name);
  if (!entry || (entry->gated && !Global_podeGetOnlineCommand)) return;
  if (entry->destructive && app_.shell.refusedOverPlainHttp(replyUrl, "remote command " + name)) return;
  app_.shell.myTrace(kTraceInfo, "remote command:", name);
  try {
    entry->run(app_);
  } catch (const std::exception& e) {
    app_.shell.myTrace(kTraceError, "remote command failed:", name, e.what());
  } catch (...) {
    app_.shell.myTrace(kTraceError, "remote command failed:", name);
  }
  if (entry->gated) closeCommandGate();
}

void Upkeep::closeCommandGate() {
  Global_podeGetOnlineCommand = false;
  killAndClear(Global_podeGetOnlineCommand_TimeOut);
  Global_podeGetOnlineCommand_TimeOut =
      app_.platform.timers.timeoutMs(kGateMs, [this] { Global_podeGetOnlineCommand = true; });
}

}  // namespace krw
