// The web view on WebKitGTK for real, on a private X server: local pages served from the storage
// root with nothing but what they may read, the host function, scripts from the core, remote
// pages over loopback, showing and hiding in the window's layer stack, and snapshots.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <thread>

#include "GtkRun.h"
#include "TempDir.h"
#include "TestDisplay.h"
#include "platform/linux/GtkBackend.h"

namespace krw {
namespace {

bool isGreen(Rgb c) { return c.g > 200 && c.r < 40 && c.b < 40; }

class GtkWebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!ensureTestDisplay(&why)) GTEST_SKIP() << why;
    setup.storageBase = storage.path();
    std::string error;
    backend = GtkBackend::create(setup, DeviceProfile{}, &error);
    ASSERT_TRUE(backend) << error;
    view().setHostFunction("js_to_as", [this](const HostCall& call) { calls.push_back(call); });
    view().setLoadFailureListener([this](const LoadFailure& f) { failures.push_back(f); });
    view().init({0, 0, 640, 360}, settings(), 1, 0xFF000000);
    view().setVisible(true);
  }

  WebView& view() { return backend->pageView; }
  WebViewSettings settings() {
    WebViewSettings s;
    s.engineCacheFolder = storage / "root/cache/web";
    s.engineSwitches = {{"autoplay-policy", "no-user-gesture-required"}};
    return s;
  }
  LocalReadAccess access() { return {storage.fsPath() / "root", {"cache/"}, {"cache/web/", "cache/xmls/"}, {"empty.html"}}; }
  bool runUntil(const std::function<bool()>& done, double seconds = 20) { return runGtkUntil(*backend, done, seconds); }
  // The text argument at that position of the last message, "" when there is none.
  std::string lastText(size_t i) {
    if (calls.empty() || calls.back().arguments.size() <= i) return "";
    const auto* s = std::get_if<std::string>(&calls.back().arguments[i]);
    return s ? *s : "";
  }

  TempDir storage;
  LinuxDeviceSetup setup;
  std::unique_ptr<GtkBackend> backend;
  std::vector<HostCall> calls;
  std::vector<LoadFailure> failures;
};

TEST_F(GtkWebViewTest, ALocalPageCallsTheHostFunctionAndAScriptChangesIt) {
  storage.write("root/cache/entretenimentos/quiz/h.html",
                "<html><body style='margin:0;background:#00ff00'><script>"
                "js_to_as('entretenimento', 'pronto', Number(new URLSearchParams(location.search).get('index')), 2.5, "
                "'1');</script></body></html>");
  const std::string page = storage / "root/cache/entretenimentos/quiz/h.html";
  view().loadLocalFile(page + "?index=3&lang=pt_BR", access());
  ASSERT_TRUE(runUntil([&] { return !calls.empty(); })) << "no message from the page";
  const HostCall& c = calls.back();
  EXPECT_EQ(c.functionName, "js_to_as");
  ASSERT_EQ(c.arguments.size(), 5u);
  EXPECT_EQ(lastText(0), "entretenimento");
  EXPECT_EQ(lastText(1), "pronto");
  EXPECT_EQ(std::get<double>(c.arguments[2]), 3);
  EXPECT_EQ(std::get<double>(c.arguments[3]), 2.5);
  EXPECT_EQ(lastText(4), "1");
  EXPECT_EQ(c.pageAddress, page + "?index=3&lang=pt_BR") << "reported as the player loaded it";
  ASSERT_TRUE(runUntil([] { return isGreen(screenPixel(320, 180)); })) << "the page never reached the screen";

  std::optional<ScriptResult> result;
  view().evaluate("document.body.style.background = '#ff0000'; 6 * 7", [&](const ScriptResult& r) { result = r; });
  ASSERT_TRUE(runUntil([&] { return result && isRed(screenPixel(320, 180)); })) << "the script left the page as it was";
  EXPECT_EQ(result->result, "42");
  EXPECT_FALSE(result->error);
  EXPECT_TRUE(isBlack(screenPixel(900, 500))) << "outside its viewport the stage shows";

  std::optional<std::optional<ArgbImage>> shot;
  view().capture([&](const std::optional<ArgbImage>& image) { shot = image; });
  ASSERT_TRUE(runUntil([&] { return shot.has_value(); }));
  ASSERT_TRUE(shot->has_value());
  EXPECT_EQ((**shot).width, 640);
  EXPECT_EQ((**shot).pixels[static_cast<size_t>(180 * 640 + 320)] & 0xFFFFFF, 0xFF0000u);
}

