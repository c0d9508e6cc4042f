/*
 * Checks the queue that hands admin commands to polling screens, and the framing of multipart
 * uploads. The queue tests mount a CommandQueue on a ContentServer and drive both with in-process
 * requests: an admin request or a direct queue() call adds a command, and the screen's
 * getonlinecommand2 poll takes one off. A screen must have made some request before a command for
 * it is accepted. The last test needs no server: it builds a multipart request and parses it back.
 */
#include <gtest/gtest.h>

#include "content-server/Commands.h"
#include "content-server/Multipart.h"
#include "platform/codec/Random.h"
#include "upkeep/MultipartRequest.h"

namespace krw {
namespace {

using server::CommandQueue;
using server::ContentServer;

HttpResponse get(ContentServer& server, const std::string& path) {
  HttpRequest r;
  r.url = "http://h" + path;
  return server.handle(r);
}

TEST(ContentCommands, QueuedCommandsGoOnePerPollToTheirScreenOnly) {
  ContentServer server;
  CommandQueue commands;
  commands.mount(server);
  std::vector<std::string> taken;
  // Polls that find nothing waiting must not fire this callback, since the list is compared whole
  // at the end and has room for the two real commands alone.
  commands.onTaken(
      [&](const std::string& device, const std::string& command) { taken.push_back(device + " " + command); });
  const auto body = [&](const std::string& device) {
    return get(server, "/player1_0/getonlinecommand2/" + device).body;
  };
  // Besides showing the empty answer, this poll makes dev1 known; without it the admin request
  // below would get 404.
  EXPECT_EQ(body("dev1"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><command/></root>");
  EXPECT_EQ(get(server, "/player1_0/xml/dev2").status, 404);  // any request makes a screen known

  EXPECT_EQ(get(server, "/admin/command?device=dev1&command=screenshot").status, 200);
  EXPECT_EQ(commands.queue("dev1", "restartapp"), CommandQueue::Queued::Yes);
  EXPECT_EQ(commands.pending("dev1"), (std::vector<std::string>{"screenshot", "restartapp"}));

  // dev2 polls while dev1 has two commands waiting, and must neither receive one nor use one up.
  EXPECT_EQ(body("dev2"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><command/></root>");
  EXPECT_EQ(body("dev1"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><command>screenshot</command></root>");
  EXPECT_EQ(body("dev1"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><command>restartapp</command></root>");
  EXPECT_TRUE(commands.pending("dev1").empty());
  EXPECT_EQ(taken, (std::vector<std::string>{"dev1 screenshot", "dev1 restartapp"}));
}

// A mistyped device code is told at once instead of holding its command for ever.
TEST(ContentCommands, ACommandForAScreenTheServerNeverSawIsNotFound) {
  ContentServer server;
  CommandQueue commands;
  commands.mount(server);
  EXPECT_EQ(get(server, "/admin/command?device=dev9&command=screenshot").status, 404);
  EXPECT_EQ(commands.queue("dev9", "screenshot"), CommandQueue::Queued::UnknownDevice);
  EXPECT_TRUE(commands.pending("dev9").empty());
  get(server, "/player1_0/generatecode/dev9");
  // The request that got 404 above now succeeds, because dev9 has called the server in between.
  EXPECT_EQ(get(server, "/admin/command?device=dev9&command=screenshot").status, 200);
}

TEST(ContentCommands, OnlyThePlayersCommandsForANamedScreenAreQueued) {
  ContentServer server;
  CommandQueue commands;
  commands.mount(server);
  get(server, "/player1_0/getonlinecommand2/dev1");
  // In turn: wrong letter case, a name that decodes to markup, an empty device, no device, no
  // command. dev1 has polled already, so a refusal here is about the query and gives 400, not the
  // 404 of an unknown screen.
  for (const char* query : {"device=dev1&command=RESTARTAPP", "device=dev1&command=%3Cx%3E",
                            "device=&command=screenshot", "command=screenshot", "device=dev1"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(get(server, std::string("/admin/command?") + query).status, 400);
  }
  EXPECT_TRUE(commands.pending("dev1").empty());
}

TEST(ContentCommands, APreparedMultipartBodyReadsBackExactly) {
  // A JPEG whose bytes hold what a fixed boundary would have been.
  const std::string jpeg = std::string("\xFF\xD8\r\n--boundary\r\n\0x", 18) + "\xFF\xD9";
  // The literal above needs its explicit length of 18, because it holds a NUL byte at which a
  // plain C string would end.
  MultipartFile file{jpeg, "screenshot", "screenshot.jpg", "image/jpeg", {}};
  Random random(7);
  const std::string boundary = multipartBoundary(random, file);
  // A boundary found inside the file would end its part too early when parsed.
  EXPECT_EQ(jpeg.find(boundary), std::string::npos);
  const HttpRequest request = createMultiPartRequest("http://h/x", file, boundary);
  const auto form = server::parseMultipart(request.body, request.contentType);
  ASSERT_TRUE(form);
  ASSERT_TRUE(form->file);
  EXPECT_EQ(form->file->bytes, jpeg);
  EXPECT_EQ(form->file->field, "screenshot");
  EXPECT_EQ(form->file->fileName, "screenshot.jpg");
  EXPECT_EQ(form->file->contentType, "image/jpeg");
  // This field was not asked for in the test: createMultiPartRequest adds it beside the file.
  EXPECT_EQ(form->fields, (FormFields{{"Upload", "Submit Query"}}));
  // Both halves are needed to parse: a content type that names its boundary, and a body framed
  // with it.
  EXPECT_FALSE(server::parseMultipart(request.body, "multipart/form-data"));
  EXPECT_FALSE(server::parseMultipart("no frame", request.contentType));
}

}  // namespace
}  // namespace krw
