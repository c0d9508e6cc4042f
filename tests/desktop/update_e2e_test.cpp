// The desktop edition for real: an installed player (versions folder, current link) started by
// its launcher under Xvfb against the content server, moved to a new version by the remote
// command "update": a signed package is installed and started, one signed with another key is
// refused, and a new version that cannot start is rolled back.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <string>
#include <thread>

#include "ApplicationDescriptorText.h"
#include "ContentServerProcess.h"
#include "PictureContent.h"
#include "PlayerProcess.h"
#include "ProgramRun.h"
#include "TempDir.h"
#include "TestDisplay.h"
#include "ZipBuilder.h"
#include "app/PackageFolder.h"
#include "platform/codec/Base64.h"
#include "platform/codec/Md5.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/VersionsFolder.h"

namespace krw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Goes into the picture item and is then awaited in the server's output, which is how the tests
// know that the picture has been played.
constexpr const char* kPicture = "update test: the picture";

// The executables of the build this test belongs to, beside its tests folder.
std::string builtBinary(const std::string& name) {
  // /proc/self/exe links to the running test, so going up twice leads from <build>/tests/<test> to
  // <build>.
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / name).string();
}

using test::addText;
using test::applicationDescriptor;

// One picture shown five seconds at a time, and the update block naming 1.0.1.
bool writeContent(const std::string& dir, int port) {
  // The address carries the server's port, so this can be written only once the server runs. Its
  // file name has to match the one offer writes.
  pugi::xml_document doc;
  pugi::xml_node config = test::addPlaylistConfig(doc, "update test");
  pugi::xml_node root = config.parent();
  addText(config, "lastversion", "1.0.1");
  pugi::xml_node update = config.append_child("update");
  addText(update, "type", "update");
  addText(update, "lastversion", "1.0.1");
  addText(update.append_child("update"), "url",
          "http://127.0.0.1:" + std::to_string(port) + "/files/kerrowan-1.0.1.zip");
  pugi::xml_node items = root.append_child("timeline").append_child("items");
  return test::addPictureItem(items, dir, "p.png", 0x20A040FF, "update-test", 5, kPicture) &&
         doc.save_file((dir + "/playlist.xml").c_str());
}

// The requests the server has recorded, fetched anew at each call. A failed request or a status
// other than 200 gives an empty list, which a caller cannot tell from a server that has received
// nothing.
std::vector<nlohmann::json> received(int port) {
  httplib::Client http("127.0.0.1", port);
  const auto res = http.Get("/test/received");
  std::vector<nlohmann::json> out;
  if (!res || res->status != 200) return out;
  for (const auto& r : nlohmann::json::parse(res->body, nullptr, false)) out.push_back(r);
  return out;
}

// The application versions of the main-playlist loads so far, in order.
std::vector<std::string> versionsReported(int port) {
  std::vector<std::string> out;
  for (const auto& r : received(port)) {
    if (r.value("endpoint", "") == "xml" && r.value("method", "") == "POST")
      out.push_back(r["fields"].value("versao_app", ""));
  }
  return out;
}

bool requested(int port, const std::string& path) {
  for (const auto& r : received(port))
    if (r.value("path", "") == path) return true;
  return false;
}

// The texts of the exception-log records.
std::string exceptionLogText(const std::string& path) {
  // A log that does not exist yet reads as empty text, so the function can be polled while the
  // player is still starting.
  const std::string log = FileSystem::readText(path).value.value_or("");
  std::string out;
  for (size_t at = log.find("B64::"); at != std::string::npos; at = log.find("B64::", at + 1)) {
    // The text runs from behind the five characters of the mark to the next closing brace: in
    // "B64::SGk=}" the brace is at 9, so 9 - 0 - 5 = 4 characters are taken, "SGk=", which decode
    // to "Hi".
    std::string b64 = log.substr(at + 5, log.find('}', at) - at - 5);
    // Line breaks inside the encoded text are dropped before decoding.
    std::erase_if(b64, [](char c) { return c == '\n' || c == '\r'; });
    out += base64Decode(b64).value_or("") + "\n";
  }
  return out;
}

