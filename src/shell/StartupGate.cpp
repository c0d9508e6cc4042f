/*
 * Takes the player from launch to the first playlist check once the permissions are settled.
 * start_the_engines picks one of three ways, by auto-start support and by the permissions already
 * held, and each leads to _init_, which runs its body once and schedules _init_work. The waits in
 * between are timers that poll shared flags set by the permission callback and the auto-start
 * request; permissionPoll_ holds the timer of the current wait. A counter file carries the number
 * of earlier notices and refusals from one start to the next and decides whether the user is asked
 * again.
 */
#include "platform/device/Permissions.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistNumbers.h"
#include "shell/AutoStartRequestFile.h"
#include "shell/BootScreenSettings.h"
#include "shell/ComposedMessages.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr const char* kNoMediaFile = ".nomedia";
constexpr double kNoMediaDelay = 0.5;
constexpr double kClockPollSeconds = 1;
constexpr int kClockPolls = 32;
constexpr double kPermissionPollSeconds = 0.5;
constexpr double kStorageRequestDelayOneMissing = 3.5;
constexpr double kStorageRequestDelayBothMissing = 7.5;
constexpr double kAutoStartScreenDelay = 4;
constexpr double kInitAfterDialogue = 6;
constexpr double kInitAfterNotice = 8;
constexpr double kInitWithoutNotice = 1;
constexpr int kLastNoticeCount = 20;  // the not-supported notice shows while the count is at most 20
constexpr int kLastAskCount = 4;      // the permission is asked for while the count is at most 4
// As long as the player gives the user in the system screen before it exits (stateEventHandler).
constexpr double kAutoStartAnswerWaitSeconds = 60;
constexpr double kInitDelayLaunchedBySystem = 12;
constexpr double kInitDelayAfterAutoRestart = 0.25;
constexpr double kInitDelay = 1;
constexpr int kLaunchPercents[] = {1, 3, 5, 7};
}  // namespace

void Shell::start_the_engines() {
  Global_engines_started = true;
  myTrace(kTraceInfo, "start_the_engines");
  if (!Global_autoRestarted) {
    carregarTextoGlobal();
    carregarLogoInicial(true);
  }
  if (!Global_autoStartSupported) {
    permissionsAutoStartNotSupported();
  } else if (Global_temPermissoes) {
    permissionsSettledAtEntry();
  } else {
    permissionsMissing();
  }
}

void Shell::permissionsAutoStartNotSupported() {
  const int requests = verificarAutoStartRequest();
  // Counts 0 to 20 show the notice and are raised by one, so with a writable counter it appears on
  // 21 starts and then stops. Without the storage permission the count reads as 0 and is not
  // saved, so the notice appears on each such start.
  const bool notice = requests <= kLastNoticeCount;
  if (notice) {
    mostrarTextoGlobal(Global_Locale.get_Locale_String("AUTOSTART_NOT_SUPPORTED"), true);
    salvarAutoStartRequest(requests + 1);
  }
  // _init_ returns without doing anything while this flag is false, so it must be set before the
  // timer fires. Here it is set even if a permission is missing.
  Global_temPermissoes = true;
  app_.platform.timers.delayedCall(notice ? kInitAfterNotice : kInitWithoutNotice, [this] { _init_(); });
}

// With the permissions held: the media scanners are kept out of the storage root, and _init_
// waits for a plausible clock, at most 32 polls.
void Shell::permissionsSettledAtEntry() {
  auto& timers = app_.platform.timers;
  timers.delayedCall(kNoMediaDelay, [this] {
    auto& files = app_.store.files;
    if (!files.existeArquivo(kNoMediaFile)) files.salvarArquivoNativeAsync(kNoMediaFile, "1", false);
  });
  if (Global_autoRestarted) {
    _init_();
    return;
  }
  // The counter is shared with the repeating callback because that callback runs after this method
  // has returned.
  auto polls = std::make_shared<int>(0);
  permissionPoll_ = timers.repeatCall(kClockPollSeconds, [this, polls] {
    // A plausible clock ends the wait at the next poll. Otherwise polls 1 to 31 return here and
    // the 32nd goes on, so _init_ comes after about 32 s at the latest.
    if (!app_.upkeep.Global_isTimeUpdated && ++*polls < kClockPolls) return;
    killAndClear(permissionPoll_);
    _init_();
  });
}

