// The real player under the launcher on a private X screen, with the content server executable:
// restarts, a kill and its relaunch by alarm, an iconified window and its return at the next
// alarm, unpairing and a wipe, each seen as a new process from the launcher's log and from what
// the content server receives.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include "ContentServerProcess.h"
#include "PlayerProcess.h"
#include "ScreenContent.h"
#include "ScreenSample.h"
#include "TempDir.h"
#include "TestDisplay.h"
#include "WaitUntil.h"
#include "platform/linux/AlarmFile.h"
#include "platform/linux/LauncherProtocol.h"

// Last: Xlib's macros would clash with the headers above.
#include "PlayerWindow.h"

namespace krw {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint32_t kMagenta = 0xC800C8;
constexpr uint32_t kTeal = 0x00A0A0;
constexpr uint32_t kOrange = 0xF08000;
// The command gate stays closed for the first 30 s of a run.
constexpr auto kGateOpens = 32s;

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t filesBelow(const fs::path& folder) {
  std::error_code ec;
  size_t n = 0;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) ++n;
  return n;
}

size_t requestsFor(int port, const std::string& path) {
  size_t n = 0;
  for (const auto& r : receivedAt(port, "")) n += r.value("path", "") == path;
  return n;
}

// A content server and the player under the launcher, in one temporary folder.
struct LaunchedScreen {
  explicit LaunchedScreen(const std::vector<ScreenPicture>& pictures, int length = 60, bool autoPair = true) {
    content = folder / "content";
    storage = folder / "storage";
    ok = writePictureContent(content, pictures, length);
    std::vector<std::string> serverArgs{"--keep", folder / "received"};
    if (autoPair) serverArgs.push_back("--auto-pair");
    server = std::make_unique<ContentServerProcess>(content, serverArgs);
    ok = ok && server->port() > 0;
    started = Clock::now();
    player = std::make_unique<PlayerProcess>(
        PlayerProcess::UnderLauncher{},
        std::vector<std::string>{"--storage", storage, "--server", "127.0.0.1:" + std::to_string(server->port()),
                                 "--backend", "gtk"},
        folder / "player.log");
  }

  // Pairs a screen that shows its code, without --auto-pair; its device code.
  std::string pairByTyping() {
    const std::string line = server->waitForLine("to pair it", 60000);
    const size_t at = line.find("pairing code ");
    if (at == std::string::npos) return "";
    const std::string code = line.substr(at + 13, line.find(' ', at + 13) - at - 13);
    server->send("pair " + code);
    return deviceOf(line);
  }

  // Sends a command with the next poll once the gate is open, and waits for that poll.
  bool command(const std::string& device, const std::string& name, bool gated) {
    if (gated) std::this_thread::sleep_until(runStarted + kGateOpens);
    const size_t polls = receivedAt(server->port(), "getonlinecommand2").size();
    if (!server->send("cmd " + device + " " + name) || server->waitForLine("queued " + name, 5000).empty())
      return false;
    if (!waitForMore(server->port(), "getonlinecommand2", polls, 20s)) return false;
    commandAt = Clock::now();
    return true;
  }