// Links the file instead of copying it, which is quick for large executables. Linking fails across
// file systems or when the target exists; then the file is copied over whatever is there.
void place(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  std::error_code ec;
  fs::create_hard_link(from, to, ec);
  if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// An installed 1.0.0 whose launcher runs it against the content server, with the publisher's key.
struct InstalledScreen {
  // Members are destroyed in reverse order, so the launcher goes before the server, and both
  // before the folder that holds their files. Keep this order when adding members.
  TempDir dir;
  std::string tool = builtBinary("kerrowan-update-tool");
  std::unique_ptr<ContentServerProcess> server;
  std::unique_ptr<PlayerProcess> launcher;
  Clock::time_point started;
  std::string device;

  std::string root() const { return dir / "install"; }
  VersionsFolder versions() const { return *VersionsFolder::of(root() + "/versions/1.0.0"); }
  std::string content() const { return dir / "content"; }

  // Lays out version 1.0.0 as an installed one. The public key goes into the version's share
  // folder, where the player finds it, while the private key stays outside the installation for
  // offer to sign with. The current link is switched last, when the version it names is complete.
  void install() {
    const std::string v = root() + "/versions/1.0.0";
    place(builtBinary("kerrowan"), v + "/bin/kerrowan");
    place(builtBinary("kerrowan-launcher"), v + "/bin/kerrowan-launcher");
    place((configuredPackageFolder() / "assets/app/logo-mini.png").string(),
          v + "/share/kerrowan/assets/app/logo-mini.png");
    ASSERT_TRUE(FileSystem::writeBytes(v + "/share/kerrowan/application.xml", applicationDescriptor("1.0.0")));
    const ProgramRun keys = runProgram({tool, "keygen", dir / "publisher.pem", v + "/share/kerrowan/update-key.pem"});
    ASSERT_EQ(keys.exitStatus, 0) << keys.err;
    ASSERT_TRUE(versions().switchCurrent("1.0.0"));
  }

  // The package the server offers, signed by the publisher or by the key in otherKey.
  void offer(const std::string& package, bool otherKey = false) {
    const std::string zip = content() + "/kerrowan-1.0.1.zip";
    ASSERT_TRUE(FileSystem::writeBytes(zip, package));
    std::string key = dir / "publisher.pem";
    if (otherKey) {
      // A fresh key pair whose public half is not put into the installation, so the signature is
      // well formed but does not match the installed key.
      key = dir / "other.pem";
      ASSERT_EQ(runProgram({tool, "keygen", key, dir / "other.pub.pem"}).exitStatus, 0);
    }
    const ProgramRun signedRun = runProgram({tool, "sign", key, zip});
    ASSERT_EQ(signedRun.exitStatus, 0) << signedRun.err;
  }

  // Brings the screen to a known state: paired, picture played, and version 1.0.0 in each report
  // so far. The order is fixed, because the playlist and the launcher's arguments need the
  // server's port, and the playlist must be there before the player asks for it.
  void start() {
    fs::create_directories(content());
    server = std::make_unique<ContentServerProcess>(content(), std::vector<std::string>{"--auto-pair"});
    ASSERT_GT(server->port(), 0);
    ASSERT_TRUE(writeContent(content(), server->port()));
    started = Clock::now();
    // Launcher and player are both named through the current link, so switching that link decides
    // which version a later start runs.
    launcher = std::make_unique<PlayerProcess>(
        std::vector<std::string>{"--player", root() + "/current/bin/kerrowan", "--", "--storage", dir / "storage",
                                 "--server", "127.0.0.1:" + std::to_string(server->port()), "--backend", "gtk"},
        dir / "player.log", root() + "/current/bin/kerrowan-launcher");
    device = test::deviceOfPairingLine(server->waitForLine("paired at once", 60000));
    ASSERT_FALSE(device.empty()) << launcher->logTail();
    ASSERT_NE(server->waitForLine(kPicture, 90000), "") << launcher->logTail();
    const auto reported = versionsReported(server->port());
    ASSERT_FALSE(reported.empty());
    for (const auto& v : reported) ASSERT_EQ(v, "1.0.0");
  }

  // The remote command, once the player takes gated commands (30 s into its run).
  void commandUpdate() {
    // Counted from the launch, not from this call: if start took 20 s, 15 more are slept, and
    // after 35 s or more there is no sleep at all. The 5 s above the player's own limit are a
    // margin.
    std::this_thread::sleep_until(started + 35s);
    ASSERT_TRUE(server->send("cmd " + device + " update"));
    ASSERT_NE(server->waitForLine("queued update", 5000), "");
  }

  // Runs of the player the launcher started so far.
  size_t playerStarts() const {
    // Counts the launcher's start messages in the shared log; a log that cannot be read counts as
    // no start.
    const std::string log = FileSystem::readText(dir / "player.log").value.value_or("");
    size_t n = 0;
    for (size_t at = log.find("started the player"); at != std::string::npos;
         at = log.find("started the player", at + 1))
      ++n;
    return n;
  }

  // Asks the condition before looking at the clock, so it is tried at least once, and one that
  // comes true during the last pause still counts. The server must have been started, as its
  // output serves for the pause.
  bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > end) return false;
      server->waitForLine("", 250);
    }
    return true;
  }
};

class DesktopUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Without a display the test is skipped, not failed, and nothing is installed. A fatal failure
    // inside install also keeps the test body from running.
    if (!ensureTestDisplay(&why)) GTEST_SKIP() << why;
    screen.install();
  }
  InstalledScreen screen;
};