// The package is code from the server: it must not read the configuration with the device key.
TEST_F(GtkWebViewTest, ALocalPageCannotReadTheConfiguration) {
  storage.write("root/config.xml", "<config><chave>device-secret</chave></config>");
  storage.write("root/cache/global/data.txt", "media");
  const std::string config = storage / "root/config.xml";
  storage.write("root/cache/entretenimentos/probe/h.html",
                "<html><body><script>"
                "function probe(url) { return fetch(url).then(r => r.ok ? r.text() : 'refused ' + r.status,"
                "  e => 'refused'); }"
                "Promise.all([probe('../../global/data.txt'), probe('../../../config.xml'),"
                "  probe('../../%2e%2e/config.xml'), probe('file://" + config + "')])"
                ".then(r => js_to_as('probe', r.join('|')));"
                "</script></body></html>");
  view().loadLocalFile(storage / "root/cache/entretenimentos/probe/h.html", access());
  ASSERT_TRUE(runUntil([&] { return !calls.empty(); })) << "the probe never answered";
  const std::string answer = lastText(1);
  EXPECT_EQ(answer.substr(0, 6), "media|") << answer;
  EXPECT_EQ(answer.find("device-secret"), std::string::npos) << answer;
}

TEST_F(GtkWebViewTest, ARemotePageShowsInItsLayerAndIsHiddenAgain) {
  httplib::Server server;
  server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body style='margin:0;background:#00ff00'>remote</body></html>", "text/html");
  });
  server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("gone", "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  view().loadUrl(base + "/page");
  EXPECT_TRUE(runUntil([] { return isGreen(screenPixel(320, 180)); })) << "the remote page never showed";
  view().setVisible(false);
  EXPECT_TRUE(runUntil([] { return isBlack(screenPixel(320, 180)); })) << "hidden, the stage shows again";
  view().loadUrl(base + "/missing");
  EXPECT_TRUE(runUntil([&] { return !failures.empty(); }));
  if (!failures.empty()) {
    EXPECT_EQ(failures[0].errorCode, 500);
    EXPECT_EQ(failures[0].url, base + "/missing");
  }
  server.stop();
  serving.join();
  failures.clear();
  view().loadUrl(base + "/page");  // nobody listens any more
  EXPECT_TRUE(runUntil([&] { return !failures.empty(); }));
  if (!failures.empty()) {
    EXPECT_EQ(failures[0].errorCode, -106) << failures[0].errorText;
  }
}

// Addresses that never reach a page are reported once as a connection failure of the address the
// player loaded; a blank page the player asks for itself is no failure.
TEST_F(GtkWebViewTest, AddressesThatReachNoPageAreConnectionFailures) {
  const struct {
    const char* name;
    const char* address;
    bool fails;
  } cases[] = {
      {"unknown host", "http://no-such-host.invalid/page", true},
      {"a port the engine refuses to use", "http://127.0.0.1:1/page", true},
      {"the blank page", "about:blank", false},
  };
  for (const auto& c : cases) {
    failures.clear();
    view().loadUrl(c.address);
    EXPECT_EQ(runUntil([&] { return !failures.empty(); }, c.fails ? 20 : 3), c.fails) << c.name;
    runUntil([] { return false; }, 0.5);  // any second report
    ASSERT_EQ(failures.size(), c.fails ? 1u : 0u) << c.name;
    if (!c.fails) continue;
    EXPECT_EQ(failures[0].errorCode, -106) << c.name << ": " << failures[0].errorText;
    EXPECT_EQ(failures[0].url, c.address) << c.name;
  }
}

}  // namespace
}  // namespace krw
