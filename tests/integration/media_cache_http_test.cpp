/*
 * Drives the media cache against real HTTP servers and checks both good and failing downloads. A
 * test builds the rig, publishes a file or picks a URL that fails, hands the resource to
 * photo_video_cache, and then runs the backend's loop until the resource's status record reads
 * cached or no longer caching. The outcome is then read from several sides: the files in the cache
 * folder, the app's own records and traces, and the list of requests each server reports. The
 * resource string ties these steps together, since it is both what gets downloaded and the key of
 * its status record.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ContentServerProcess.h"
#include "LoopbackBackend.h"
#include "MediaWorld.h"
#include "TempDir.h"
#include "platform/codec/Md5.h"
#include "platform/net/LoaderQueue.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::bytesOf;
using test::LoopbackBackend;

// A loopback port that nothing listens on: connections to it are refused.
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  // sin_port stays zero from the initialiser, so bind picks a free port, which getsockname reads
  // back. The socket never listens, and closing it releases the port.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// The player on virtual time talking HTTP through libcurl to two content-server processes on
// loopback that serve one content folder: the primary, at which every host group points, and a
// mirror that the media group "files.atena" lists second.
struct HttpMediaRig {
  // Members are built in this order and destroyed in reverse: the folders must exist before the
  // servers and the backend that take their paths, and the app must go before the backend whose
  // platform it was built on.
  TempDir content;
  TempDir storage;
  ContentServerProcess primary{content.path()};
  ContentServerProcess mirror{content.path()};
  LoopbackBackend backend{storage.path()};
  std::unique_ptr<PlayerApp> app;
  std::vector<std::string> traces;

  HttpMediaRig() {
    PlayerSettings settings;
    settings.server = "127.0.0.1:" + std::to_string(primary.port());
    app = std::make_unique<PlayerApp>(backend.platform(), settings);
    // The callback holds a pointer to this rig, so the rig must stay where it was built. The lines
    // it collects are what tracesWith searches.
    app->shell.traceConsole = [this](const std::string& line) { traces.push_back(line); };
    backend.runFor(0.1);
    app->shell.Global_myTrace_Enabled = true;
    // Order matters here: the wrong-digest test expects the first pass to ask the primary and the
    // next pass to ask the mirror.
    app->shell.hostGroups.Global_URLPaths["files.atena"].urls = {"127.0.0.1:" + std::to_string(primary.port()),
                                                                 "127.0.0.1:" + std::to_string(mirror.port())};
    backend.runUntil([this] { return app->upkeep.Global_isOnline; }, 30);
  }

  // Writes the file into the folder both servers share and returns the resource as JSON naming the
  // host group instead of an address, so the choice of server is left to the app. For
  // "media/w.jpg" the path becomes "/files/media/w.jpg". The name is inserted unescaped, so it
  // must hold no quotes or backslashes.
  std::string serve(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path path = content / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return R"({"host":"files.atena","path":"/files/)" + relative + R"("})";
  }

  // How many requests a server received for paths that contain the text.
  size_t requestsAt(const ContentServerProcess& server, const std::string& part) {
    std::optional<HttpResponse> reply;
    HttpRequest request;
    request.url = server.url("/test/received");
    // Sent through the backend directly, not through the app's download queues; the reply only
    // arrives while runUntil turns the loop.
    backend.http.send(request, [&reply](HttpResponse r) { reply = std::move(r); });
    backend.runUntil([&reply] { return reply.has_value(); }, 10);
    // No reply within 10 s, or a status other than 200, also counts as 0.
    if (!reply || reply->status != 200) return 0;
    size_t n = 0;
    for (const auto& r : nlohmann::json::parse(reply->body))
      n += r["path"].get<std::string>().find(part) != std::string::npos;
    return n;
  }

  size_t tracesWith(const std::string& a, const std::string& b) const {
    return std::count_if(traces.begin(), traces.end(), [&](const std::string& l) {
      return l.find(a) != std::string::npos && l.find(b) != std::string::npos;
    });
  }

  MediaCache& cache() { return app->store.mediaCache; }
  // The key is the resource exactly as it was given to photo_video_cache, whether JSON or a plain
  // URL.
  CacheStatusRecord& record(const std::string& resource) {
    return app->store.cacheFiles.Global_cacheResources_Status[resource];
  }
  std::vector<std::string> cacheFolderFiles(const std::string& folder) const {
    std::vector<std::string> names;
    // With an error code the iterator does not throw: a missing folder gives an empty list, just
    // as an empty folder does.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(storage.path() + "/private/cache/" + folder, ec))
      names.push_back(e.path().filename().string());
    return names;
  }
  // A file that cannot be opened reads as an empty string.
  std::string cacheFile(const std::string& relative) const {
    std::ifstream in(storage.path() + "/private/cache/" + relative, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
};

TEST(MediaCacheOverHttp, TenFilesOfThreeKindsDownloadThroughTheirQueuesWithinTheirLimits) {
  HttpMediaRig rig;
  ASSERT_GT(rig.primary.port(), 0);
  ASSERT_TRUE(rig.app->upkeep.Global_isOnline);
  struct File {
    std::string kind, name;
    size_t size;
    std::string resource = "", bytes = "";
  };
  // Each kind has more files than its limit allows at once, four images against 2 and three videos
  // and three gifs against 1, so every queue has to hold some back.
  std::vector<File> files = {{"imagem", "p1.jpg", 3 << 20}, {"imagem", "p2.jpg", 3 << 20},
                             {"imagem", "p3.jpg", 3 << 20}, {"imagem", "p4.jpg", 3 << 20},
                             {"video", "v1.mp4", 4 << 20},  {"video", "v2.mp4", 4 << 20},
                             {"video", "v3.mp4", 4 << 20},  {"gif", "g1.gif", 2 << 20},
                             {"gif", "g2.gif", 2 << 20},    {"gif", "g3.gif", 2 << 20}};
  for (auto& f : files) {
    f.bytes = bytesOf(f.name, f.size);
    f.resource = rig.serve("media/" + f.name, f.bytes);
    rig.cache().photo_video_cache(f.kind, f.name, f.resource, "", "", "", f.kind, false, f.size, md5Hex(f.bytes));
  }

  // The limits are on transfers: an entry whose body has all arrived, while it is still being
  // written and checked, leaves its connection to the next.
  std::map<std::string, size_t> mostAtOnce;
  // Besides testing for the end, this predicate samples the queues whenever runUntil evaluates it,
  // and keeps the highest number of running transfers seen per queue.
  const auto allCached = [&] {
    for (const auto& [key, queue] : rig.app->shell.Download_Queue) {
      size_t running = 0;
      for (const auto& l : queue->entries()) running += l->status() == Loader::Status::Loading && !l->arrived();
      mostAtOnce[key] = std::max(mostAtOnce[key], running);
    }
    return std::all_of(files.begin(), files.end(), [&](const File& f) { return rig.record(f.resource).cached; });
  };
  ASSERT_TRUE(rig.backend.runUntil(allCached, 120));

  // Comparing inside EXPECT_TRUE makes a mismatch print the file's name, not megabytes of binary
  // data.
  for (const auto& f : files) EXPECT_TRUE(rig.cacheFile(f.kind + "/" + f.name) == f.bytes) << f.name;
  // Equality checks both directions: a third image transfer at once would fail, and so would
  // images that only ever came one by one.
  EXPECT_EQ(mostAtOnce["imagem"], 2u);
  EXPECT_EQ(mostAtOnce["video"], 1u);
  EXPECT_EQ(mostAtOnce["gif"], 1u);
  EXPECT_EQ(rig.requestsAt(rig.primary, "/files/media/"), files.size()) << "one request per file";
  EXPECT_EQ(rig.app->store.getDownloadChildrens(), 0);
}

TEST(MediaCacheOverHttp, AWrongDigestIsTriedThreeTimesThenTheResourceMovesToTheMirror) {
  HttpMediaRig rig;
  const std::string bytes = bytesOf("w", 100000);
  const std::string resource = rig.serve("media/w.jpg", bytes);
  // The size is right and the digest has the proper 32 characters, so only the digest's value can
  // cause the rejection.
  rig.cache().photo_video_cache("imagem", "w.jpg", resource, "", "", "", "imagem", false, bytes.size(),
                                std::string(32, 'e'));
  ASSERT_TRUE(rig.backend.runUntil([&] { return !rig.record(resource).caching; }, 30));
  EXPECT_EQ(rig.requestsAt(rig.primary, "/files/media/w.jpg"), 3u);
  EXPECT_EQ(rig.requestsAt(rig.mirror, "/files/media/w.jpg"), 0u);
  EXPECT_TRUE(rig.app->store.Global_FileIntegrityChecker_Invalidated.count("imagem/w.jpg"));
  // Checked first because cacheFolderFiles would also return an empty list if the folder were
  // missing.
  EXPECT_TRUE(std::filesystem::is_directory(rig.storage.path() + "/private/cache/imagem"));
  EXPECT_TRUE(rig.cacheFolderFiles("imagem").empty()) << "neither the file nor a partial download stays";

  // Both servers hold the same bytes, so the request count at the mirror is what shows which host
  // answered this pass.
  rig.cache().photo_video_cache("imagem", "w.jpg", resource, "", "", "", "imagem", false, bytes.size(), md5Hex(bytes));
  ASSERT_TRUE(rig.backend.runUntil([&] { return rig.record(resource).cached; }, 30));
  EXPECT_EQ(rig.requestsAt(rig.mirror, "/files/media/w.jpg"), 1u) << "the next pass asks the next host";
  EXPECT_EQ(rig.cacheFile("imagem/w.jpg"), bytes);
}

TEST(MediaCacheOverHttp, ATruncatedBodyIsNeverAccepted) {
  HttpMediaRig rig;
  // The server announces 100000 bytes and sends 60000. The call below passes no size or digest, so
  // the 40000 missing bytes must be noticed from the transfer itself.
  const std::string resource = rig.primary.url("/test/truncated?announce=100000&send=60000");
  rig.cache().photo_video_cache("video", "cut.mp4", resource, "", "", "", "video");
  // The 30 s bound leaves no room for the two 30 s pauses that failed transfers get, so the three
  // tries have to follow one another directly.
  ASSERT_TRUE(rig.backend.runUntil([&] { return !rig.record(resource).caching; }, 30));
  EXPECT_EQ(rig.requestsAt(rig.primary, "/test/truncated"), 3u) << "rejected three times, at once";
  EXPECT_FALSE(rig.record(resource).cached);
  EXPECT_FALSE(std::filesystem::exists(rig.storage.path() + "/private/cache/video/cut.mp4"));
}

// A 404 and a refused connection are failed transfers: tried again after 30 s, three times in all.
TEST(MediaCacheOverHttp, A404AndARefusedConnectionAreRetriedAfter30Seconds) {
  HttpMediaRig rig;
  const std::string missing = rig.primary.url("/files/media/missing.jpg");
  const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/files/media/x.gif";
  rig.cache().photo_video_cache("imagem", "missing.jpg", missing, "", "", "", "imagem");
  rig.cache().photo_video_cache("gif", "x.gif", refused, "", "", "", "gif");
  const double start = rig.backend.now();
  ASSERT_TRUE(rig.backend.runUntil([&] { return !rig.record(missing).caching && !rig.record(refused).caching; }, 120));
  // Three attempts have two pauses between them, 2 × 30 = 60 s. Staying below 62 shows that the
  // two resources wait side by side and that no further pause follows the last attempt. The clock
  // is read before requestsAt, which runs the loop again.
  EXPECT_GE(rig.backend.now() - start, 60);
  EXPECT_LT(rig.backend.now() - start, 62);
  EXPECT_EQ(rig.requestsAt(rig.primary, "/files/media/missing.jpg"), 3u);
  // No server sees a refused connection, so these attempts are counted from the trace lines.
  EXPECT_EQ(rig.tracesWith("transfer failed", "gif/x.gif"), 3u);
  EXPECT_EQ(rig.app->shell.resourceUrls.Global_URLs[refused].status.error, 1) << "one give-up after three attempts";
  EXPECT_FALSE(rig.record(missing).cached || rig.record(refused).cached);
}

}  // namespace
}  // namespace krw