void Shell::permissionsMissing() {
  // This count is 0 whenever the storage permission is missing, because the counter file is not
  // read without it.
  const int requests = verificarAutoStartRequest();
  const bool storage = Global_temPermissoesNormais;
  const bool autoStart = Global_temPermissoesEspeciais;
  const ComposedMessages messages{Global_Locale};
  // Tells afterStoragePermission that the auto-start text is already on the screen and need not be
  // shown again.
  bool autoStartTextShown = false;
  if (autoStart) {
    mostrarTextoGlobal(Global_Locale.get_Locale_String("PRECISA_PERMISSAO_ACESSAR_ARQUIVOS_EXPLICACAO"), true);
  } else if (storage) {
    mostrarTextoGlobal(requests <= kLastAskCount ? messages.autoStartRequest()
                                                 : Global_Locale.get_Locale_String(
                                                       "PERMISSAO_INICIAR_COM_ANDROID11_SEM_MANAGE_OVERLAY_PERMISSION"),
                       true);
    autoStartTextShown = true;
  } else {
    mostrarTextoGlobal(Global_Locale.get_Locale_String("PRECISA_2PERMISSOES_EXPLICACAO"), true);
  }
  auto& timers = app_.platform.timers;
  const double delay = storage || autoStart ? kStorageRequestDelayOneMissing : kStorageRequestDelayBothMissing;
  // The handle holds the one-shot delay first and the repeating poll afterwards, so killAndClear
  // inside the poll stops the poll itself. The poll has no time limit: after a refusal the gate
  // stays closed until onPermissionBack reports the storage permission as granted. If it was held
  // from the beginning, the first poll goes on, 3.5 + 0.5 = 4 s after the text.
  permissionPoll_ = timers.delayedCall(delay, [this, &timers, requests, autoStartTextShown] {
    if (!Global_temPermissoesNormais) requestForNormalPermissions();
    permissionPoll_ = timers.repeatCall(kPermissionPollSeconds, [this, requests, autoStartTextShown] {
      if (!Global_temPermissoesNormais) return;
      killAndClear(permissionPoll_);
      afterStoragePermission(requests, autoStartTextShown);
    });
  });
}

void Shell::afterStoragePermission(int requests, bool autoStartTextShown) {
  // Both permissions are now held, so there is nothing left to ask and _init_ runs without a
  // further text or delay.
  if (Global_temPermissoesEspeciais) {
    Global_temPermissoes = true;
    _init_();
    return;
  }
  // Counts 0 to 4 still open the system screen. From 5 on the player only shows the text and
  // starts 6 s later without the auto-start permission.
  if (requests > kLastAskCount) {
    mostrarTextoGlobal(Global_Locale.get_Locale_String("PERMISSAO_INICIAR_COM_ANDROID11_SEM_MANAGE_OVERLAY_PERMISSION"),
                       true);
    Global_temPermissoes = true;
    app_.platform.timers.delayedCall(kInitAfterDialogue, [this] { _init_(); });
    return;
  }
  if (!autoStartTextShown) mostrarTextoGlobal(ComposedMessages{Global_Locale}.autoStartRequest(), true);
  askAutoStartPermission(requests);
}

// The system screen opens 4 s after the text; the state handler ends the wait when the player
// comes back to the front, the error handler when the system has no such screen.
void Shell::askAutoStartPermission(int requests) {
  auto& timers = app_.platform.timers;
  // Raised before the request, since requestPermissionAutoStart may lower it again at once when
  // the permission is already held or the screen cannot be opened. The poll below then goes on at
  // its first tick.
  Global_aguardandoPermissoesAutoStartAndroid11 = true;
  permissionPoll_ = timers.delayedCall(kAutoStartScreenDelay, [this, &timers, requests] {
    requestPermissionAutoStart();
    permissionPoll_ = timers.repeatCall(kPermissionPollSeconds, [this, requests] {
      if (Global_aguardandoPermissoesAutoStartAndroid11) return;
      killAndClear(permissionPoll_);
      afterAutoStartScreen(requests);
    });
  });
}

void Shell::afterAutoStartScreen(int requests) {
  // The answer has come, so the 60 s wait is stopped before it can report a missing one.
  killAndClear(autoStartAnswerWait_);
  autoStartScreenOpened_ = false;
  // The start continues after 6 s whether the permission was given or not; only a refusal raises
  // the counter. settleAutoStartRequest clears Global_MANAGE_OVERLAY_PERMISSION, which selects the
  // text for systems without the screen.
  if (!Global_temPermissoesEspeciais) {
    mostrarTextoGlobal(
        Global_Locale.get_Locale_String(Global_MANAGE_OVERLAY_PERMISSION
                                            ? "PERMISSAO_INICIAR_COM_ANDROID11_NEGADA"
                                            : "PERMISSAO_INICIAR_COM_ANDROID11_SEM_MANAGE_OVERLAY_PERMISSION"),
        true);
    salvarAutoStartRequest(requests + 1);
  } else {
    mostrarTextoGlobal(Global_Locale.get_Locale_String("AGUARDE"), true);
  }
  Global_temPermissoes = true;
  app_.platform.timers.delayedCall(kInitAfterDialogue, [this] { _init_(); });
}

// A request that cannot open the screen, or that nothing answers while the player stays in
// front, would hold the gate for the whole run: it counts as a system without that screen.
void Shell::requestPermissionAutoStart() {
  if (checkPermissionAutoStart()) {
    Global_temPermissoesEspeciais = true;
    Global_aguardandoPermissoesAutoStartAndroid11 = false;
    return;
  }
  if (!app_.platform.app.requestAutoStartPermission()) {
    settleAutoStartRequest("requestPermissionAutoStart: the system screen could not be opened");
    return;
  }
  autoStartScreenOpened_ = true;
  autoStartAnswerWait_ = app_.platform.timers.delayedCall(kAutoStartAnswerWaitSeconds, [this] {
    // This check runs once, after 60 s. If the player is not in front at that moment nothing is
    // settled here, and the waiting flag stays up.
    if (Global_aguardandoPermissoesAutoStartAndroid11 && Global_isForeground)
      settleAutoStartRequest("requestPermissionAutoStart: no answer from the system screen");
  });
}

