// The web view on WebKitGTK for real, on a private X server: local pages served from the storage
// root with nothing but what they may read, the host function, scripts from the core, remote
// pages over loopback, showing and hiding in the window's layer stack, and snapshots.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <map>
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
  LocalReadAccess access() {
    return {storage.fsPath() / "root", {"cache/"}, {"cache/web/", "cache/xmls/"}, {"empty.html"}};
  }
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
                "  probe('../../%2e%2e/config.xml'), probe('file://" +
                    config +
                    "')])"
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

// A page server on loopback for the tests below: each path answers with its page, a slow one
// after a second and a half.
using Pages = std::map<std::string, std::string>;

struct PageServer {
  explicit PageServer(const Pages& pages, const Pages& slow = {}) {
    for (const auto& [path, html] : pages)
      server.Get(path, [html](const httplib::Request&, httplib::Response& res) { res.set_content(html, "text/html"); });
    for (const auto& [path, html] : slow)
      server.Get(path, [html](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content(html, "text/html");
      });
    server.Get("/to-file", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(req.get_param_value("to"));
    });
    port = server.bind_to_any_port("127.0.0.1");
    serving = std::thread([this] { server.listen_after_bind(); });
  }
  ~PageServer() {
    server.stop();
    serving.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

  httplib::Server server;
  int port = 0;
  std::thread serving;
};

// Only the page itself speaks to the player: a frame inside it, of another origin, that posts to
// the handler straight is refused, and so are a message nested deeper than a page message needs
// and one far longer; the player goes on, and the page's own plain message still arrives.
TEST_F(GtkWebViewTest, OnlyThePagesOwnSmallMessagesAreTaken) {
  PageServer pages(Pages{{"/main",
                          "<html><body><script>"
                          "var deep = []; for (var i = 0; i < 500; i++) deep = [deep];"
                          "js_to_as('webvideo', deep, 1);"
                          "js_to_as('webvideo', 'x'.repeat(100000), 1);"
                          "window.webkit.messageHandlers.js_to_as.postMessage('['.repeat(200000) + ']'.repeat(200000));"
                          "</script></body></html>"},
                         {"/frame",
                          "<html><body><script>"
                          "window.webkit.messageHandlers.js_to_as.postMessage(JSON.stringify(['webvideo', 'stop', 1]));"
                          "</script></body></html>"},
                         // The same server by name is another origin.
                         {"/main2",
                          "<html><body><script>var f = document.createElement('iframe');"
                          "f.src = 'http://localhost:' + location.port + '/frame';"
                          "f.onload = function () { js_to_as('webvideo', 'pronto', 1); };"
                          "document.body.appendChild(f);</script></body></html>"}});
  view().loadUrl(pages.url("/main"));
  ASSERT_TRUE(runUntil([&] { return calls.size() >= 3; })) << "the page's messages never came";
  view().loadUrl(pages.url("/main2"));
  ASSERT_TRUE(runUntil([&] { return calls.size() >= 5; })) << "the frame's message or the page's own never came";
  runUntil([] { return false; }, 0.5);
  ASSERT_EQ(calls.size(), 5u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(calls[i].refusal.empty()) << "message " << i << " was taken";
    EXPECT_TRUE(calls[i].arguments.empty()) << "message " << i;
  }
  EXPECT_NE(calls[0].refusal.find("nested"), std::string::npos) << calls[0].refusal;
  EXPECT_NE(calls[1].refusal.find("longer"), std::string::npos) << calls[1].refusal;
  const auto fromFrame =
      std::find_if(calls.begin() + 3, calls.end(), [](const HostCall& c) { return !c.refusal.empty(); });
  ASSERT_NE(fromFrame, calls.end()) << "the frame's message was taken as the page's";
  EXPECT_TRUE(fromFrame->arguments.empty());
  const auto own = std::find_if(calls.begin() + 3, calls.end(), [](const HostCall& c) { return c.refusal.empty(); });
  ASSERT_NE(own, calls.end());
  ASSERT_EQ(own->arguments.size(), 3u);
  EXPECT_EQ(std::get<std::string>(own->arguments[1]), "pronto");
  EXPECT_EQ(own->pageAddress, pages.url("/main2"));
}

