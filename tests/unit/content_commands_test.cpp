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
  EXPECT_EQ(get(server, "/admin/command?device=dev1&command=screenshot").status, 200);
  EXPECT_TRUE(commands.queue("dev1", "restartapp"));
  EXPECT_EQ(commands.pending("dev1"), (std::vector<std::string>{"screenshot", "restartapp"}));

  const auto body = [&](const std::string& device) { return get(server, "/player1_0/getonlinecommand2/" + device).body; };
  EXPECT_EQ(body("dev2"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><command/></root>");
  EXPECT_EQ(body("dev1"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><command>screenshot</command></root>");
  EXPECT_EQ(body("dev1"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><command>restartapp</command></root>");
  EXPECT_TRUE(commands.pending("dev1").empty());
}

TEST(ContentCommands, OnlyThePlayersCommandsForANamedScreenAreQueued) {
  ContentServer server;
  CommandQueue commands;
  commands.mount(server);
  for (const char* query : {"device=dev1&command=RESTARTAPP", "device=dev1&command=%3Cx%3E", "device=&command=screenshot",
                            "command=screenshot", "device=dev1"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(get(server, std::string("/admin/command?") + query).status, 400);
  }
  EXPECT_TRUE(commands.pending("dev1").empty());
}

TEST(ContentCommands, APreparedMultipartBodyReadsBackExactly) {
  // A JPEG whose bytes hold what a fixed boundary would have been.
  const std::string jpeg = std::string("\xFF\xD8\r\n--boundary\r\n\0x", 18) + "\xFF\xD9";
  MultipartFile file{jpeg, "screenshot", "screenshot.jpg", "image/jpeg", {}};
  Random random(7);
  const std::string boundary = multipartBoundary(random, file);
  EXPECT_EQ(jpeg.find(boundary), std::string::npos);
  const HttpRequest request = createMultiPartRequest("http://h/x", file, boundary);
  const auto form = server::parseMultipart(request.body, request.contentType);
  ASSERT_TRUE(form);
  ASSERT_TRUE(form->file);
  EXPECT_EQ(form->file->bytes, jpeg);
  EXPECT_EQ(form->file->field, "screenshot");
  EXPECT_EQ(form->file->fileName, "screenshot.jpg");
  EXPECT_EQ(form->file->contentType, "image/jpeg");
  EXPECT_EQ(form->fields, (FormFields{{"Upload", "Submit Query"}}));
  EXPECT_FALSE(server::parseMultipart(request.body, "multipart/form-data"));
  EXPECT_FALSE(server::parseMultipart("no frame", request.contentType));
}

}  // namespace
}  // namespace krw
