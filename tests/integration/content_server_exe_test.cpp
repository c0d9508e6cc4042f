// The content-server executable as a person runs it: over real HTTP, with its stdin and stdout.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <pugixml.hpp>

#include "ContentServerProcess.h"
#include "ProgramRun.h"
#include "TempDir.h"
#include "platform/codec/Base64.h"

namespace krw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Binary mode keeps the bytes as they are, so a stored picture can be compared exactly. A file
// that can't be opened reads as an empty string, so the caller's expectation fails instead of the
// test crashing.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The condition is tested before the clock, so one that already holds returns at once, and it gets
// one more try after the last sleep. The wait can therefore overrun the limit by a pause of 20 ms
// and the time one check takes.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The exit status of the content server run with args.
int exitStatusOf(const std::vector<std::string>& args) {
  std::vector<std::string> all = {contentServerBinary()};
  all.insert(all.end(), args.begin(), args.end());
  return runProgram(all).exitStatus;
}

std::string postPath(const std::string& endpoint, const std::string& device) {
  return "/player1_0/" + endpoint + "/" + device;
}

// The single item is what the pairing tests look for: its type reads "imagem" once a device is
// paired and is absent from the answer before that. Its resource is an object locator, not a plain
// URL.
const char* const kPlaylist = R"(<playlist><hash>h1</hash><config><transicoes>1</transicoes></config>
<timeline><items><item><type>imagem</type><resource>{"host":"files.atena","path":"/files/picture.png"}</resource></item></items></timeline>
</playlist>)";

struct ServerRig;
std::string textAtPoll(ServerRig& rig, const std::string& device);

// Members are destroyed in reverse order: the client first, then the server process, and last the
// folder it serves, so the content outlives its reader. Keep dir declared first.
struct ServerRig {
  TempDir dir;
  std::unique_ptr<ContentServerProcess> server;
  std::unique_ptr<httplib::Client> http;

  // The content is written before the process starts, and the client can only be made once the
  // server's port is known. A port of 0 means the server did not start, which is why each test
  // asserts on it before its first request.
  explicit ServerRig(std::vector<std::string> extra = {}) {
    dir.write("content/picture.png", "png bytes");
    dir.write("content/playlist.xml", kPlaylist);
    server = std::make_unique<ContentServerProcess>(dir / "content", extra);
    http = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    // A server that accepts a request but never answers makes the call fail after five seconds
    // instead of hanging the test.
    http->set_read_timeout(5, 0);
  }

  // The text at an XPath of the XML answer to a request; "?" when there is no usable answer.
  static std::string textAt(const httplib::Result& r, const char* xpath) {
    pugi::xml_document doc;
    if (!r || r->status != 200 || !doc.load_string(r->body.c_str())) return "?";
    // A path that matches nothing gives a null node, whose text is "". An empty string therefore
    // means a well-formed answer without that element, while "?" means no usable answer; the check
    // for no items before pairing relies on the difference.
    return doc.select_node(xpath).node().text().as_string();
  }
  int statusOf(const std::string& path) {
    const auto r = http->Get(path);
    // -1 stands for a request that got no HTTP answer, so it can't be mistaken for a status the
    // server sent.
    return r ? r->status : -1;
  }
  std::string code(const std::string& device) { return textAt(http->Get(postPath("generatecode", device)), "/*/code"); }
  std::string mainPlaylist(const std::string& device, const char* xpath) {
    return textAt(http->Post(postPath("xml", device), httplib::Params{{"versao", "1.0"}}), xpath);
  }
};

// This is a real poll with an effect: it takes the command waiting for the device. Taking
// "desvincular" this way is what unpairs the screen, so an extra call would change what later
// checks see.
std::string textAtPoll(ServerRig& rig, const std::string& device) {
  return ServerRig::textAt(rig.http->Post(postPath("getonlinecommand2", device), httplib::Params{{"status", "x"}}),
                           "/root/command");
}

TEST(ContentServerExe, AutoPairPairsEachNewCodeAtOnce) {
  ServerRig rig({"--auto-pair"});
  ASSERT_NE(rig.server->port(), 0);
  // Asking for a code is what makes the server know the device and, with --auto-pair, pairs it, so
  // this must come before the playlist checks.
  const std::string code = rig.code("devA");
  ASSERT_EQ(code.size(), 5u) << code;
  EXPECT_NE(rig.server->waitForLine("pairing code " + code + " (device devA): paired at once"), "");
  EXPECT_EQ(rig.mainPlaylist("devA", "/*/config/ativacao"), "1");
  EXPECT_EQ(rig.mainPlaylist("devA", "/*/timeline/items/item/type"), "imagem");
  EXPECT_EQ(rig.mainPlaylist("devB", "/*/config/ativacao"), "0");  // never asked for a code

  EXPECT_EQ(rig.code("devA"), code);  // the same code again, and no second announcement
  const std::string other = rig.code("devB");
  EXPECT_NE(rig.server->waitForLine("pairing code " + other + " (device devB)"), "");
  // The wait for devB's line also ensures that whatever was printed earlier has been read. A
  // second devA line from the repeated request would already be in this list, so the count of one
  // is conclusive.
  const auto& printed = rig.server->printed();
  EXPECT_EQ(std::count_if(printed.begin(), printed.end(),
                          [](const auto& l) { return l.find("(device devA)") != std::string::npos; }),
            1);
}