// Messages are reported from the page the player loaded, by the address it loaded it with, while
// the page loads frames of its own or moves within itself ("#chapter2", a new history entry).
TEST_F(GtkWebViewTest, FramesAndMovesWithinThePageKeepItsAddress) {
  PageServer pages(Pages{{"/frame", "<html><body>frame</body></html>"}});
  storage.write("root/cache/entretenimentos/book/h.html",
                "<html><body><script>"
                "function say(e) { js_to_as('entretenimento', e, 1); }"
                "var f = document.createElement('iframe'); f.src = '" +
                    pages.url("/frame") +
                    "';"
                    "f.onload = function () { say('framed');"
                    "  location.hash = 'chapter2'; say('chapter2');"
                    "  history.pushState({}, '', '?moved=1'); say('pushed');"
                    "  var g = document.createElement('iframe'); g.srcdoc = '<p>inline</p>';"
                    "  g.onload = function () { say('inline'); }; document.body.appendChild(g); };"
                    "document.body.appendChild(f);"
                    "</script></body></html>");
  const std::string page = storage / "root/cache/entretenimentos/book/h.html";
  view().loadLocalFile(page + "?index=1", access());
  ASSERT_TRUE(runUntil([&] { return calls.size() >= 4; })) << "the page never said all it had to";
  for (const auto& call : calls) {
    EXPECT_TRUE(call.refusal.empty()) << call.refusal;
    EXPECT_EQ(call.pageAddress, page + "?index=1") << std::get<std::string>(call.arguments.at(1));
  }
  EXPECT_EQ(view().pageAddress(), page + "?index=1");
}

// Once the player has hidden a page (a blank page, then hidden, as the player hides it), that
// page is never seen again: the view that comes back shows the next page, or its background until
// that page has drawn, whether the next page was loaded ahead while hidden or loads as it shows.
TEST_F(GtkWebViewTest, AHiddenPageIsNotSeenWhenTheViewComesBack) {
  PageServer pages(Pages{{"/old", "<html><body style='margin:0;background:#00ff00'>old</body></html>"}},
                   Pages{{"/slow", "<html><body style='margin:0;background:#ff0000'>new</body></html>"}});
  for (const bool ahead : {false, true}) {
    view().loadUrl(pages.url("/old"));
    ASSERT_TRUE(runUntil([] { return isGreen(screenPixel(320, 180)); })) << "the old page never showed";
    view().loadHtml("");
    view().setVisible(false);
    ASSERT_TRUE(runUntil([] { return isBlack(screenPixel(320, 180)); })) << "the view was not hidden";
    if (ahead) {
      view().loadUrl(pages.url("/slow"));
      runUntil([] { return false; }, 3);
    }
    int oldSeen = 0;
    if (!ahead) view().loadUrl(pages.url("/slow"));
    view().setVisible(true);
    const bool shown = runUntil(
        [&] {
          const Rgb c = screenPixel(320, 180);
          oldSeen += isGreen(c);
          return isRed(c);
        },
        20);
    EXPECT_TRUE(shown) << (ahead ? "loaded ahead" : "loaded at show") << ": the new page never showed";
    EXPECT_EQ(oldSeen, 0) << (ahead ? "loaded ahead" : "loaded at show") << ": the hidden page came back";
  }
}

// No page takes the view to a file of the machine, by a link of its own or by its server's
// redirect; the page stays as it was.
TEST_F(GtkWebViewTest, NoPageGoesToALocalFile) {
  storage.write("root/secret.html", "<html><body style='margin:0;background:#00ff00'>secret</body></html>");
  const std::string secret = "file://" + (storage / "root/secret.html");
  PageServer pages(Pages{{"/link",
                          "<html><body style='margin:0;background:#ff0000'><script>"
                          "setTimeout(function () { location.href = '" +
                              secret +
                              "'; }, 200);"
                              "</script></body></html>"}});
  view().loadUrl(pages.url("/link"));
  ASSERT_TRUE(runUntil([] { return isRed(screenPixel(320, 180)); })) << "the page never showed";
  runUntil([] { return false; }, 1.5);
  EXPECT_TRUE(isRed(screenPixel(320, 180))) << "the page's link went to the file";
  EXPECT_EQ(view().pageAddress(), pages.url("/link"));
  view().loadUrl(pages.url("/to-file?to=" + secret));
  runUntil([] { return false; }, 2);
  EXPECT_FALSE(isGreen(screenPixel(320, 180))) << "the server's redirect went to the file";
}

}  // namespace
}  // namespace krw
