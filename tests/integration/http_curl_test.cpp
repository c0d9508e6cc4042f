/*
 * Checks the libcurl HTTP client against a running content server process, and checks that the
 * simulated transport used elsewhere gives the same replies. Most tests send one request, let a
 * rig drive the event loop and the client's pump on the real clock until the callback has run,
 * then look at the reply. For the comparisons the same request also goes through the in-process
 * server, which reads the same content folder, and the two replies are compared field by field.
 * Sockets that refuse or stay silent provide the failures the content server does not produce. The
 * server process and its files are shared by the whole suite, while both rigs are built anew for
 * each test.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "ContentServerProcess.h"
#include "SimNetRig.h"
#include "platform/codec/Hex.h"
#include "platform/codec/Md5.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/loop/SystemClock.h"
#include "upkeep/MultipartRequest.h"

namespace krw {
namespace {

using Error = HttpResponse::Error;
using Fault = SimHttpTransport::Fault;

// A loopback socket: listening (accepts connections, never answers) or closed (refuses).
struct LoopbackSocket {
  int fd = -1;
  int port = 0;
  // The address is bound with port 0, so the kernel picks a free port and getsockname() reads back
  // which one. Tests running side by side therefore do not collide on a fixed number.
  explicit LoopbackSocket(bool listening) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    // Listening is enough for a client to connect: the kernel completes handshakes from the
    // backlog without accept(). The client then waits for a reply that never comes, which is how a
    // timeout is provoked. A port that was bound and closed again has no listener, so connecting
    // to it is refused.
    if (listening) {
      ::listen(fd, 8);
    } else {
      ::close(fd);
      // Marks the descriptor as closed, so that the destructor does not close the same number
      // again after something else has been given it.
      fd = -1;
    }
  }
  ~LoopbackSocket() {
    if (fd >= 0) ::close(fd);
  }
};

// The real client on the real clock, driven as a headless run loop would drive it.
struct CurlRig {
  // The order of these members matters: the loop uses the clock and the client uses the loop, and
  // destruction runs in reverse, client first.
  SystemClock clock;
  EventLoop loop{clock};
  CurlHttpClient http{loop};
  CurlRig() {
    loop.setThreadWakeHook([this] { http.wakePump(); });
  }
  // The hook captures this rig and calls into the client, which is destroyed before the loop.
  // Clearing it here keeps the loop from calling a client that is gone.
  ~CurlRig() { loop.setThreadWakeHook(nullptr); }

  // Alternates due loop work with pumping the client until the condition holds or the wall time is
  // up. The condition is asked once more at the end, so one met in the last pass still counts.
  // Passing a condition that is always false simply runs the rig for the given time.
  bool runUntil(const std::function<bool()>& done, double wallSeconds = 10) {
    const int64_t end = clock.monoUs() + static_cast<int64_t>(wallSeconds * 1e6);
    while (!done() && clock.monoUs() < end) {
      loop.runDue();
      // Without this second look, a condition met by the loop work just done would still cost a
      // wait of up to 50 ms in the pump.
      if (done()) break;
      int64_t waitMs = 50;
      // Sleeps no longer than the next timer allows. A deadline 12,400 us away gives 12 ms, one
      // already past gives 0, and one a second away is cut to 50 ms, so the end time is still
      // checked regularly.
      if (auto next = loop.nextDeadlineUs()) waitMs = std::clamp<int64_t>((*next - clock.monoUs()) / 1000, 0, 50);
      http.pump(static_cast<int>(waitMs));
    }
    return done();
  }

  // Sends one request and drives the rig until its callback has filled the result. The optional
  // stays empty if no reply comes within the default ten seconds of runUntil(), so callers must
  // check it before use.
  std::optional<HttpResponse> fetch(HttpRequest request, HttpProgress progress = {}) {
    std::optional<HttpResponse> result;
    http.send(
        std::move(request), [&result](HttpResponse r) { result = std::move(r); }, std::move(progress));
    EXPECT_FALSE(result) << "completion from inside send()";
    runUntil([&] { return result.has_value(); });
    return result;
  }
};

std::string pathOf(const std::string& url) {
  const UrlParts parts = splitUrl(url);
  return parts.path + (parts.query.empty() ? "" : "?" + parts.query);
}

class HttpCurl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    content_ = new TempDir;
    content_->write("a.txt", "hello, player\n");
    content_->write("big.bin", std::string(2 * 1024 * 1024, 'B'));
    content_->write("hundred.bin", std::string(100, 'h'));
    // The size, 3,145,745 bytes, is not a round number of blocks. The i / 4093 term shifts the
    // pattern by one every 4093 bytes, so it does not simply repeat every 256 bytes, and a block
    // written to the wrong place or into another file shows up in the comparison.
    std::string odd((3 << 20) + 17, '\0');
    for (size_t i = 0; i < odd.size(); ++i) odd[i] = static_cast<char>(i * 13 + i / 4093);
    content_->write("odd.bin", odd);
    std::string upload(300, '\0');
    // Since 7 is odd, the first 256 bytes take every byte value once, including zero, CR and LF.
    // An upload path that treats the file as text would damage it.
    for (size_t i = 0; i < upload.size(); ++i) upload[i] = static_cast<char>(i * 7);
    content_->write("shot.jpg", upload);
    server_ = new ContentServerProcess(content_->path());
  }
  static void TearDownTestSuite() {
    // The server goes first, while the folder it was given still exists.
    delete server_;
    delete content_;
  }
  void SetUp() override {
    // A fatal failure in SetUp() keeps the test body from running, so no test goes on with a port
    // that is not there.
    ASSERT_GT(server_->port(), 0) << "content server did not start (KRW_SERVER_BIN)";
    sim.server.setContentDir(content_->fsPath());
  }

  static std::string url(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
  }
  static std::string file(const std::string& name) { return (content_->fsPath() / name).string(); }

  // The same request through libcurl to the executable and through the sim transport to the library.
  std::pair<HttpResponse, HttpResponse> both(HttpRequest request) {
    // Copied before the address is rewritten: the request carries only a path, and each copy gets
    // the host of its own transport.
    HttpRequest simRequest = request;
    request.url = url(request.url);
    simRequest.url = std::string(SimNetRig::kBase) + simRequest.url;
    auto real = curl.fetch(request);
    auto simulated = sim.fetch(simRequest);
    EXPECT_TRUE(real && simulated);
    return {real.value_or(HttpResponse{}), simulated.value_or(HttpResponse{})};
  }

  // Compares what a caller can act on. The error text is only printed, not compared, and final
  // addresses are compared without their hosts, which differ by design.
  static void expectSame(const HttpResponse& real, const HttpResponse& simulated) {
    EXPECT_EQ(real.error, simulated.error) << real.errorText;
    EXPECT_EQ(real.status, simulated.status);
    EXPECT_EQ(real.body, simulated.body);
    EXPECT_EQ(real.announcedSize, simulated.announcedSize);
    EXPECT_EQ(real.bytesReceived, simulated.bytesReceived);
    EXPECT_EQ(real.truncated(), simulated.truncated());
    EXPECT_EQ(pathOf(real.finalUrl), pathOf(simulated.finalUrl));
    if (real.ok()) {
      EXPECT_EQ(real.headers.at("content-type"), simulated.headers.at("content-type"));
    }
  }

  static TempDir* content_;
  static ContentServerProcess* server_;
  CurlRig curl;
  SimNetRig sim;
};

TempDir* HttpCurl::content_ = nullptr;
ContentServerProcess* HttpCurl::server_ = nullptr;

// Parses without exceptions. A reply that is not JSON is reported once with its status and text,
// and an empty object is returned, so that comparing one of its fields fails as an ordinary
// expectation.
nlohmann::json echoOf(const HttpResponse& r) {
  auto echo = nlohmann::json::parse(r.body, nullptr, false);
  if (echo.is_discarded()) ADD_FAILURE() << "no echo: status " << r.status << " " << r.errorText << " " << r.body;
  return echo.is_discarded() ? nlohmann::json::object() : echo;
}

// Requests by path: both() puts each transport's host in front.
HttpRequest get(const std::string& path) {
  HttpRequest r;
  r.url = path;
  return r;
}

HttpRequest post(const std::string& path, HttpRequest::BodyKind kind) {
  HttpRequest r;
  r.method = HttpRequest::Method::Post;
  r.url = path;
  r.bodyKind = kind;
  return r;
}

// Each case builds its request through a function, called only once the case name is in the trace,
// so that expectations inside the builder are reported under it. The check looks at the real reply
// alone; expectSame() then holds the simulated one to the same values.
TEST_F(HttpCurl, RequestsGiveTheSameResultsOverLoopbackAndInProcess) {
  struct Case {
    const char* name;
    std::function<HttpRequest()> make;
    std::function<void(const HttpResponse&)> check;
  };
  const Case cases[] = {
      {"GET of a file", [] { return get("/files/a.txt"); },
       [](const HttpResponse& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_EQ(r.body, "hello, player\n");
         EXPECT_EQ(r.announcedSize, 14);
         EXPECT_EQ(r.headers.at("content-type"), "text/plain");
       }},
      {"missing file", [] { return get("/files/none.txt"); }, [](const HttpResponse& r) { EXPECT_EQ(r.status, 404); }},
      {"endpoint without a route", [] { return get("/player1_0/nosuchendpoint/abc123"); },
       [](const HttpResponse& r) { EXPECT_EQ(r.status, 404); }},
      {"form POST",
       [] {
         HttpRequest r = post("/test/echo", HttpRequest::BodyKind::Form);
         // The value holds a space, the form's own separators and a non-ASCII letter, so it comes
         // back whole only if it was escaped and decoded correctly. The empty field must arrive as
         // empty rather than be dropped.
         r.form = {{"status", "reproduzindo"}, {"odd", "a b&c=d+é"}, {"empty", ""}};
         return r;
       },
       [](const HttpResponse& r) {
         auto echo = echoOf(r);
         EXPECT_EQ(echo["method"], "POST");
         EXPECT_EQ(echo["contentType"], "application/x-www-form-urlencoded");
         EXPECT_EQ(echo["fields"]["odd"], "a b&c=d+é");
         EXPECT_EQ(echo["fields"]["empty"], "");
       }},
      {"multipart upload of a file with text fields",
       [] {
         HttpRequest r = post("/test/echo", HttpRequest::BodyKind::MultipartFile);
         r.form = {{"deviceid", "abc"}};
         r.filePath = file("shot.jpg");
         r.fileName = "screenshot.jpg";
         r.contentType = "image/jpeg";
         return r;
       },
       [](const HttpResponse& r) {
         auto echo = echoOf(r);
         EXPECT_EQ(echo["contentType"], "multipart/form-data");
         EXPECT_EQ(echo["fields"]["deviceid"], "abc");
         // The request names no form field for the file, so this is the default name it is sent
         // under.
         EXPECT_EQ(echo["file"]["field"], "Filedata");
         EXPECT_EQ(echo["file"]["name"], "screenshot.jpg");
         EXPECT_EQ(echo["file"]["type"], "image/jpeg");
         EXPECT_EQ(echo["file"]["hex"].get<std::string>(), hexOf(TempDir::read(file("shot.jpg"))));
       }},
      {"the screenshot form as the player builds it, ending right after its close delimiter",
       [] {
         MultipartFile shot{TempDir::read(file("shot.jpg")), "screenshot", "screenshot.jpg", "image/jpeg", {}};
         HttpRequest r = createMultiPartRequest("/test/echo", shot, "krwBoundary0123");
         // The close delimiter is a line break, two dashes, the boundary and two more dashes.
         // Comparing the tail of the body shows that nothing follows it, not even a final line
         // break.
         const std::string end = "\r\n--krwBoundary0123--";
         EXPECT_EQ(r.body.substr(r.body.size() - end.size()), end);
         return r;
       },
       [](const HttpResponse& r) {
         auto echo = echoOf(r);
         // The case sets no such field; createMultiPartRequest() adds it.
         EXPECT_EQ(echo["fields"]["Upload"], "Submit Query");
         EXPECT_EQ(echo["file"]["field"], "screenshot");
         EXPECT_EQ(echo["file"]["name"], "screenshot.jpg");
         EXPECT_EQ(echo["file"]["type"], "image/jpeg");
         EXPECT_EQ(echo["file"]["hex"].get<std::string>(), hexOf(TempDir::read(file("shot.jpg"))));
       }},
      {"prepared body",
       [] {
         HttpRequest r = post("/test/echo", HttpRequest::BodyKind::Prepared);
         r.body = "<log>1</log>";
         r.contentType = "text/xml";
         return r;
       },
       [](const HttpResponse& r) {
         auto echo = echoOf(r);
         EXPECT_EQ(echo["body"], "<log>1</log>");
         EXPECT_EQ(echo["contentType"], "text/xml");
       }},
      {"no-cache",
       [] {
         HttpRequest r = get("/test/echo");
         r.noCache = true;
         return r;
       },
       [](const HttpResponse& r) {
         auto echo = echoOf(r);
         EXPECT_EQ(echo["cacheControl"], "no-cache");
         EXPECT_EQ(echo["pragma"], "no-cache");
       }},
      {"redirect followed", [] { return get("/test/redirect?to=/files/a.txt"); },
       [](const HttpResponse& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_EQ(pathOf(r.finalUrl), "/files/a.txt");
       }},
      {"redirect of a POST continues as GET",
       [] {
         HttpRequest r = post("/test/redirect?to=/test/echo", HttpRequest::BodyKind::Form);
         r.form = {{"a", "1"}};
         return r;
       },
       [](const HttpResponse& r) { EXPECT_EQ(echoOf(r)["method"], "GET"); }},
      {"redirect not followed",
       [] {
         HttpRequest r = get("/test/redirect?to=/files/a.txt");
         r.followRedirects = false;
         return r;
       },
       [](const HttpResponse& r) {
         EXPECT_EQ(r.status, 302);
         EXPECT_EQ(r.headers.at("location"), "/files/a.txt");
       }},
      {"connection ends before the announced size", [] { return get("/test/truncated?announce=100&send=40"); },
       [](const HttpResponse& r) {
         // A short body is not an error by itself: ok() stays true although 40 of the 100
         // announced bytes came. Callers that need the whole body have to ask truncated() as well.
         EXPECT_TRUE(r.ok());
         EXPECT_TRUE(r.truncated());
         EXPECT_EQ(r.bytesReceived, 40);
       }},
      {"upload of a missing file",
       [] {
         HttpRequest r = post("/test/echo", HttpRequest::BodyKind::MultipartFile);
         r.filePath = file("no-such.jpg");
         // The file is missing, yet the failure still arrives through the callback like any other
         // reply, not from inside send().
         return r;
       },
       [](const HttpResponse& r) { EXPECT_EQ(r.error, Error::Transport); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [real, simulated] = both(c.make());
    c.check(real);
    expectSame(real, simulated);
  }
}

TEST_F(HttpCurl, InjectedFaultsMatchTheRealOnes) {
  LoopbackSocket closed(false), silent(true);
  struct Case {
    const char* name;
    std::string realUrl;
    Fault fault;
    Error error;
  };
  // In the last case the real server announces 100 bytes and sends 40, while the simulation cuts
  // the 100-byte hundred.bin after 40. Both replies must then show the same announced size and the
  // same count received, with no error.
  const Case cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(closed.port) + "/files/hundred.bin", Fault::refused(),
       Error::Refused},
      {"timeout", "http://127.0.0.1:" + std::to_string(silent.port) + "/files/hundred.bin", Fault::timeout(),
       Error::Timeout},
      {"truncated", url("/test/truncated?announce=100&send=40"), Fault::truncated(40), Error::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest real;
    real.url = c.realUrl;
    // Short enough to keep the silent case quick, and far below the ten seconds fetch() waits, so
    // the client's own timeout is what ends the request.
    real.timeoutSeconds = 0.5;
    HttpRequest simulated = SimNetRig::get("/files/hundred.bin");
    simulated.timeoutSeconds = 0.5;
    // Faults stay in the transport between cases, so the previous one is removed before the next
    // is added.
    sim.http.clearFaults();
    sim.http.addFault("", c.fault);
    auto r = curl.fetch(real);
    auto s = sim.fetch(simulated);
    ASSERT_TRUE(r && s);
    EXPECT_EQ(r->error, c.error) << r->errorText;
    EXPECT_EQ(r->error, s->error);
    EXPECT_EQ(r->status, s->status);
    EXPECT_EQ(r->announcedSize, s->announcedSize);
    EXPECT_EQ(r->bytesReceived, s->bytesReceived);
    EXPECT_EQ(r->truncated(), s->truncated());
  }
}

TEST_F(HttpCurl, LargeDownloadReportsProgressAndCanGoToAFile) {
  TempDir out;
  HttpRequest r;
  r.url = url("/files/big.bin");
  r.saveToPath = (out.fsPath() / "big.tmp").string();
  std::vector<int64_t> seen;
  auto got = curl.fetch(r, [&](int64_t received, std::optional<int64_t> total) {
    EXPECT_EQ(total, 2 * 1024 * 1024);
    seen.push_back(received);
  });
  ASSERT_TRUE(got && got->ok());
  // With a save path the bytes go to the file and the body stays empty, but the received count
  // still covers them.
  EXPECT_TRUE(got->body.empty());
  EXPECT_EQ(got->bytesReceived, 2 * 1024 * 1024);
  EXPECT_EQ(TempDir::read(r.saveToPath), TempDir::read(file("big.bin")));
  ASSERT_FALSE(seen.empty());
  // Equal neighbours are allowed: a progress call may repeat a count but must not go back.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 2 * 1024 * 1024);
}

// A body longer than the request's cap fails the transfer on both transports, into memory or
// into a file, and nothing of it is kept; a body within the cap arrives whole.
TEST_F(HttpCurl, ABodyOverItsCapFailsAndNothingIsKept) {
  for (const bool toFile : {false, true}) {
    // The file is 2 MiB, so the 1 MiB cap must fail and the 4 MiB cap must let it through.
    for (const uint64_t cap : {uint64_t{1} << 20, uint64_t{4} << 20}) {
      SCOPED_TRACE(std::string(toFile ? "into a file, cap " : "in memory, cap ") + std::to_string(cap));
      TempDir out;
      HttpRequest request = get("/files/big.bin");
      request.maxBodyBytes = cap;
      if (toFile) request.saveToPath = out / "big.tmp";
      HttpRequest simulated = request;
      if (toFile) simulated.saveToPath = out / "sim.tmp";
      request.url = url(request.url);
      simulated.url = std::string(SimNetRig::kBase) + simulated.url;
      for (const auto& reply : {curl.fetch(request), sim.fetch(simulated)}) {
        ASSERT_TRUE(reply);
        const bool fits = cap >= (uint64_t{2} << 20);
        EXPECT_EQ(reply->error, fits ? Error::None : Error::Transport) << reply->errorText;
        if (fits) continue;
        EXPECT_NE(reply->errorText.find("longer than"), std::string::npos) << reply->errorText;
        EXPECT_TRUE(reply->body.empty());
      }
      // A failed transfer must also leave no partial file behind, on either transport.
      if (toFile && cap < (uint64_t{2} << 20)) {
        EXPECT_FALSE(std::filesystem::exists(request.saveToPath));
        EXPECT_FALSE(std::filesystem::exists(simulated.saveToPath));
      }
    }
  }
}

// Downloads into files at the same time, one of them cancelled at its first bytes: each file that
// completes holds its own bytes and its own digest, the cancelled one is removed.
TEST_F(HttpCurl, ParallelDownloadsIntoFilesEachGetTheirOwnBytesAndDigest) {
  TempDir out;
  // Names occur twice on purpose: two downloads of the same content run at once, and the cancelled
  // one, index 3, has a twin at index 1 that must still complete intact.
  const std::vector<std::string> names = {"big.bin", "odd.bin", "a.txt", "odd.bin", "big.bin"};
  std::vector<std::optional<HttpResponse>> got(names.size());
  HttpClient::RequestId cancelled = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    HttpRequest r;
    r.url = url("/files/" + names[i]);
    r.saveToPath = (out.fsPath() / std::to_string(i)).string();
    r.digestBody = true;
    HttpProgress cancelAtFirstBytes;
    // The id is captured by reference because it is known only after send() returns; it is read
    // when the first bytes are reported. The transfer is thus cancelled from inside its own
    // progress callback.
    if (i == 3) cancelAtFirstBytes = [&](int64_t, std::optional<int64_t>) { curl.http.cancel(cancelled); };
    const auto id = curl.http.send(
        r, [&got, i](HttpResponse res) { got[i] = std::move(res); }, cancelAtFirstBytes);
    if (i == 3) cancelled = id;
  }
  // Waits for the transfers to drain instead of counting replies, since the cancelled download
  // never calls back.
  EXPECT_TRUE(curl.runUntil([&] { return curl.http.activeTransfers() == 0; }));
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string path = (out.fsPath() / std::to_string(i)).string();
    if (i == 3) {
      EXPECT_FALSE(got[i]) << "a cancelled download never completes";
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    ASSERT_TRUE(got[i] && got[i]->ok()) << (got[i] ? got[i]->errorText : "no reply");
    const std::string expected = TempDir::read(file(names[i]));
    EXPECT_EQ(got[i]->bodyMd5, md5Hex(expected));
    EXPECT_EQ(TempDir::read(path), expected);
  }
}

TEST_F(HttpCurl, ParallelRequestsAllComplete) {
  int done = 0;
  for (int i = 0; i < 6; ++i) {
    HttpRequest r;
    r.url = url(i % 2 ? "/files/a.txt" : "/files/hundred.bin");
    // Only replies with status 200 count, so a single failed request keeps the total below six and
    // the wait below runs out.
    curl.http.send(r, [&](HttpResponse res) { done += res.status == 200; });
  }
  EXPECT_TRUE(curl.runUntil([&] { return done == 6; }));
  EXPECT_EQ(curl.http.activeTransfers(), 0u);
}

TEST_F(HttpCurl, CancelledRequestNeverCompletes) {
  LoopbackSocket silent(true);
  HttpRequest r;
  r.url = "http://127.0.0.1:" + std::to_string(silent.port) + "/";
  r.timeoutSeconds = 0.3;
  bool called = false;
  auto id = curl.http.send(r, [&](HttpResponse) { called = true; });
  curl.runUntil([] { return false; }, 0.1);
  curl.http.cancel(id);
  // Together with the 0.1 s before the cancel this runs to about 0.6 s, well past the 0.3 s
  // timeout. A timeout left behind by the cancelled request would have called back by then.
  curl.runUntil([] { return false; }, 0.5);
  EXPECT_FALSE(called);
  EXPECT_EQ(curl.http.activeTransfers(), 0u);
  EXPECT_TRUE(curl.http.watchedSockets().empty());
}

// The scheme is checked both on the address given and on the target of a redirect, which the
// client follows by default. Each must end as a transport error with no body.
TEST_F(HttpCurl, OnlyHttpAndHttpsAreFetched) {
  for (const std::string& target :
       {std::string("file:///etc/hostname"), url("/test/redirect?to=file:///etc/hostname")}) {
    SCOPED_TRACE(target);
    HttpRequest r;
    r.url = target;
    auto got = curl.fetch(r);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->error, Error::Transport);
    EXPECT_TRUE(got->body.empty());
  }
}

}  // namespace
}  // namespace krw
