/*
 * Ends the run in order, telemetry first and the quit callback last, and records uncaught errors
 * in both trace and exception log.
 */
#include "platform/web/WebView.h"
#include "shell/PlayerApp.h"

namespace krw {

void Upkeep::fecharApp() {
  app_.shell._close_GlobalTelemetry();
  // Guards against disposing the web view and players twice if closing is requested again.
  if (!Global_disposeANEs_alreadyDisposed) {
    Global_disposeANEs_alreadyDisposed = true;
    app_.platform.webView.dispose();
    app_.players._mediaplayer_dispose();
  }
  app_.shell.myTrace(kTraceInfo, "fecharApp");
  if (app_.quit) app_.quit();
}

void Upkeep::globalErrorHandler(const std::string& error) {
  app_.shell.myTrace(kTraceError, "Exception: " + error);
  app_.shell.exceptionLog.salvarLogException(error);
}

}  // namespace krw
