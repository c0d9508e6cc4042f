// Operations of other subsystems that the upkeep calls, in the form their callers rely on until
// the subsystems that own them build them in full. Each one goes when its owner's version lands.
#include "platform/web/WebView.h"
#include "shell/PlayerApp.h"

namespace krw {

void Web::updateOrientation_webview() {
  if (!Global_webview || !Global_webview_ativado || !Global_webview->initialised()) return;
  const auto& upkeep = app_.upkeep;
  Global_webview->setViewport({0, 0, upkeep.get_screen_width(), upkeep.get_screen_height()});
}

void Players::_mediaplayer_resize(int x, int y, int width, int height) {
  // No native video can play before the native view is built, so there is nothing to resize.
  app_.shell.myTrace(kTraceInfo, "_mediaplayer_resize", x, y, width, height);
}

// Released only when the view exists, was set up in this run and is not on screen.
void Web::dispose_webview() {
  if (Global_webview_disposed || !Global_webview_ativado || webview_esta_exibindo()) return;
  if (!Global_webview || !Global_webview->initialised()) return;
  Global_webview->dispose();
  Global_webview_ativado = false;
  Global_webview_disposed = true;
}

}  // namespace krw
