#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SimWorld.h"
#include "shell/DateText.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"

namespace krw {
namespace {

using test::SimWorld;

constexpr const char* kCode = "8390274617+50382";

void writeFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

using Files = std::vector<std::pair<std::string, std::string>>;

// A run whose storage root holds the given files before start.
struct TelemetryRun {
  explicit TelemetryRun(const Files& files, PlayerSettings settings = {}) {
    for (const auto& [name, text] : files) writeFile(root() + "/" + name, text);
    app = std::make_unique<PlayerApp>(world.platform(), settings);
    app->shell.traceConsole = [this](const std::string& line) { console.push_back(line); };
    world.runFor(1);
  }
  std::string root() const { return world.storageBase() + "/private"; }
  std::string day() { return localDayText(world.platform().clock.wallMs()); }
  std::string telemetryFile(int n) { return root() + "/telemetry/" + day() + "_" + std::to_string(n) + ".txt"; }
  // The start-up flow traces too: the latest console line that holds part, "" for none.
  std::string lastLineWith(const std::string& part) const {
    for (auto it = console.rbegin(); it != console.rend(); ++it)
      if (it->find(part) != std::string::npos) return *it;
    return "";
  }

  SimWorld world;
  std::unique_ptr<PlayerApp> app;
  std::vector<std::string> console;
};

TEST(Telemetry, SwitchFileCases) {
  struct Case {
    const char* name;
    Files files;
    bool on;
  } cases[] = {
      {"no switch file", {}, false},
      {"the marker", {{"telemetry.txt", kCode}}, true},
      {"the marker and a line break", {{"telemetry.txt", std::string(kCode) + "\n"}}, false},
      {"an empty file", {{"telemetry.txt", ""}}, false},
      {"only the doubled name", {{"telemetry.txt.txt", kCode}}, true},
      {"a wrong first file hides the second", {{"telemetry.txt", "nope"}, {"telemetry.txt.txt", kCode}}, false},
  };
  for (const auto& c : cases) {
    TelemetryRun run(c.files);
    auto& shell = run.app->shell;
    EXPECT_EQ(shell.telemetryInFile(), c.on) << c.name;
    EXPECT_EQ(shell.Global_myTrace_Enabled, c.on) << c.name;
    EXPECT_EQ(std::filesystem::exists(run.telemetryFile(1)), c.on) << c.name;
    if (!c.on) continue;
    const std::string text = readFile(run.telemetryFile(1));
    // The check runs a quarter second after the first frame, within the first second of the run.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              localDateText(1767225600000) + " > INFO: Global_telemetryInFileEnabled ENABLED!\n");
  }
}

TEST(Telemetry, NextFreeNumberOfTheDay) {
  SimWorld probe;
  const std::string day = localDayText(probe.platform().clock.wallMs());
  TelemetryRun run(
      Files{{"telemetry.txt", kCode}, {"telemetry/" + day + "_1.txt", "old"}, {"telemetry/" + day + "_2.txt", "old"}});
  EXPECT_EQ(run.app->shell.telemetryFile(), "telemetry/" + day + "_3.txt");
  EXPECT_EQ(readFile(run.telemetryFile(1)), "old");
  EXPECT_TRUE(std::filesystem::exists(run.telemetryFile(3)));
}

TEST(Telemetry, KeepsItsFileAfterMidnightAndAppendsEveryLine) {
  TelemetryRun run(Files{{"telemetry.txt", kCode}});
  const std::string file = run.telemetryFile(1);
  run.world.backend->clock.jumpWallMs(24 * 3600 * 1000);
  run.app->shell.myTrace(kTraceDebug, "next day", 7, true);
  run.world.runFor(1);
  EXPECT_NE(run.telemetryFile(1), file);
  const std::string text = readFile(file);
  EXPECT_NE(text.find(" > DEBUG: next day 7 true\n"), std::string::npos) << text;
  const std::string line = run.lastLineWith("next day");
  EXPECT_EQ(line.substr(line.find(" > ")), " > DEBUG: next day 7 true");
}

TEST(Telemetry, TheCodeIsASetting) {
  PlayerSettings settings;
  settings.telemetrySwitchCode = "site-code-1";
  TelemetryRun builtIn(Files{{"telemetry.txt", kCode}}, settings);
  EXPECT_FALSE(builtIn.app->shell.telemetryInFile());
  TelemetryRun own(Files{{"telemetry.txt", "site-code-1"}}, settings);
  EXPECT_TRUE(own.app->shell.telemetryInFile());
}

TEST(Telemetry, WaitsUntilThePermissionsAreSettled) {
  DeviceProfile profile;
  profile.device->osVersion = "9";
  profile.storageGranted = false;
  profile.storageAnswers = {PermissionAnswer::Deny};
  SimWorld world(profile);
  writeFile(world.storageBase() + "/shared/AndroiAppKerrowan/telemetry.txt", kCode);
  PlayerApp app(world.platform());
  world.runFor(10);
  EXPECT_FALSE(app.shell.telemetryInFile());
  app.shell.Global_temPermissoes = true;  // the permission flow settles the gate
  world.runFor(0.3);
  EXPECT_TRUE(app.shell.telemetryInFile());
}

TEST(Telemetry, ClosedFileTakesNoMoreLines) {
  TelemetryRun run(Files{{"telemetry.txt", kCode}});
  run.app->shell._close_GlobalTelemetry();
  run.app->shell.myTrace(kTraceInfo, "after close");
  run.world.runFor(1);
  EXPECT_EQ(readFile(run.telemetryFile(1)).find("after close"), std::string::npos);
  EXPECT_NE(run.lastLineWith("after close"), "");
}

TEST(Trace, OffCostsNothingAndOnWritesTheLineForm) {
  SimWorld world;
  PlayerApp app(world.platform());
  std::vector<std::string> lines;
  app.shell.traceConsole = [&](const std::string& line) { lines.push_back(line); };
  world.runFor(1);
  lines.clear();
  app.shell.myTrace(kTraceInfo, "hidden");
  app.shell.myTrace(kTraceDebug, "hidden too");
  EXPECT_TRUE(lines.empty());

  app.shell.Global_myTrace_Enabled = true;
  app.shell.myTrace(7, "level seven");
  app.shell.myTrace("debug", "as text", 1.5);
  ASSERT_EQ(lines.size(), 2u);
  const std::string date = localDateText(world.platform().clock.wallMs());
  EXPECT_EQ(lines[0], date + " > ERROR: level seven");
  EXPECT_EQ(lines[1], date + " > DEBUG: as text 1.5");

  app.shell.Global_DebugLevel = 2;
  app.shell.myTrace(kTraceInfo, "not at 2");
  app.shell.myTrace("debug", "at 2");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], date + " > DEBUG: at 2");
}

