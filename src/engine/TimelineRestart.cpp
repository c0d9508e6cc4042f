#include "engine/Engine.h"
#include "platform/display/Stage.h"
#include "players/Players.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "web/Web.h"

namespace krw {
namespace {
constexpr double kStartOverSeconds = 2;
}  // namespace

void Engine::restartTimeline() {
  auto& shell = app_.shell;
  if (shell.Global_appIraFechar || !Global_Timeline_Iniciou || Global_TimelinePausada || timelineRestarting_) {
    shell.myTrace(kTraceInfo, "restartTimeline: no running playback to restart");
    return;
  }
  shell.myTrace(kTraceInfo, "restartTimeline: the walk starts over from the first item");
  // Until the walk starts over nothing is added, and no item ends into the next one.
  timelineRestarting_ = true;
  setGlobal_podeAddItem(0);
  killAndClear(Global_playProximoItem_Interval);
  killAndClear(playProximo_or_repeat_interval);
  for (int i = 0; i < Global_arrayChildrens_Limite; ++i) {
    _kill_timeoutitemrodando_delayedcall_in_item(i);
    _kill_delayedcall_delayedcall_in_item(i);
  }
  Global_antiItemFreezerHandler_current_item_timing_reset = true;

  const ItemSlot* onScreen = nullptr;
  for (const auto& slot : Global_arrayChildrens)
    if (slot.carregado && slot.playing == 1) onScreen = &slot;
  const auto emptyThenStartOver = [this] {
    emptyAllSlots();
    app_.platform.timers.delayedCall(kStartOverSeconds, [this] { startTimelineOver(); });
  };
  if (!onScreen) return emptyThenStartOver();
  // The web view lies above every layer: it goes at once, its black layer fades below it.
  if (isWebKind(itemKindOf(*onScreen))) app_.web.ocultar_webview();
  app_.platform.stage.setFrameRate(app_.players.Global_normalFramerate);
  app_.players.fadeLayer(onScreen->id_container, 0, emptyThenStartOver);
}

void Engine::emptyAllSlots() {
  for (int i = 0; i < Global_arrayChildrens_Limite; ++i) {
    _dispose_item(i);
    _limparTudo_Global_arrayChildrens(i);
  }
}

void Engine::startTimelineOver() {
  timelineRestarting_ = false;
  if (app_.shell.Global_appIraFechar) return;
  // Nothing added before is on screen any more. With its hash kept, a first item that was also
  // the one added last would be taken for a repeat in place of an emptied slot, and nothing
  // would be added again; only the container alternation goes on.
  LastAddedItem none;
  none.id_alternador = Global_UltimoItemExibido.id_alternador;
  none.id_antialternador = Global_UltimoItemExibido.id_antialternador;
  Global_UltimoItemExibido = none;
  Global_XMLPrincipal_addDinamicItem_savedIndex = 0;
  Global_XMLPrincipal_addDinamicItem_savedIndexSubItem = 0;
  app_.playlist.pollMainPlaylistNow();
  // The first item found plays the moment it has loaded.
  addDinamicItem_and_Play(true);
}

}  // namespace krw