  // Waits for the launcher's n-th start of the player (1 the first); true when its reason is the one given.
  bool waitForStart(int n, const std::string& reason, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      const auto reasons = startReasons();
      if (static_cast<int>(reasons.size()) >= n) {
        runStarted = Clock::now();
        return reasons[static_cast<size_t>(n - 1)] == reason;
      }
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }
  // The reason of every start so far, from the launcher's lines in the log.
  std::vector<std::string> startReasons() const {
    const std::string log = readWhole(folder / "player.log");
    std::vector<std::string> out;
    const std::string marker = "kerrowan-launcher: started the player (pid ";
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
      const size_t from = log.find(", reason ", at) + 9;
      out.push_back(log.substr(from, log.find(')', from) - from));
    }
    return out;
  }
  std::string starts() const {
    std::string out;
    for (const auto& r : startReasons()) out += r + " ";
    return out;
  }

  // A screenshot taken now; the colour at its centre.
  std::optional<uint32_t> screenshotCentre(const std::string& device) {
    if (!command(device, "screenshot", false)) return std::nullopt;
    const std::string shot = server->waitForLine("screenshot " + device + ": ", 30000);
    if (shot.empty()) return std::nullopt;
    return centreColour(shot.substr(shot.find(": ") + 2));
  }

  // The relaunch alarms the player left for the launcher.
  std::vector<AlarmRequest> alarms() const { return AlarmFile(alarmsFilePath(storage)).load(); }
  bool hasAlarm(int id) const {
    const auto list = alarms();
    return std::any_of(list.begin(), list.end(), [id](const AlarmRequest& a) { return a.id == id; });
  }

  std::string log() { return player->logTail(60); }

  TempDir folder;
  std::string content, storage;
  bool ok = false;
  std::unique_ptr<ContentServerProcess> server;
  std::unique_ptr<PlayerProcess> player;
  Clock::time_point started, runStarted, commandAt;
};

// "restartapp": 5 s after the command the slots go, 2 s later the restart sequence runs and ends
// in the launcher's restart, a new process that plays the picture from its cache: the server
// no longer has the file.
TEST(LaunchedPlayer, ARestartCommandEndsInANewRunThatPlaysFromTheCache) {
  std::string why;
  if (!ensureTestDisplay(&why)) GTEST_SKIP() << why;
  LaunchedScreen screen({{"magenta", kMagenta}});
  ASSERT_TRUE(screen.ok);
  ASSERT_TRUE(screen.waitForStart(1, "user", 10s)) << screen.log();
  const std::string device = deviceOf(screen.server->waitForLine("paired at once", 60000));
  ASSERT_FALSE(device.empty()) << screen.log();
  ASSERT_NE(screen.server->waitForLine(playText("magenta"), 90000), "") << screen.log();
  fs::remove(fs::path(screen.content) / "magenta.png");

  ASSERT_TRUE(screen.command(device, "restartapp", true)) << screen.log();
  ASSERT_TRUE(screen.waitForStart(2, "restart", 40s)) << screen.starts() << "\n" << screen.log();
  const auto took = Clock::now() - screen.commandAt;
  EXPECT_GT(took, 9s) << "5 s to the slots' release, 2 s to the restart, its sequence at least 1 s more";
  EXPECT_LT(took, 20s);
  ASSERT_NE(screen.server->waitForLine(playText("magenta"), 60000), "") << screen.log();
  const auto centre = screen.screenshotCentre(device);
  ASSERT_TRUE(centre) << screen.log();
  EXPECT_TRUE(nearColour(*centre, kMagenta)) << std::hex << *centre;
  EXPECT_EQ(requestsFor(screen.server->port(), "/files/magenta.png"), 1u) << "downloaded once, in the first run";
}

// kill -9 leaves the last relaunch alarm in the launcher's file: the launcher starts the player
// again when it falls due (alarm 1 is 100 s ahead at most), and the new run resumes at the
// position saved at the last item start.
TEST(LaunchedPlayer, AKilledPlayerIsRelaunchedAtItsNextAlarmAndResumes) {
  std::string why;
  if (!ensureTestDisplay(&why)) GTEST_SKIP() << why;
  LaunchedScreen screen({{"magenta", kMagenta}, {"teal", kTeal}, {"orange", kOrange}}, 8);
  ASSERT_TRUE(screen.ok);
  ASSERT_TRUE(screen.waitForStart(1, "user", 10s)) << screen.log();
  ASSERT_NE(screen.server->waitForLine(playText("teal"), 120000), "") << screen.log();
  ASSERT_TRUE(waitUntil([&] { return screen.hasAlarm(1); }, 60s))
      << readWhole(alarmsFilePath(screen.storage)) << screen.log();
  // The resume point of the item on screen: the walker's position after the next one was added.
  std::this_thread::sleep_for(1s);
  const std::string breakpoint = readWhole(fs::path(screen.storage) / "private" / "breakpoint");
  const auto pid = screen.player->childPid();
  ASSERT_TRUE(pid) << screen.log();
  ASSERT_EQ(::kill(*pid, SIGKILL), 0);
  const auto killedAt = Clock::now();

  ASSERT_TRUE(screen.waitForStart(2, "alarm", 120s)) << screen.starts() << "\n" << screen.log();
  EXPECT_LT(Clock::now() - killedAt, 105s);
  const std::string next = screen.server->waitForLine("screen test: ", 60000);
  ASSERT_NE(next, "") << screen.log();
  const size_t position = static_cast<size_t>(std::stoi(breakpoint.substr(breakpoint.find("::") + 2))) % 3;
  const std::vector<std::string> names{"magenta", "teal", "orange"};
  EXPECT_NE(next.find(playText(names[position])), std::string::npos)
      << next << " after the resume point " << breakpoint;
}