// With tracing off, errors still reach the console (standard error here); the console level
// of --trace lets the chosen levels through as well, and no line reaches a telemetry file.
TEST(Trace, ErrorsAlwaysReachTheConsoleAndTheConsoleLevelAddsTheRest) {
  struct Case {
    int consoleLevel;
    std::vector<std::string> seen;
  } cases[] = {
      {kTraceError, {"ERROR: e", "ERROR: seven"}},
      {kTraceDebug, {"ERROR: e", "DEBUG: d", "ERROR: seven"}},
      {kTraceInfo, {"ERROR: e", "DEBUG: d", "INFO: i", "ERROR: seven"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.consoleLevel);
    SimWorld world;
    PlayerSettings settings;
    settings.consoleTraceLevel = c.consoleLevel;
    PlayerApp app(world.platform(), settings);
    std::vector<std::string> lines;
    app.shell.traceConsole = [&](const std::string& line) { lines.push_back(line.substr(line.find(" > ") + 3)); };
    world.runFor(1);
    lines.clear();
    ASSERT_FALSE(app.shell.Global_myTrace_Enabled);
    const std::string key = app.shell.gerarEncryptionKey();
    app.shell.myTrace(kTraceError, "e");
    app.shell.myTrace(kTraceDebug, "d");
    app.shell.myTrace(kTraceInfo, "i");
    app.shell.myTrace(7, "seven");
    app.shell.myTrace(kTraceError, "key", key);
    ASSERT_EQ(lines.size(), c.seen.size() + 1);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), c.seen);
    EXPECT_EQ(lines.back(), "ERROR: key ***") << "the same redactor as every trace line";
  }
}

