/*
 * Takes a picture of what is on screen, saves it as a JPEG file and uploads it to the server. The
 * picture comes from the media player, the web view or the stage, in that order of preference.
 * From there storeScreenshotLater, saveScreenshot and sendScreenshotToServer follow one another
 * through timers, each handing its own copy of the bytes to the next. A failed upload comes back
 * to sendScreenshotToServer with a higher count until the limit is reached.
 */
#include "platform/capture/Capture.h"
#include "platform/capture/ImageEncoder.h"
#include "platform/net/RequestFailure.h"
#include "platform/web/WebView.h"
#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/ControlReply.h"
#include "upkeep/MultipartRequest.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {

namespace {
constexpr int kJpegQuality = 60;
constexpr double kStepDelay = 0.25;
constexpr double kRetryDelay = 2;
constexpr int kAttempts = 3;
constexpr const char* kGroup = "putscreenshot";
constexpr const char* kScreenshotFile = "cache/screenshot.jpg";
}  // namespace

// What the viewer sees: the native video and the web view lie above the display, so each is
// asked for its own picture while it shows.
void Upkeep::takeScreenshot() {
  if (app_.players.mediaplayer_esta_reproduzindo()) {
    app_.players.mediaplayer_screenshot();
    return;
  }
  if (app_.web.webview_esta_exibindo()) {
    // The picture arrives through a callback and may be absent, in which case nothing is stored or
    // sent.
    app_.platform.webView.capture([this](const std::optional<ArgbImage>& image) {
      if (image) {
        saveScreenshot_from_BitmapData(*image);
      } else {
        app_.shell.myTrace(kTraceError, "takeScreenshot: the web view gave no picture");
      }
    });
    return;
  }
  const BitmapPtr display = captureStage(app_.platform.stage);
  // An empty string stands for a failed capture or encoding; storeScreenshotLater reports it and
  // ends the chain.
  std::string jpeg = display ? encodeJpeg(*display, kJpegQuality) : "";
  storeScreenshotLater(std::move(jpeg));
}

void Upkeep::saveScreenshot_from_BitmapData(const ArgbImage& bitmap) {
  const BitmapPtr picture = bitmapOf(bitmap);
  // Unlike the stage picture, this one is encoded with the screen's width and height given.
  std::string jpeg = picture ? encodeJpeg(*picture, kJpegQuality, get_screen_width(), get_screen_height()) : "";
  storeScreenshotLater(std::move(jpeg));
}

void Upkeep::storeScreenshotLater(std::string jpeg) {
  if (jpeg.empty()) {
    app_.shell.myTrace(kTraceError, "takeScreenshot: the picture could not be encoded");
    return;
  }
  app_.platform.timers.delayedCall(kStepDelay, [this, jpeg = std::move(jpeg)] { saveScreenshot(jpeg); });
}

void Upkeep::saveScreenshot(const std::string& bytes) {
  // Checked again after each delay, as the app may have begun to close in the meantime.
  if (app_.shell.closing()) return;
  app_.store.files.salvarArquivo(kScreenshotFile, bytes, false);
  app_.platform.timers.delayedCall(kStepDelay, [this, bytes] { sendScreenshotToServer(bytes); });
}

void Upkeep::sendScreenshotToServer(const std::string& screenshot, int count_tentativas_sendscreenshot) {
  const int count = count_tentativas_sendscreenshot;
  if (app_.shell.closing()) return;
  // Counts 0, 1 and 2 may send; 3 gives up. A missing code uses up a count as well, although
  // nothing is sent.
  if (count >= kAttempts) {
    app_.shell.myTrace(kTraceError, "sendScreenshotToServer: given up after", kAttempts, "attempts");
    return;
  }
  const std::string code = app_.store.config.getCodigoParaURL();
  if (code.empty()) {
    retryScreenshot(screenshot, count);
    return;
  }
  MultipartFile file{screenshot, "screenshot", "screenshot.jpg", "image/jpeg", {}};
  // The boundary is made with the file at hand, before the request that uses it is built.
  const std::string boundary = multipartBoundary(app_.platform.random, file);
  HttpRequest request = createMultiPartRequest(app_.shell.hostUrl(kGroup) + code, file, boundary);
  app_.platform.http.send(std::move(request), [this, screenshot, count](HttpResponse reply) {
    // The server's own word for a refusal is the body "error"; an error status is one too.
    if (isAcceptedReply(reply) && reply.body != "error") return;
    // A reply whose only fault is the body "error" has no failure status to describe, so its
    // reason is spelled out.
    const std::string why = isAcceptedReply(reply) ? failedRequestText(reply.finalUrl, "the server answered \"error\"")
                                                   : failedRequestText(reply);
    app_.shell.myTrace(kTraceError, "sendScreenshotToServer: not taken:", why);
    app_.shell.hostFailed(kGroup);
    // The retry asks for the host address anew, after the failure has been reported to the shell.
    retryScreenshot(screenshot, count);
  });
}

void Upkeep::retryScreenshot(const std::string& screenshot, int count) {
  app_.platform.timers.delayedCall(kRetryDelay,
                                   [this, screenshot, count] { sendScreenshotToServer(screenshot, count + 1); });
}

}  // namespace krw