// A content folder that names the server by its placeholder plays whatever port the server got.
TEST(ContentServerExe, FillsInItsOwnAddressWhereThePlaylistAsksForIt) {
  ServerRig rig({"--auto-pair"});
  ASSERT_NE(rig.server->port(), 0);
  // The playlist is replaced while the server runs, before it is first requested. Only the address
  // in the answer is compared; page.html is never fetched and does not exist in the folder.
  rig.dir.write("content/playlist.xml",
                "<playlist><hash>h1</hash><config/><timeline><items><item><type>webview</type>"
                "<resource>http://__SERVER__/files/page.html</resource></item></items></timeline></playlist>");
  ASSERT_EQ(rig.code("devA").size(), 5u);
  EXPECT_EQ(rig.mainPlaylist("devA", "/*/timeline/items/item/resource"), rig.server->url("/files/page.html"));
}

TEST(ContentServerExe, WithoutAutoPairACodeIsPairedByTypingIt) {
  ServerRig rig;
  ASSERT_NE(rig.server->port(), 0);
  const std::string code = rig.code("devA");
  ASSERT_EQ(code.size(), 5u) << code;
  EXPECT_NE(rig.server->waitForLine("pairing code " + code + " (device devA): type \"pair " + code + "\""), "");
  // An unpaired device still gets a usable playlist answer: activation "0" and its own short code,
  // but no items.
  EXPECT_EQ(rig.mainPlaylist("devA", "/*/config/ativacao"), "0");
  EXPECT_EQ(rig.mainPlaylist("devA", "/*/config/codigo_curto"), code);
  EXPECT_EQ(rig.mainPlaylist("devA", "/*/timeline/items/item/type"), "");  // no items before pairing

  ASSERT_TRUE(rig.server->send("pair ZZZZ1"));
  EXPECT_NE(rig.server->waitForLine("no screen has asked for the code ZZZZ1"), "");
  ASSERT_TRUE(rig.server->send("help"));
  EXPECT_NE(rig.server->waitForLine("commands: pair CODE"), "");
  // The code is typed in lower case to show that the command ignores case, while the reply names
  // the code as it was issued. The cast to unsigned char is needed because tolower is undefined
  // for negative values.
  std::string lower = code;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_TRUE(rig.server->send("pair " + lower));
  EXPECT_NE(rig.server->waitForLine("paired " + code), "");
  EXPECT_EQ(rig.mainPlaylist("devA", "/*/config/ativacao"), "1");
}

// Pairing and unpairing over the admin calls, each told on the terminal: "desvincular" taken by
// the screen's poll unpairs it on the server too, even with --auto-pair, and its code pairs it
// again; a command for a device the server never saw is not found.
TEST(ContentServerExe, AdminPairingAndUnpairingAreToldAndStick) {
  for (const bool autoPair : {false, true}) {
    SCOPED_TRACE(autoPair);
    ServerRig rig(autoPair ? std::vector<std::string>{"--auto-pair"} : std::vector<std::string>{});
    ASSERT_NE(rig.server->port(), 0);
    const std::string code = rig.code("devA");
    ASSERT_EQ(code.size(), 5u) << code;
    // With --auto-pair the request for the code has already paired the device, so only the other
    // round needs the admin call.
    if (!autoPair) {
      EXPECT_EQ(rig.statusOf("/admin/pair?code=" + code), 200);
      EXPECT_NE(rig.server->waitForLine("paired " + code), "");
    }
    EXPECT_EQ(rig.mainPlaylist("devA", "/*/config/ativacao"), "1");

    EXPECT_EQ(rig.statusOf("/admin/command?device=devB&command=desvincular"), 404);
    // Status 200 only says that the command is waiting. The order of the next checks matters:
    // still paired, then the poll takes the command, then unpaired.
    EXPECT_EQ(rig.statusOf("/admin/command?device=devA&command=desvincular"), 200);
    EXPECT_EQ(rig.mainPlaylist("devA", "/*/config/ativacao"), "1") << "only once the screen has taken it";
    EXPECT_EQ(textAtPoll(rig, "devA"), "desvincular");
    EXPECT_NE(rig.server->waitForLine("unpaired device devA: type \"pair " + code + "\" to pair it again"), "");
    EXPECT_EQ(rig.mainPlaylist("devA", "/*/config/ativacao"), "0");
    // Asking again returns the same code. In the --auto-pair round this is the request that would
    // pair a new device, so the check after it shows that the unpairing holds until someone pairs
    // the code again.
    EXPECT_EQ(rig.code("devA"), code);
    EXPECT_EQ(rig.mainPlaylist("devA", "/*/config/ativacao"), "0") << "not paired again at once";
    ASSERT_TRUE(rig.server->send("pair " + code));
    EXPECT_NE(rig.server->waitForLine("paired " + code), "");
    EXPECT_EQ(rig.mainPlaylist("devA", "/*/config/ativacao"), "1");

    ASSERT_TRUE(rig.server->send("cmd devC screenshot"));
    EXPECT_NE(rig.server->waitForLine("no screen with the device code devC has called this server"), "");
  }
}

