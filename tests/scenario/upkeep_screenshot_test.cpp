/*
 * Checks the way of a screenshot from the capture through the cached file to the multipart upload,
 * and the facts about the device that the same upkeep object gathers. Each test builds its own
 * UpkeepWorld, sets up replies, faults or a device profile, lets simulated time pass and then
 * looks at what was sent, stored or recorded. The capture tests enter through takeScreenshot and
 * decode what the server received. The upload tests call sendScreenshotToServer directly with
 * short byte strings, so retries and the form can be checked without a real picture. Replies and
 * faults have to be in place before the call they are meant for.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "UpkeepWorld.h"
#include "content-server/Multipart.h"
#include "platform/codec/Random.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/RectNode.h"
#include "platform/display/Stage.h"
#include "platform/web/WebView.h"
#include "shell/Shell.h"
#include "web/Web.h"

namespace krw::test {
namespace {

using server::ContentServer;
using Fault = SimHttpTransport::Fault;

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreenArgb = 0xFF00C000;

// Each colour channel within a JPEG's tolerance.
bool near(uint32_t pixel, uint32_t rgb) {
  // Only blue, green and red are compared. The top byte is left out, so the opaque 0xFF00C000
  // matches 0x00C000. A channel of 0xC0 (192) accepts 168 to 216.
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > 24)
      return false;
  }
  return true;
}

// The centre of the last screenshot the server received, and its size.
struct Received {
  uint32_t centre = 0;
  int width = 0;
  int height = 0;
};
// Empty when nothing was received, when the last request had no file part, or when its bytes do
// not decode, so a caller that asserts a value checks all three.
std::optional<Received> lastScreenshot(UpkeepWorld& w) {
  const auto seen = w.world.server.receivedAt("putscreenshot");
  if (seen.empty() || !seen.back().file) return std::nullopt;
  const auto image = decodeImage(seen.back().file->bytes);
  if (!image.ok()) return std::nullopt;
  const auto& b = *image.bitmap;
  return Received{b.pixel(b.width() / 2, b.height() / 2), b.width(), b.height()};
}

void showWebView(UpkeepWorld& w, uint32_t argb) {
  auto& view = w.world.platform().webView;
  // The view covers the whole screen, so the centre pixel alone tells which source was captured.
  // The platform keeps ownership of it, and the app only gets a pointer.
  view.init({0, 0, w.upkeep().get_screen_width(), w.upkeep().get_screen_height()}, {}, 1, argb);
  view.setVisible(true);
  w.app->web.Global_webview = &view;
  w.app->web.Global_webview_ativado = true;
}

TEST(Screenshot, TheSourceIsWhatTheViewerSees) {
  for (const bool webViewShowing : {false, true}) {
    SCOPED_TRACE(webViewShowing ? "web view showing" : "the display");
    UpkeepWorld w(UpkeepWorld::quiet());
    w.world.server.reply("putscreenshot", ContentServer::text(200, "ok"));
    w.runFor(1);
    const int width = w.upkeep().get_screen_width();
    const int height = w.upkeep().get_screen_height();
    // The red node is there in both rounds. In the second one a capture of the display instead of
    // the web view would therefore come out red and fail.
    w.world.platform().stage.root()->addChild(std::make_shared<RectNode>(width, height, kRed));
    if (webViewShowing) showWebView(w, kGreenArgb);
    w.upkeep().takeScreenshot();
    // The file is stored at 0.25 s and sent at 0.5 s, so 0.4 s falls between the two steps and the
    // next run, ending at 0.7 s, falls after both.
    w.runFor(0.4);
    EXPECT_TRUE(w.sentTo("putscreenshot").empty()) << "stored 0.25 s after the capture, sent 0.25 s later";
    w.runFor(0.3);
    const auto shot = lastScreenshot(w);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, width);
    EXPECT_EQ(shot->height, height);
    EXPECT_TRUE(near(shot->centre, webViewShowing ? 0x00C000 : kRed)) << std::hex << shot->centre;
    // The upload must carry the stored file byte for byte, not a second encoding of the picture.
    EXPECT_EQ(w.readFile("cache/screenshot.jpg"), w.world.server.receivedAt("putscreenshot").back().file->bytes);
  }
}

TEST(Screenshot, AWebViewThatGivesNoPictureGivesNoScreenshot) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.runFor(1);
  showWebView(w, kGreenArgb);
  w.world.backend->webView.setCaptureFails(true);
  w.upkeep().takeScreenshot();
  // Ten times the 0.5 s a successful screenshot needs before it is sent.
  w.runFor(5);
  EXPECT_TRUE(w.sentTo("putscreenshot").empty());
  EXPECT_FALSE(w.fileExists("cache/screenshot.jpg"));
}

// One row of the upload table: `arrange` prepares the world before the call, `attempts` is the
// number of requests expected, and `hostMoves` is the host index afterwards. Each failed attempt
// moves the index by one, so three failures give 3.
struct UploadCase {
  const char* name;
  std::function<void(UpkeepWorld&)> arrange;
  size_t attempts;
  int hostMoves;
};

TEST(Screenshot, UploadAttemptsTable) {
  const auto replyWith = [](int status, const char* body) {
    return [status, body](UpkeepWorld& w) { w.world.server.reply("putscreenshot", ContentServer::text(status, body)); };
  };
  const UploadCase cases[] = {
      {"taken", replyWith(200, "ok"), 1, 0},
      {"an empty body is taken", replyWith(200, ""), 1, 0},
      {"the body error, three times", replyWith(200, "error"), 3, 3},
      {"an error status is no success", replyWith(500, "ok"), 3, 3},
      {"refused", [](UpkeepWorld& w) { w.world.backend->http.addFault("putscreenshot", Fault::refused()); }, 3, 3},
      {"one failure, then taken",
       [](UpkeepWorld& w) {
         w.world.server.reply("putscreenshot", ContentServer::text(200, "ok"));
         // The fault applies to one request only. The first attempt gets the 503 and moves the
         // host, the second reaches the reply "ok", which makes two attempts and one move.
         w.world.backend->http.addFault("putscreenshot", Fault::withStatus(503), 1);
       },
       2, 1},
      {"closing", [](UpkeepWorld& w) { w.app->shell.Global_appIraFechar = true; }, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpkeepWorld w(UpkeepWorld::quiet());
    w.runFor(1);
    c.arrange(w);
    w.upkeep().sendScreenshotToServer("\xFF\xD8jpeg\xFF\xD9");
    // Three attempts 2 s apart are over after about 4 s; the remaining time would reveal a fourth.
    w.runFor(30);
    const auto sent = w.sentTo("putscreenshot");
    ASSERT_EQ(sent.size(), c.attempts);
    for (size_t i = 1; i < sent.size(); ++i) EXPECT_NEAR((sent[i].atUs - sent[i - 1].atUs) / 1e6, 2, 0.1);
    EXPECT_EQ(w.app->shell.hostGroups.Global_URLPaths["putscreenshot"].index, c.hostMoves);
  }
}

TEST(Screenshot, WithoutADeviceCodeEachWaitCountsAsAnAttempt) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.runFor(1);
  w.app->shell.Global_EncryptionKey.reset();
  w.app->shell.Global_alreadyCalled["_init_"] = true;
  w.upkeep().sendScreenshotToServer("jpeg");
  // The attempts at about 0 and 2 s find no key and are used up without a request. The key set at
  // 3 s is in time for the last one at about 4 s.
  w.runFor(3);
  w.app->shell.Global_EncryptionKey = "dev-key";
  w.runFor(10);
  EXPECT_EQ(w.sentTo("putscreenshot").size(), 1u) << "the third of three attempts";
}

// The body byte by byte: a line break first, the file part labelled as the JPEG it is, the
// "Upload" field, and nothing after the closing boundary. The boundary is random (the seed is
// fixed here) and occurs nowhere in the picture, though the picture holds "--boundary" itself.
TEST(Screenshot, TheUploadIsOneMultipartFormWithTheJpegLabelledAsOne) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.world.server.reply("putscreenshot", ContentServer::text(200, "ok"));
  w.runFor(1);
  // Replaced only after the first second, so whatever the start drew from the generator has no
  // effect on the boundary.
  w.world.platform().random = Random(33);
  // The explicit length of 17 keeps the zero byte at the end, where a plain C string would stop.
  // An upload that treats the picture as text would lose the bytes after it.
  const std::string jpeg = std::string("\xFF\xD8\r\n--boundary\r\n\0", 17) + "\xFF\xD9";
  w.upkeep().sendScreenshotToServer(jpeg);
  w.runFor(1);
  const auto sent = w.sentTo("putscreenshot");
  ASSERT_EQ(sent.size(), 1u);
  const HttpRequest& request = sent[0].request;
  EXPECT_EQ(request.url, w.app->shell.hostGroups.getURLPath("putscreenshot") + w.code());
  EXPECT_EQ(request.method, HttpRequest::Method::Post);
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_EQ(request.contentType.rfind(prefix, 0), 0u);
  const std::string boundary = request.contentType.substr(prefix.size());
  EXPECT_GE(boundary.size(), 16u);
  EXPECT_EQ(jpeg.find(boundary), std::string::npos);
  const std::string expected = "\r\n--" + boundary + "\r\n" +
                               "Content-Disposition: form-data; name=\"screenshot\"; filename=\"screenshot.jpg\"\r\n"
                               "Content-Type: image/jpeg\r\n"
                               "\r\n" +
                               jpeg + "\r\n--" + boundary + "\r\n" +
                               "Content-Disposition: form-data; name=\"Upload\"\r\n"
                               "\r\n"
                               "Submit Query"
                               "\r\n--" +
                               boundary + "--";
  EXPECT_EQ(request.body, expected);
  // The server's own reading of the form is a second check, independent of the text assembled
  // above.
  const auto kept = w.world.server.receivedAt("putscreenshot").back();
  ASSERT_TRUE(kept.file);
  EXPECT_EQ(kept.file->bytes, jpeg);
  EXPECT_EQ(kept.file->contentType, "image/jpeg");
}

// ---- device facts

TEST(DeviceFacts, ProcessorTextTable) {
  struct Case {
    const char* runtime;
    // Only "x86" together with 64-bit support is rewritten, to "x64". Other names pass through
    // whatever the flag says, and so does an empty one.
    bool supports64;
    const char* os_arc;
  } cases[] = {{"x86", true, "x64"},
               {"x86", false, "x86"},
               {"ARM", true, "ARM"},
               {"arm64-v8a", false, "arm64-v8a"},
               {"", true, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.runtime);
    UpkeepWorld::Options o = UpkeepWorld::quiet();
    o.profile.system.cpuArchitecture = c.runtime;
    o.profile.system.supports64Bit = c.supports64;
    UpkeepWorld w(o);
    EXPECT_EQ(w.upkeep().Global_SystemInfo.os_arc, c.os_arc);
  }
}

TEST(DeviceFacts, TheLastActiveInterfaceWithAnAddressWins) {
  UpkeepWorld::Options o = UpkeepWorld::quiet();
  // "lo" is active but has no address and "usb0" has one but is inactive, so "wlan0" is the last
  // entry that qualifies, although it is not the last in the list.
  o.profile.network = {{"eth0", "aa:aa", true}, {"wlan0", "bb:bb", true}, {"lo", "", true}, {"usb0", "cc:cc", false}};
  UpkeepWorld w(o);
  const auto& network = w.upkeep().Global_SystemInfo.network;
  EXPECT_EQ(network.nome + " " + network.mac, "wlan0 bb:bb");
  w.world.backend->device.app().setNetworkInterfaces({{"eth1", "dd:dd", true}});
  w.runFor(0.1);  // the change event comes through the loop
  EXPECT_EQ(network.nome + " " + network.mac, "eth1 dd:dd");
  w.world.backend->device.app().setNetworkInterfaces({{"eth1", "dd:dd", false}, {"lo", "", true}});
  w.runFor(0.1);
  EXPECT_EQ(network.nome + " " + network.mac, "eth1 dd:dd") << "none qualifies: the last values stay";
}

TEST(DeviceFacts, SpaceIsMeasuredAtTheStartAndEvery900sAlsoAfterASkip) {
  UpkeepWorld w(UpkeepWorld::quiet());
  auto& space = w.upkeep().Global_SystemInfo.espaco;
  w.app->shell.Global_temPermissoes = false;
  w.upkeep().SystemInfo_SpaceInfo_CalcularEspacoLivreUsado();
  EXPECT_EQ(space.livre, 0) << "skipped without the permissions";
  w.app->shell.Global_temPermissoes = true;
  auto& queue = w.upkeep().Global_FuncoesASeremChamadasEmIDLE;
  const size_t queued = queue.size();
  w.runFor(901);
  // Measurements wait in the idle queue. The skipped one must still have set the 900 s timer, or
  // nothing would have been added here.
  ASSERT_EQ(queue.size(), queued + 1) << "a skipped measurement comes again";
  w.writeFile("cache/imagem/a.jpg", std::string(3000, 'x'));
  w.writeFile("config.xml", std::string(500, 'y'));
  // Copied before the removal, because pop_back destroys the stored function.
  auto task = queue.back();
  queue.pop_back();
  task();
  EXPECT_GT(space.livre, 0);
  // The two files written above hold 3000 + 500 bytes. This is a lower bound, as other files may
  // lie under the root too.
  EXPECT_GE(space.usado, 3500);
  EXPECT_EQ(w.upkeep().getFileSize("cache/imagem/a.jpg"), 3000);
  EXPECT_EQ(w.upkeep().getFileSize("cache/none"), 0);
}

}  // namespace
}  // namespace krw::test