TEST_F(DesktopUpdate, ASignedNewerPackageIsInstalledAndTheLauncherStartsIt) {
  // An ASSERT in a helper only leaves that helper; the wrapper makes the test itself stop. The
  // package holds nothing but the descriptor, so 1.0.1 can run only if its other files are taken
  // over from the installed version.
  ASSERT_NO_FATAL_FAILURE(
      screen.offer(test::zipBytes({{"share/kerrowan/application.xml", applicationDescriptor("1.0.1")}})));
  ASSERT_NO_FATAL_FAILURE(screen.start());
  ASSERT_NO_FATAL_FAILURE(screen.commandUpdate());
  const int port = screen.server->port();
  ASSERT_TRUE(screen.waitFor([&] { return versionsReported(port).back() == "1.0.1"; }, 120s))
      << screen.launcher->logTail();
  // The report above shows that the new version runs; this shows that the link was moved as well,
  // so the next start takes it too.
  EXPECT_EQ(screen.versions().currentName(), "1.0.1");
  EXPECT_EQ(fs::file_size(screen.root() + "/versions/1.0.0/bin/kerrowan"), fs::file_size(builtBinary("kerrowan")))
      << "the old version stays as it was";
  EXPECT_NE(screen.server->waitForLine(kPicture, 60000), "") << "the new version plays";
  // The file must hold the number of the process now running, such as "4242" and a line break; one
  // left by the 1.0.0 run would not match.
  const auto player = screen.launcher->childPid();
  ASSERT_TRUE(player);
  EXPECT_EQ(FileSystem::readText(screen.dir / "storage/launcher/started").value, std::to_string(*player) + "\n")
      << "and has reported itself started, so that an exit it chooses now keeps it";
}

TEST_F(DesktopUpdate, APackageSignedWithAnotherKeyIsRefusedAndTheOldVersionPlaysOn) {
  ASSERT_NO_FATAL_FAILURE(
      screen.offer(test::zipBytes({{"share/kerrowan/application.xml", applicationDescriptor("1.0.1")}}), true));
  ASSERT_NO_FATAL_FAILURE(screen.start());
  ASSERT_NO_FATAL_FAILURE(screen.commandUpdate());
  const int port = screen.server->port();
  // The request for the signature shows that the update was really tried. Without this wait the
  // checks below would also pass for a player that had ignored the command.
  ASSERT_TRUE(screen.waitFor([&] { return requested(port, "/files/kerrowan-1.0.1.zip.sig"); }, 60s))
      << screen.launcher->logTail();
  EXPECT_NE(screen.server->waitForLine(kPicture, 30000), "") << "it plays on";
  EXPECT_EQ(screen.playerStarts(), 1u) << "no restart";
  EXPECT_EQ(screen.versions().currentName(), "1.0.0");
  // The refused package must not leave a version folder behind.
  EXPECT_FALSE(fs::exists(screen.root() + "/versions/1.0.1"));
  EXPECT_TRUE(screen.launcher->running());
}

TEST_F(DesktopUpdate, ANewVersionThatExitsAtOnceTwiceIsRolledBack) {
  // The new version's player is a script that exits at once with status 3, so it never loads a
  // playlist or reports itself started.
  ASSERT_NO_FATAL_FAILURE(screen.offer(test::zipBytes(
      {{"bin/kerrowan", "#!/bin/sh\nexit 3\n"}, {"share/kerrowan/application.xml", applicationDescriptor("1.0.1")}},
      {"bin/kerrowan"})));
  ASSERT_NO_FATAL_FAILURE(screen.start());
  ASSERT_NO_FATAL_FAILURE(screen.commandUpdate());
  const int port = screen.server->port();
  // 1.0.0, 1.0.1 twice, 1.0.0 again
  ASSERT_TRUE(screen.waitFor([&] { return screen.playerStarts() >= 4; }, 120s)) << screen.launcher->logTail();
  // The last report already says 1.0.0, from the first run, as the script sends none. Only a
  // report beyond this count shows that the player is at work again after the roll-back.
  const size_t loads = versionsReported(port).size();
  ASSERT_TRUE(screen.waitFor([&] { return versionsReported(port).size() > loads; }, 60s)) << screen.launcher->logTail();
  EXPECT_EQ(versionsReported(port).back(), "1.0.0") << "the old version again";
  EXPECT_EQ(screen.versions().currentName(), "1.0.0");
  EXPECT_FALSE(screen.versions().trial());
  EXPECT_NE(screen.server->waitForLine(kPicture, 60000), "") << "and it plays";
  // Put into the error log once the start has settled, as a crash record is.
  EXPECT_TRUE(screen.waitFor(
      [&] {
        // The records are encoded, so the message can be found only in the decoded text.
        return exceptionLogText(screen.dir / "storage/private/logs/error.log")
                   .find("version 1.0.1 failed to start twice; back to version 1.0.0") != std::string::npos;
      },
      60s))
      << "the next run reports the roll-back in its error log";
}

}  // namespace
}  // namespace krw