TEST(ContentServerExe, PlayLogsScreenshotsAndErrorsLandInTheKeepFolder) {
  // Declared before the rig so that the folder is removed only after the server writing to it has
  // ended.
  TempDir keep;
  ServerRig rig({"--keep", keep.path()});
  ASSERT_NE(rig.server->port(), 0);
  // A status message travels as Base64 of a JSON object, and the server prints its MSG member. The
  // proof of play further down is sent as plain text and printed unchanged, so both forms of msg
  // are covered.
  const std::string status = base64Encode(R"({"MSG":"#startingplay","TL":"0"})");
  auto r = rig.http->Post(postPath("putonlinelog", "dev7"),
                          httplib::Params{{"msg", status}, {"timestamp", "T1"}, {"status", "tocando"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(rig.server->waitForLine("play-log dev7 [T1]: #startingplay"), "");

  r = rig.http->Post(postPath("putonlinelog", "dev7"),
                     httplib::Params{{"msg", "demo: Picture 1"}, {"timestamp", "T2"}});
  ASSERT_TRUE(r);
  EXPECT_NE(rig.server->waitForLine("play-log dev7 [T2]: demo: Picture 1"), "");

  // The bytes are not a real picture, only a JPEG start marker and some text; they need to be
  // stored unchanged. The second part is an ordinary form field without a file name.
  httplib::MultipartFormDataItems shot = {{"screenshot", "\xFF\xD8 jpeg", "screenshot.jpg", "image/jpeg"},
                                          {"Upload", "Submit Query", "", ""}};
  r = rig.http->Post(postPath("putscreenshot", "dev7"), shot);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "ok");
  EXPECT_NE(rig.server->waitForLine("screenshot dev7: "), "");

  r = rig.http->Post(postPath("error", "dev7"), httplib::Params{{"msg", "item failed"}, {"uida", "3"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);

  // The decoded status is found under "text" and the plain message under "msg". Screenshots and
  // errors are numbered separately, so the first of each is 0001.
  const std::string playLog = readFile(keep.fsPath() / "dev7/playlog.jsonl");
  EXPECT_NE(playLog.find(R"("text":"#startingplay")"), std::string::npos) << playLog;
  EXPECT_NE(playLog.find(R"("msg":"demo: Picture 1")"), std::string::npos) << playLog;
  EXPECT_EQ(readFile(keep.fsPath() / "dev7/screenshot-0001.jpg"), "\xFF\xD8 jpeg");
  EXPECT_NE(readFile(keep.fsPath() / "dev7/error-0001.json").find(R"("uida":"3")"), std::string::npos);
}

TEST(ContentServerExe, KeepsBelowTheContentFolderByDefaultWithoutServingIt) {
  ServerRig rig;
  ASSERT_NE(rig.server->port(), 0);
  ASSERT_TRUE(rig.http->Post(postPath("putonlinelog", "dev1"), httplib::Params{{"msg", "private"}}));
  // Waiting until the log exists gives the 404 below its meaning: the file is there and is
  // refused, not merely absent. The picture's 200 shows that the same route does serve other
  // content.
  EXPECT_TRUE(waitUntil([&] { return fs::exists(rig.dir.fsPath() / "content/received/dev1/playlog.jsonl"); }));
  auto file = rig.http->Get("/files/picture.png");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  file = rig.http->Get("/files/received/dev1/playlog.jsonl");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 404);
}

TEST(ContentServerExe, RefusesBadArgumentsAndStopsOnTerm) {
  TempDir dir;
  // In turn: no arguments, a port without a content folder, a port that is not a number, one above
  // 65535, an unknown option, and an option without its value.
  const std::vector<std::string> bad[] = {{},
                                          {"--port", "1"},
                                          {"--content", dir.path(), "--port", "x"},
                                          {"--content", dir.path(), "--port", "70000"},
                                          {"--content", dir.path(), "--bogus"},
                                          {"--content"}};
  for (const auto& args : bad) EXPECT_EQ(exitStatusOf(args), 2) << ::testing::PrintToString(args);

  // The folder is empty, so a missing playlist does not keep the server from starting.
  ContentServerProcess server(dir.path());
  EXPECT_NE(server.port(), 0);
  EXPECT_TRUE(server.stop());

  const ProgramRun help = runProgram({contentServerBinary(), "--help"});
  EXPECT_EQ(help.exitStatus, 0);
  for (const char* path : {"/admin/pair?code=", "/admin/state?device=", "/admin/command?device="})
    EXPECT_NE(help.out.find(path), std::string::npos) << path << "\n" << help.out;
}

}  // namespace
}  // namespace krw
