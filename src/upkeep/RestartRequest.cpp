#include "shell/PlayerApp.h"
#include "upkeep/ResumePoint.h"

namespace krw {

namespace {
constexpr const char* kAutoRestartMarker = "autorestart";
}

void Upkeep::_set_auto_reiniciar_in_transition(bool flag) {
  Global_restartAppInTransition = flag;
  // Either way the next run counts as an automatic restart and resumes where this one stands.
  app_.store.files.salvarArquivo(kAutoRestartMarker, "1", false);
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