void Shell::settleAutoStartRequest(const char* why) {
  myTrace(kTraceError, why);
  killAndClear(autoStartAnswerWait_);
  autoStartScreenOpened_ = false;
  Global_MANAGE_OVERLAY_PERMISSION = false;
  // Lowering this flag is what releases the poll in askAutoStartPermission, which then calls
  // afterAutoStartScreen.
  Global_aguardandoPermissoesAutoStartAndroid11 = false;
}

void Shell::requestForNormalPermissions() {
  if (!app_.platform.permissions.requestStorage())
    myTrace(kTraceError, "requestForNormalPermissions: the storage permission could not be requested");
}

void Shell::onPermissionBack(PermissionStatus status) {
  myTrace(kTraceInfo, "onPermissionBack", status == PermissionStatus::Authorised ? "granted" : "denied");
  if (status != PermissionStatus::Authorised) {
    mostrarTextoGlobal(Global_Locale.get_Locale_String("PERMISSOES_ESSENCIAIS_NEGADAS"), true);
    return;
  }
  // Nothing is started from here: the poll in permissionsMissing sees the flag within half a
  // second and takes the next step.
  Global_temPermissoesNormais = true;
  _clear_Global_permissionFile();
}

int Shell::verificarAutoStartRequest() {
  if (!Global_temPermissoesNormais) return 0;
  auto& files = app_.store.files;
  if (!files.existeArquivo(kAutoStartRequestsFile)) salvarAutoStartRequest(0);
  const auto count = autoStartRequestCount(files.lerArquivo(kAutoStartRequestsFile));
  // A text that holds no valid count is overwritten with 0, so the next start finds a readable
  // file.
  if (!count) salvarAutoStartRequest(0);
  return count.value_or(0);
}

// Written before the gate is settled, so not through the general file helpers.
void Shell::salvarAutoStartRequest(int count) {
  if (Global_appIraFechar || !Global_temPermissoesNormais) return;
  if (!app_.store.files.writeNow(kAutoStartRequestsFile, autoStartRequestFileText(count)))
    myTrace(kTraceError, "salvarAutoStartRequest: the counter file could not be written");
}

void Shell::_init_() {
  if (Global_alreadyCalled["_init_"] || !Global_temPermissoes) return;
  // Set only after the permission test has passed, so a call that comes too early does not use up
  // the single run.
  Global_alreadyCalled["_init_"] = true;
  myTrace(kTraceInfo, "_init_");
  if (Global_temPermissoesEspeciais) app_.upkeep.updateAutoStartStatus(Global_autoStartHabilitado_status_HABILITADO);
  auto& timers = app_.platform.timers;
  if (Global_wasAutoStarted) {
    // The steps 1, 3, 5 and 7 percent appear after 1, 2, 3 and 4 s, well before _init_work follows
    // at 12 s.
    double at = 1;
    for (const int percent : kLaunchPercents)
      timers.delayedCall(at++, [this, percent] { mostrarTextoCarregando_comPercentagem(percent); });
  }
  // A launch by the system takes precedence: with both flags set the delay is 12 s, not 0.25 s.
  const double delay = Global_wasAutoStarted  ? kInitDelayLaunchedBySystem
                       : Global_autoRestarted ? kInitDelayAfterAutoRestart
                                              : kInitDelay;
  timers.delayedCall(delay, [this] { _init_work(); });
}

void Shell::_init_work() {
  Global_EncryptionKey = gerarEncryptionKey();
  // The configuration must be set up before the lines below, which read the connection mode and
  // the boot colours from it.
  app_.store.config._init_gerarConfig();
  // The stored mode guards destructive actions from the first request on.
  Global_connectViaSSL_guard = asInteger(app_.store.config.value("connect_via_ssl"));
  applyStoredBootColours();
  if (!Global_autoRestarted) app_.playlist.carregarTextoAtivacao();
  app_.playlist.checkUpdateOrInit();
}

// Only the colours the stored configuration names; the others stay as they are.
void Shell::applyStoredBootColours() {
  const auto& config = app_.store.config;
  // The colour's opacity is applied only together with a colour: a stored bgcoloropacity without
  // bgcolor changes nothing.
  if (const auto bg = config.value("bgcolor"); !bg.empty())
    updateBGColor(colourSetting(bg), opacitySetting(config.value("bgcoloropacity")));
  if (const auto opacity = config.value("bgimageopacity"); !opacity.empty())
    updateBGInicialOpacity(opacitySetting(opacity));
  if (const auto text = config.value("textcolor"); !text.empty()) updateTextColor(colourSetting(text));
}

}  // namespace krw