TEST(Trace, SecretsNeverReachTheOutput) {
  TelemetryRun run(Files{{"telemetry.txt", kCode}});
  auto& shell = run.app->shell;
  const std::string key = shell.gerarEncryptionKey();
  ASSERT_EQ(key.size(), 32u);
  shell.resourceUrls.getURL(R"({"host":"files.atena","path":"/a.jpg","user":"u","pass":"s3cr3t p@ss"})");
  shell.myTrace(kTraceInfo, "key", key, "url", "http://u:s3cr3t%20p%40ss@host/a.jpg", "raw s3cr3t p@ss");
  run.world.runFor(1);
  const std::string file = readFile(run.telemetryFile(1));
  for (const std::string& out : {file, run.lastLineWith("key ")}) {
    EXPECT_EQ(out.find(key), std::string::npos) << out;
    EXPECT_EQ(out.find("s3cr3t"), std::string::npos) << out;
  }
  EXPECT_NE(run.lastLineWith("key ").find("key *** url http://u:***@host/a.jpg raw ***"), std::string::npos)
      << run.lastLineWith("key ");

  // The text of a file being written stays out while it is held.
  const std::string config = "<data><codigo>ABCDEFGHIJ</codigo><deviceid>0123</deviceid></data>";
  {
    auto hold = shell.traceRedactor.holdFileText(config);
    shell.myTrace(kTraceInfo, "writing config.xml:", config);
  }
  EXPECT_EQ(run.console.back().find("ABCDEFGHIJ"), std::string::npos) << run.console.back();
}

// A value from outside cannot forge a line: its control characters are written out, on the
// console and in the telemetry file alike, after the secrets are masked.
TEST(Trace, ControlCharactersInAValueAreWrittenOut) {
  TelemetryRun run(Files{{"telemetry.txt", kCode}});
  const std::string date = localDateText(run.world.platform().clock.wallMs());
  run.app->shell.myTrace(kTraceInfo, "name", "a\n" + date + " > ERROR: forged\r\t\x1b[2J\x7f");
  run.world.runFor(1);
  const std::string expected = date + " > INFO: name a\\n" + date + " > ERROR: forged\\r\\t\\x1B[2J\\x7F";
  EXPECT_EQ(run.lastLineWith("name a"), expected);
  const std::string file = readFile(run.telemetryFile(1));
  EXPECT_NE(file.find("\n" + expected + "\n"), std::string::npos) << file;
  EXPECT_EQ(file.find("\n" + date + " > ERROR: forged"), std::string::npos) << "no line of its own";
}

// A value whose text form counts its formatting.
struct Counted {
  int* formatted;
};
std::string traceText(const Counted& value) {
  ++*value.formatted;
  return "counted";
}

// Tracing off, a line that goes nowhere costs its level test alone, through the shell's trace
// and through the sink the other parts of the player trace with.
TEST(Trace, NothingIsFormattedForALineThatGoesNowhere) {
  SimWorld world;
  PlayerApp app(world.platform());
  app.shell.traceConsole = [](const std::string&) {};
  world.runFor(1);
  int formatted = 0;
  app.shell.myTrace(kTraceInfo, Counted{&formatted});
  app.store.ctx.trace(kTraceDebug, Counted{&formatted});
  EXPECT_EQ(formatted, 0);
  app.shell.Global_myTrace_Enabled = true;
  app.shell.myTrace(kTraceInfo, Counted{&formatted});
  app.store.ctx.trace(kTraceDebug, Counted{&formatted});
  EXPECT_EQ(formatted, 2);
}

TEST(DeviceKey, StableInOneInstallationDifferentInAnother) {
  TempDir installation;
  const auto keyOf = [](const std::string& storage) {
    SimOptions options;
    options.storageBase = storage;
    SimBackend backend(options);
    PlayerApp app(backend.platform());
    backend.runFor(0.1);
    return app.shell.gerarEncryptionKey();
  };
  const std::string first = keyOf(installation.path());
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
  EXPECT_EQ(keyOf(installation.path()), first) << "a second run of the same installation";
  TempDir other;
  EXPECT_NE(keyOf(other.path()), first);

  // Moved elsewhere, or restored from a backup into another folder: the same screen.
  TempDir moved;
  std::filesystem::copy(installation.path(), moved.path() + "/restored", std::filesystem::copy_options::recursive);
  EXPECT_EQ(keyOf(moved.path() + "/restored"), first);
}

}  // namespace
}  // namespace krw