// Iconifying the window sends the player to the background: the run ends by itself half a second
// later with its relaunch alarms kept, and the launcher starts it again when the first of them
// falls due (alarm 1, 100 s after it was set), not before. The new run shows the playlist again.
TEST(LaunchedPlayer, AnIconifiedPlayerEndsItsRunAndComesBackAtItsNextAlarm) {
  std::string why;
  if (!ensureTestDisplay(&why)) GTEST_SKIP() << why;
  std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(nullptr), XCloseDisplay);
  ASSERT_TRUE(x && gtk_init_check(nullptr, nullptr)) << "no connection to the X server";
  LaunchedScreen screen({{"magenta", kMagenta}});
  ASSERT_TRUE(screen.ok);
  ASSERT_TRUE(screen.waitForStart(1, "user", 10s)) << screen.log();
  ASSERT_NE(screen.server->waitForLine(playText("magenta"), 90000), "") << screen.log();
  const auto magentaOnScreen = [&] {
    const int w = DisplayWidth(x.get(), 0), h = DisplayHeight(x.get(), 0);
    const test::ScreenShot shot(w, h);
    const test::Rgb centre = shot.at(w / 2, h / 2);
    return playerWindow(x.get()) && shot.taken() &&
           nearColour(static_cast<uint32_t>(centre.r << 16 | centre.g << 8 | centre.b), kMagenta);
  };
  ASSERT_TRUE(waitUntil(magentaOnScreen, 10s)) << screen.log();
  ASSERT_TRUE(waitUntil([&] { return screen.hasAlarm(1); }, 60s))
      << readWhole(alarmsFilePath(screen.storage)) << screen.log();
  const auto before = screen.alarms();

  XUnmapWindow(x.get(), playerWindow(x.get()));  // an iconify, as there is no window manager
  XFlush(x.get());
  const auto iconifiedAt = Clock::now();
  const auto ended = [&] {
    return readWhole(screen.folder / "player.log").find("the player ended (status 0)") != std::string::npos;
  };
  ASSERT_TRUE(waitUntil(ended, 10s)) << "the run goes on\n" << screen.log();
  EXPECT_GE(Clock::now() - iconifiedAt, 500ms) << "ended before the exit delay";
  const auto kept = screen.alarms();
  ASSERT_EQ(kept.size(), before.size()) << readWhole(alarmsFilePath(screen.storage));
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].id, before[i].id);
    EXPECT_EQ(kept[i].wallMs, before[i].wallMs) << "alarm " << kept[i].id << " was set again";
  }
  const auto first =
      std::min_element(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.wallMs < b.wallMs; });
  ASSERT_EQ(first->id, 1);
  const auto due = std::chrono::system_clock::time_point(std::chrono::milliseconds(first->wallMs));
  EXPECT_FALSE(magentaOnScreen()) << "the window is gone";

  // Until just before the alarm nobody starts the player; then the launcher does, for the alarm.
  while (std::chrono::system_clock::now() < due - 500ms) {
    ASSERT_EQ(screen.startReasons().size(), 1u)
        << "started "
        << std::chrono::duration_cast<std::chrono::seconds>(due - std::chrono::system_clock::now()).count()
        << " s before the alarm\n"
        << screen.log();
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(screen.waitForStart(2, "alarm", 30s)) << screen.starts() << "\n" << screen.log();
  const auto late = std::chrono::system_clock::now() - due;
  EXPECT_GE(late, 0ms) << "started before the alarm fell due";
  EXPECT_LT(late, 5s) << "started long after the alarm fell due";
  EXPECT_NE(readWhole(screen.folder / "player.log").find("relaunch alarm 1 fell due"), std::string::npos);
  ASSERT_NE(screen.server->waitForLine(playText("magenta"), 90000), "") << screen.log();
  EXPECT_TRUE(waitUntil(magentaOnScreen, 10s)) << "the playlist is not on screen again\n" << screen.log();
}

