/*
 * Checks how the content server maps request paths to endpoints and what it records about them. A
 * request given to handle() is split into endpoint, version tag and device code, and answered from
 * a fixed reply, a route's handler or a file below the server's folder. The tests compare the
 * answer and then read the record back through received() or receivedAt().
 */
#include <gtest/gtest.h>

#include "SimNetRig.h"

namespace krw {
namespace {

using server::ContentServer;
using server::ReceivedRequest;

// Empty strings in the middle fields stand for a path that belongs to no endpoint; such a request
// is still recorded.
struct RouteCase {
  const char* path;
  const char* endpoint;
  const char* versionTag;
  const char* deviceCode;
  int status;
};

TEST(ContentServerRouting, PathsReachTheirEndpoint) {
  TempDir dir;
  dir.write("content/media/p.jpg", "jpeg");
  // Lies one level above the folder the server is given, so a 200 for it would mean that ".." had
  // led out.
  dir.write("outside.txt", "secret");
  ContentServer server(dir.fsPath() / "content");
  server.reply("xml", ContentServer::text(200, "<xml/>"));
  server.reply("ping", ContentServer::text(200, "ok!"));
  // The query is no part of the device code. An endpoint path needs its last slash:
  // "/player1_0/xml/" matches with an empty code, "/player1_0/xml" does not match. generatecode is
  // recognised and recorded even though nothing answers it.
  const RouteCase cases[] = {
      {"/player1_0/xml/abc123", "xml", "1_0", "abc123", 200},
      {"/player1_0/xml/", "xml", "1_0", "", 200},
      {"/player2_3/xml/abc123?x=1", "xml", "2_3", "abc123", 200},
      {"/ping.html", "ping", "", "", 200},
      {"/player1_0/generatecode/abc", "generatecode", "1_0", "abc", 404},  // no route set
      {"/player1_0/xml", "", "", "", 404},
      {"/player/xml/abc", "", "", "", 404},
      {"/files/media/p.jpg", "", "", "", 200},
      {"/files/media/none.jpg", "", "", "", 404},
      {"/files/../outside.txt", "", "", "", 404},
      {"/files/media/../../outside.txt", "", "", "", 404},
      {"/elsewhere", "", "", "", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Records pile up from request to request, so without this the count of one below would fail
    // from the second case on.
    server.clearReceived();
    HttpRequest req;
    req.url = std::string("http://h:1") + c.path;
    EXPECT_EQ(server.handle(req).status, c.status);
    const auto all = server.received();
    ASSERT_EQ(all.size(), 1u);
    const ReceivedRequest& got = all[0];
    EXPECT_EQ(got.endpoint, c.endpoint);
    EXPECT_EQ(got.versionTag, c.versionTag);
    EXPECT_EQ(got.deviceCode, c.deviceCode);
  }
}

TEST(ContentServerRouting, FilesComeWithTheirRealSizeAndType) {
  TempDir dir;
  dir.write("v.mp4", std::string(1234, 'v'));
  ContentServer server(dir.fsPath());
  HttpRequest req;
  req.url = "http://h/files/v.mp4";
  const HttpResponse r = server.handle(req);
  EXPECT_EQ(r.body.size(), 1234u);
  EXPECT_EQ(r.headers.at("content-type"), "video/mp4");
}

TEST(ContentServerRouting, HandlersSeeFormFieldsAndUploads) {
  TempDir dir;
  const std::string shot = dir.write("shot.jpg", "JPEGDATA");
  ContentServer server;
  std::string code;
  // The handler runs inside handle(), so code is set by the time the answer is back. The upload is
  // optional in a request and is tested before use.
  server.route("putscreenshot", [&](const ReceivedRequest& r) {
    code = r.deviceCode;
    return ContentServer::text(200, r.file ? r.file->fileName + ":" + r.file->bytes : "none");
  });
  HttpRequest up;
  up.method = HttpRequest::Method::Post;
  up.url = "http://h/player1_0/putscreenshot/dev1";
  up.bodyKind = HttpRequest::BodyKind::MultipartFile;
  up.form = {{"kind", "screen"}};
  up.filePath = shot;
  up.contentType = "image/jpeg";
  EXPECT_EQ(server.handle(up).body, "shot.jpg:JPEGDATA");
  EXPECT_EQ(code, "dev1");
  const auto seen = server.receivedAt("putscreenshot");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].field("kind"), "screen");
  // The request named no field for its file, so this is the default; the file name seen above is
  // the last part of the path.
  EXPECT_EQ(seen[0].file->field, "Filedata");
  EXPECT_EQ(seen[0].file->contentType, "image/jpeg");
}

}  // namespace
}  // namespace krw
