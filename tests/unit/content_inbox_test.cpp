/*
 * Checks how an Inbox files away what screens send to a ContentServer. attachTo() hooks the inbox
 * to the server, so a request given to handle() ends as a file in the device's folder below "keep"
 * and as a line passed to the print callback. The tests read both back, and also try refused
 * input, device codes unfit as folder names, numbering beside older files and the decoding of
 * messages. InboxRig holds the common set-up in a temporary folder of its own. The last test uses
 * the server alone, for folders hidden from its file paths.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "SimNetRig.h"
#include "content-server/Inbox.h"
#include "content-server/PlayLog.h"
#include "platform/codec/Base64.h"
#include "platform/codec/Json.h"
#include "platform/codec/Md5.h"

namespace krw {
namespace {

namespace fs = std::filesystem;
using server::ContentServer;
using server::Inbox;

// Wraps a text the way Inbox::readable() unwraps it: Base64 around a JSON object with the text
// under MSG. The text is pasted in without escaping, so it must hold no quote or backslash.
std::string statusMessage(const std::string& msg) { return base64Encode(R"({"MSG":")" + msg + R"(","TL":"0"})"); }

// A content server with an inbox keeping into "keep", and the lines it printed.
struct InboxRig {
  // The order of the members matters: the folder has to exist before the server and the inbox take
  // paths from it, and the list before the callback that fills it. On the way out the inbox goes
  // first, while the server it was attached to still exists.
  TempDir dir;
  ContentServer server{dir.fsPath() / "content"};
  std::vector<std::string> printed;
  // The callback holds the rig's address, so a rig must stay where it was made; pass it by
  // reference.
  Inbox inbox{dir.fsPath() / "keep", [this](const std::string& line) { printed.push_back(line); }};

  InboxRig() { inbox.attachTo(server); }

  HttpResponse post(const std::string& endpoint, const std::string& device, FormFields form) {
    HttpRequest r;
    r.method = HttpRequest::Method::Post;
    r.url = "http://h/player1_0/" + endpoint + "/" + device;
    r.bodyKind = HttpRequest::BodyKind::Form;
    r.form = std::move(form);
    return server.handle(r);
  }
  HttpResponse upload(const std::string& endpoint, const std::string& device, const std::string& bytes) {
    HttpRequest r;
    r.method = HttpRequest::Method::Post;
    r.url = "http://h/player1_0/" + endpoint + "/" + device;
    r.bodyKind = HttpRequest::BodyKind::MultipartFile;
    // The bytes go through a real file, since the request names a path. It lies beside "keep", so
    // it cannot pass for a kept file, and the next upload of the same rig writes it anew.
    r.filePath = dir.write("upload.bin", bytes);
    return server.handle(r);
  }
  std::string kept(const std::string& relative) const { return TempDir::read(dir.fsPath() / "keep" / relative); }
};

TEST(ContentInbox, EveryKindOfSendingLandsInItsFile) {
  struct Case {
    const char* what;
    std::function<HttpResponse(InboxRig&)> send;
    const char* file;        // below keep/dev1
    const char* fileHolds;   // a part of the file
    const char* printedHas;  // a part of the one printed line, "" for none
    const char* answer;
  };
  // In the log file case the entries have the form time#text; and the second, T4#50% off;, is the
  // one expected in print. Its lone percent sign has to survive both in the file and in the
  // printed line.
  const Case cases[] = {
      {"status message",
       [](InboxRig& r) {
         return r.post("putonlinelog", "dev1",
                       {{"msg", statusMessage("#loadingapp")}, {"timestamp", "T1"}, {"status", "carregando"}});
       },
       "playlog.jsonl", R"("text":"#loadingapp")", "play-log dev1 [T1]: #loadingapp", "ok"},
      {"proof of play",
       [](InboxRig& r) {
         return r.post("putonlinelog", "dev1", {{"msg", "demo: Picture 1"}, {"timestamp", "T2"}});
       },
       "playlog.jsonl", R"("msg":"demo: Picture 1")", "play-log dev1 [T2]: demo: Picture 1", "ok"},
      {"log file", [](InboxRig& r) { return r.upload("putonlinelog", "dev1", "T3#first;\nT4#50% off;\n"); },
       "analytics-0001.log", "T3#first;\nT4#50% off;\n", "play-log dev1 [T4] (from log file): 50% off", "ok"},
      {"screenshot", [](InboxRig& r) { return r.upload("putscreenshot", "dev1", "\xFF\xD8JPEG"); },
       "screenshot-0001.jpg", "\xFF\xD8JPEG", "screenshot dev1: ", "ok"},
      {"error report",
       [](InboxRig& r) {
         return r.post("error", "dev1", {{"msg", "item failed"}, {"uida", "7"}});
       },
       "error-0001.json", R"("uida":"7")", "error report dev1: item failed", "ok"},
      {"exception log", [](InboxRig& r) { return r.upload("error", "dev1", "a crash\n"); }, "errorlog-0001.log",
       "a crash\n", "exception log dev1: ", "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig for each case lets every numbered file start at 0001 and keeps earlier lines out
    // of the printed list.
    InboxRig rig;
    const HttpResponse answer = c.send(rig);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, c.answer);
    EXPECT_NE(rig.kept(std::string("dev1/") + c.file).find(c.fileHolds), std::string::npos);
    // Stops the test here when nothing was printed, as back() on an empty vector is undefined.
    ASSERT_FALSE(rig.printed.empty());
    EXPECT_NE(rig.printed.back().find(c.printedHas), std::string::npos) << rig.printed.back();
  }
}

TEST(ContentInbox, PlayLogStillReachesTheInProcessReaders) {
  InboxRig rig;
  rig.post("putonlinelog", "dev1", {{"msg", "demo: Picture 1"}});
  rig.upload("putonlinelog", "dev1", "T#from file;\n");
  // With an inbox attached the server's own play log must go on filling, from posted messages and
  // uploaded log files alike, in the order they came.
  const auto messages = rig.server.playLog().messages("dev1");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].msg, "from file");
  // The file holds one JSON object per line, so it is cut at the first line break before parsing.
  // The first line is the posted message, hence fromFile is false.
  const auto line = parseJson(rig.kept("dev1/playlog.jsonl").substr(0, rig.kept("dev1/playlog.jsonl").find('\n')));
  ASSERT_TRUE(line);
  EXPECT_EQ((*line)["fromFile"], false);
}

TEST(ContentInbox, RefusedSendingsKeepNothing) {
  InboxRig rig;
  EXPECT_EQ(rig.post("putonlinelog", "dev1", {{"timestamp", "T"}}).status, 400);  // no msg
  // A plain form where a picture is expected, and below it a picture of no bytes, are both
  // answered with "error".
  EXPECT_EQ(rig.post("putscreenshot", "dev1", {{"Upload", "Submit Query"}}).body, "error");
  EXPECT_EQ(rig.upload("putscreenshot", "dev1", "").body, "error");
  // Not even the device's folder may appear: it has to come with the first thing kept, not with
  // the first contact.
  EXPECT_FALSE(fs::exists(rig.dir.fsPath() / "keep" / "dev1"));
  EXPECT_TRUE(rig.printed.empty());
}

TEST(ContentInbox, DeviceCodesNeverLeaveTheKeepFolder) {
  InboxRig rig;
  // Parent paths, a slash, the current folder, an empty code, a line break, and a code of harmless
  // letters that is simply too long.
  const std::string codes[] = {"..", "../../outside", "a/b", ".", "", "dev\n1", std::string(65, 'a')};
  for (const auto& code : codes) {
    SCOPED_TRACE(code);
    HttpRequest r;
    r.method = HttpRequest::Method::Post;
    r.url = "http://h/player1_0/putscreenshot/" + code;  // the path decoder turns %2F into "/" too
    r.bodyKind = HttpRequest::BodyKind::MultipartFile;
    r.filePath = rig.dir.write("shot.jpg", "JPEG");
    rig.server.handle(r);
    // The expected name is worked out from the code as the server read it, because the path in the
    // URL may be read differently from the text put into it.
    const auto received = rig.server.received().back();
    EXPECT_EQ(rig.inbox.deviceFolder(received.deviceCode),
              rig.dir.fsPath() / "keep" / ("device-" + md5Hex(received.deviceCode)));
  }
  // Walks the whole temporary folder and not just "keep", so that a file written beside "keep" is
  // found too.
  for (const auto& entry : fs::recursive_directory_iterator(rig.dir.fsPath())) {
    const auto relative = fs::relative(entry.path(), rig.dir.fsPath()).string();
    if (entry.is_regular_file()) {
      EXPECT_TRUE(relative == "shot.jpg" || relative.rfind("keep/device-", 0) == 0) << relative;
    }
  }
  // Letters of either case, digits, hyphen and underscore are fit for a folder name, so such a
  // code is used unhashed.
  EXPECT_EQ(rig.inbox.deviceFolder("Abc-123_x"), rig.dir.fsPath() / "keep" / "Abc-123_x");
}

TEST(ContentInbox, NumberingGoesOnAfterFilesAlreadyKept) {
  TempDir dir;
  // The gap at 0002 matters. The two uploads below must take 0002 and then 0004: counting the
  // files would give 0003 and overwrite an old one, and going on from the highest would leave the
  // gap open.
  dir.write("keep/dev1/screenshot-0001.jpg", "old one");
  dir.write("keep/dev1/screenshot-0003.jpg", "older");
  ContentServer server;
  Inbox inbox(dir.fsPath() / "keep");
  inbox.attachTo(server);
  HttpRequest r;
  r.method = HttpRequest::Method::Post;
  r.url = "http://h/player1_0/putscreenshot/dev1";
  r.bodyKind = HttpRequest::BodyKind::MultipartFile;
  r.filePath = dir.write("shot.jpg", "new");
  for (int i = 0; i < 2; ++i) server.handle(r);
  EXPECT_EQ(TempDir::read(dir.fsPath() / "keep/dev1/screenshot-0001.jpg"), "old one");
  EXPECT_EQ(TempDir::read(dir.fsPath() / "keep/dev1/screenshot-0002.jpg"), "new");
  EXPECT_EQ(TempDir::read(dir.fsPath() / "keep/dev1/screenshot-0003.jpg"), "older");
  EXPECT_EQ(TempDir::read(dir.fsPath() / "keep/dev1/screenshot-0004.jpg"), "new");
}

TEST(ContentInbox, ReadableTexts) {
  // Makes the JSON 119 bytes long, which is 160 characters in Base64. At 76 to a line that is
  // three lines, so the decoder has to cope with breaks inside the message.
  const std::string longStatus(100, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {statusMessage("#startingplay"), "#startingplay"},
      {statusMessage(longStatus), longStatus},  // Base64 broken into 76-character lines
      {"demo: Picture 1", "demo: Picture 1"},
      {base64Encode("not json"), base64Encode("not json")},
      {base64Encode(R"({"TL":"0"})"), base64Encode(R"({"TL":"0"})")},
      {base64Encode(R"({"MSG":5})"), base64Encode(R"({"MSG":5})")},
      {"", ""},
  };
  // Whatever is not Base64 of a JSON object with a string under MSG comes back exactly as sent,
  // including valid Base64 whose MSG is missing or a number.
  for (const auto& [msg, text] : cases) EXPECT_EQ(Inbox::readable(msg), text) << msg;
}

TEST(ContentInbox, PrintedLinesCannotBreakTheTerminal) {
  InboxRig rig;
  rig.post("putonlinelog", "dev1", {{"msg", "one\ntwo\x1b[2Jthree"}, {"timestamp", "T\r"}});
  ASSERT_EQ(rig.printed.size(), 1u);
  // The line feed, the escape character and the carriage return each became one space. Without its
  // escape character, [2J is ordinary text and no longer clears the screen.
  EXPECT_EQ(rig.printed[0], "play-log dev1 [T ]: one two [2Jthree");
}

TEST(ContentServerFiles, HiddenFoldersAreNotServed) {
  TempDir dir;
  dir.write("content/picture.png", "png");
  dir.write("content/received/dev1/screenshot-0001.jpg", "private");
  // A link to the hidden folder under another name: comparing the spelling of paths would let it
  // through, so the check has to work on the resolved path. The "./" case below tests the same
  // rule without a link.
  fs::create_directory_symlink(dir.fsPath() / "content/received", dir.fsPath() / "content/peek");
  ContentServer server(dir.fsPath() / "content");
  server.hideFromFiles(dir.fsPath() / "content/received");
  const std::pair<const char*, int> cases[] = {
      {"/files/picture.png", 200},
      {"/files/received/dev1/screenshot-0001.jpg", 404},
      {"/files/./received/dev1/screenshot-0001.jpg", 404},
      {"/files/peek/dev1/screenshot-0001.jpg", 404},
  };
  for (const auto& [path, status] : cases) {
    HttpRequest r;
    r.url = std::string("http://h") + path;
    EXPECT_EQ(server.handle(r).status, status) << path;
  }
}

}  // namespace
}  // namespace krw