// "desvincular", sent once the screen was unpaired on the server: the new run has no
// configuration left, so it asks for a pairing code again, and no media is left in its cache.
TEST(LaunchedPlayer, AnUnpairedScreenAsksForANewCodeWithAnEmptyCache) {
  std::string why;
  if (!ensureTestDisplay(&why)) GTEST_SKIP() << why;
  LaunchedScreen screen({{"magenta", kMagenta}}, 60, false);
  ASSERT_TRUE(screen.ok);
  const std::string device = screen.pairByTyping();
  ASSERT_FALSE(device.empty()) << screen.log();
  ASSERT_NE(screen.server->waitForLine(playText("magenta"), 90000), "") << screen.log();
  const fs::path cache = fs::path(screen.storage) / "private" / "cache";
  ASSERT_GT(filesBelow(cache), 0u);

  httplib::Client admin("127.0.0.1", screen.server->port());
  const auto unpaired = admin.Get("/admin/state?device=" + device + "&state=0");
  ASSERT_TRUE(unpaired && unpaired->status == 200);
  const size_t codeRequests = receivedAt(screen.server->port(), "generatecode").size();
  ASSERT_TRUE(screen.command(device, "desvincular", false)) << screen.log();
  ASSERT_TRUE(screen.waitForStart(2, "restart", 40s)) << screen.starts() << "\n" << screen.log();
  ASSERT_TRUE(waitForMore(screen.server->port(), "generatecode", codeRequests, 60s)) << screen.log();
  std::this_thread::sleep_for(5s);
  EXPECT_EQ(filesBelow(cache), 0u) << "nothing cached while unpaired";
}

// "clearcache": the configuration stays, so the new run is still paired under the same device
// code, and fetches its media again.
TEST(LaunchedPlayer, AWipedScreenKeepsItsPairingAndFetchesItsMediaAgain) {
  std::string why;
  if (!ensureTestDisplay(&why)) GTEST_SKIP() << why;
  LaunchedScreen screen({{"magenta", kMagenta}});
  ASSERT_TRUE(screen.ok);
  const std::string device = deviceOf(screen.server->waitForLine("paired at once", 60000));
  ASSERT_FALSE(device.empty()) << screen.log();
  ASSERT_NE(screen.server->waitForLine(playText("magenta"), 90000), "") << screen.log();
  ASSERT_EQ(requestsFor(screen.server->port(), "/files/magenta.png"), 1u);

  ASSERT_TRUE(screen.command(device, "clearcache", false)) << screen.log();
  ASSERT_TRUE(screen.waitForStart(2, "restart", 40s)) << screen.starts() << "\n" << screen.log();
  const std::string played = screen.server->waitForLine(playText("magenta"), 90000);
  EXPECT_NE(played.find("play-log " + device + " "), std::string::npos) << played;
  EXPECT_EQ(requestsFor(screen.server->port(), "/files/magenta.png"), 2u) << "fetched again after the wipe";
  size_t codes = 0;
  for (const std::string& line : screen.server->printed()) codes += line.find("pairing code") != std::string::npos;
  EXPECT_EQ(codes, 1u) << "the first run's code only";
  const auto centre = screen.screenshotCentre(device);
  ASSERT_TRUE(centre) << screen.log();
  EXPECT_TRUE(nearColour(*centre, kMagenta)) << std::hex << *centre;
}

}  // namespace
}  // namespace krw
