/*
 * Leaves on disk what the next run needs after a restart: a marker that the restart was requested,
 * and the playlist position to resume from. Setting or withdrawing the request also saves the
 * position, so the resume point is fresh in both cases.
 */
#include "engine/Engine.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "store/Store.h"
#include "upkeep/ResumePoint.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr const char* kAutoRestartMarker = "autorestart";
}

void Upkeep::_set_auto_reiniciar_in_transition(bool flag) {
  Global_restartAppInTransition = flag;
  // Only a request makes the next run an automatic restart; a withdrawn one leaves none behind.
  if (flag) {
    app_.store.files.salvarArquivo(kAutoRestartMarker, "1", false);
  } else {
    app_.store.files.apagarArquivo(kAutoRestartMarker);
  }
  // Uses the blocking save, unlike callers that pass true and let the write finish later.
  _set_breakpoint(false);
}

void Upkeep::_set_breakpoint(bool async) {
  const ResumePoint point{app_.playlist.Global_XMLPrincipal_UIDList,
                          app_.engine.Global_XMLPrincipal_addDinamicItem_savedIndex,
                          app_.engine.Global_XMLPrincipal_addDinamicItem_savedIndexSubItem};
  const std::string text = resumePointText(point);
  if (async) {
    app_.store.files.salvarArquivoNativeAsync(kResumePointFile, text, false);
  } else {
    app_.store.files.salvarArquivo(kResumePointFile, text, false);
  }
}

}  // namespace krw
