/*
 * Runs the entertainment package check of a simulated player from the request to the files on
 * disk: a zip is downloaded, compared with its digest if one is given, unpacked aside and moved
 * into the place of the installed package. A test first writes the installed version and serves an
 * archive, then calls check() and lets simulated time pass, because the transfer needs that time.
 * Results are read from the store's fields, the requests sent and the files below the storage
 * root. The start-up gate links the cases: it is shut while a check runs, and a check that ends
 * has to open it whether or not it installed anything. The last test enters through a playlist
 * instead of check().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MediaWorld.h"
#include "SyncRig.h"
#include "ZipBuilder.h"
#include "platform/codec/Md5.h"
#include "platform/fs/FileSystem.h"
#include "shell/ComposedMessages.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::bytesOf;
using test::MediaWorld;
using test::withDeclaredSize;
using test::zipBytes;
using Fault = SimHttpTransport::Fault;

// The version file lies inside the package folder, so moving that folder carries the pages and
// their version together.
constexpr const char* kVersionFile = "cache/entretenimentos/entretenimentos.xml";

// Compared as a whole string with the file the installer writes, so the declaration, indentation
// and line breaks here have to match its output.
std::string versionFileOf(const std::string& version) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<entretenimentos>\n  <version>" + version +
         "</version>\n</entretenimentos>";
}

// Each page carries the version in its text, so pages of two packages cannot be mistaken for each
// other. The archive holds no version file: the one found after an install was written by the
// installer.
std::string packageV(const std::string& version) {
  return zipBytes({{"assets/", ""},
                   {"assets/black.html", "<html>black " + version + "</html>"},
                   {"quiz/h.html", "quiz " + version},
                   {"quiz/v.html", "quiz vertical " + version}});
}

// The player with a package of version "1" installed, and the start-up waiting for the check.
struct PackageWorld {
  explicit PackageWorld(PlayerSettings settings = {}) : m(std::move(settings)) {}

  MediaWorld m;
  // These references bind to the app that m creates, so m has to be declared before them. They do
  // not follow a reboot: once a test resets the app and boots again, it has to go through m.app()
  // instead.
  EntertainmentStatus& status = m.app().store.Global_appStatus;
  Store& store = m.app().store;

  void installVersionOne() {
    m.w.writeFile("cache/entretenimentos/assets/black.html", "<html>black 1</html>");
    // No test archive contains this page, so it shows whether an install keeps files the new
    // package lacks. The quiz pages are left out here for the opposite reason: finding one proves
    // that something of the new archive was written.
    m.w.writeFile("cache/entretenimentos/old/only-in-1.html", "old page");
    m.w.writeFile(kVersionFile, versionFileOf("1"));
  }
  // An empty md5 stands for a playlist that gives no digest. The store takes required before md5,
  // so a test that wants a digest has to pass the mode as well.
  void check(const std::string& version, const std::string& url, const std::string& required = "0",
             const std::string& md5 = "") {
    store.entretenimentos_checkUpdate(version, url, required, md5);
  }
  bool gateOpen() const { return !status.entretenimentos_em_verificacao; }
  size_t downloads(const std::string& file) const { return m.requestsTo(file); }
  std::string page(const std::string& relative) const { return m.w.readFile("cache/entretenimentos/" + relative); }
};

// Every way a check can end opens the start-up gate; a failed install keeps version "1" in place.
TEST(EntertainmentPackage, EveryCheckEndsAndAFailedInstallKeepsThePreviousVersion) {
  const std::string good = packageV("2");
  std::string upperMd5 = md5Hex(good);
  std::transform(upperMd5.begin(), upperMd5.end(), upperMd5.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  struct Case {
    const char* name;
    std::string archive;
    std::string wanted;
    std::string md5;
    size_t downloads;
    bool installs;
  };
  // A wanted version that differs from the installed one is fetched, even a lower one: "0.9"
  // replaces "1". Equal versions end the check without a request. The last row declares 1000 bytes
  // for an entry of 300000 and puts it after a good page, so a page unpacked before the failure
  // must not reach the installed folder either.
  const Case cases[] = {
      {"up to date", good, "1", "", 0, false},
      {"new version, no digest given", good, "2", "", 1, true},
      {"new version, digest given", good, "2", md5Hex(good), 1, true},
      {"new version, digest given in upper case", good, "2", upperMd5, 1, true},
      {"digest given and not matching", good, "2", std::string(32, 'f'), 1, false},
      {"corrupt zip", good.substr(0, good.size() / 2), "2", "", 1, false},
      {"not a zip at all", "<html>oops</html>", "2", "", 1, false},
      {"an older wanted version", good, "0.9", "", 1, true},
      {"an entry longer than its header says",
       withDeclaredSize(zipBytes({{"assets/black.html", "<html>black 2</html>"},
                                  {"big.html", std::string(300000, 'b')},
                                  {"quiz/h.html", "quiz 2"}}),
                        "big.html", 1000),
       "2", "", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackageWorld p;
    p.installVersionOne();
    const std::string url = p.m.serve("packages/p.zip", c.archive);
    p.check(c.wanted, url, "0", c.md5);
    p.m.runFor(2);

    EXPECT_EQ(p.downloads("packages/p.zip"), c.downloads);
    EXPECT_TRUE(p.gateOpen()) << "the start-up goes on";
    EXPECT_FALSE(p.status.baixando_entretenimentos);
    // Holds for refused archives too, since version "1" is still there and the check confirms it.
    EXPECT_TRUE(p.store.Global_entretenimentos_Installed) << "a package is there to play";
    EXPECT_FALSE(p.m.w.fileExists(".krw-install/entretenimentos")) << "no unpacked leftovers";
    EXPECT_FALSE(p.m.w.fileExists("config.xml") && p.m.w.readFile("config.xml") == "evil");
    if (c.installs) {
      EXPECT_EQ(p.store.Global_entretenimentos_VersionInstalled, c.wanted);
      EXPECT_EQ(p.m.w.readFile(kVersionFile), versionFileOf(c.wanted));
      EXPECT_EQ(p.page("assets/black.html"), "<html>black 2</html>");
      EXPECT_EQ(p.page("quiz/v.html"), "quiz vertical 2");
      EXPECT_EQ(p.page("old/only-in-1.html"), "old page") << "files the new package lacks stay";
      EXPECT_EQ(p.m.app().shell.resourceUrls.Global_URLs[url].status.success, 1);
    } else {
      EXPECT_EQ(p.store.Global_entretenimentos_VersionInstalled, "1");
      EXPECT_EQ(p.m.w.readFile(kVersionFile), versionFileOf("1"));
      EXPECT_EQ(p.page("assets/black.html"), "<html>black 1</html>") << "nothing of a refused archive is written";
      EXPECT_FALSE(p.m.w.fileExists("cache/entretenimentos/quiz/h.html"));
      EXPECT_FALSE(p.m.w.fileExists("cache/entretenimentos/big.html"));
    }
  }
}

// A body longer than a package can be, or one the free space cannot take, fails its download
// like a transfer failure and the previous version stays; nothing of it is left on disk. The
// body goes into a file below the storage root, never into memory.
TEST(EntertainmentPackage, ABodyOverTheCapOrTheFreeSpaceFailsAndKeepsThePreviousVersion) {
  // The body is some 40 KB: above the 16384 byte cap of the second row and far below the 1 MiB of
  // the others.
  const std::string archive =
      zipBytes({{"assets/black.html", "<html>black 2</html>"}, {"big.bin", bytesOf("p", 40000)}});
  struct Case {
    const char* name;
    uint64_t cap;
    std::optional<uint64_t> room;
    const char* trace;  // "": installs
  };
  // The last row has the generous cap of the first, so the free space alone decides. 1 MiB would
  // hold the 40 KB body, yet it is refused: the download wants room beyond its own size.
  const Case cases[] = {
      {"within the cap", 1 << 20, std::nullopt, ""},
      {"over the cap", 16 << 10, std::nullopt, "longer than 16384 bytes"},
      {"no room for it", 1 << 20, 1 << 20, "no room for the"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerSettings settings;
    settings.maxPackageBytes = c.cap;
    PackageWorld p(settings);
    p.installVersionOne();
    p.m.w.world.platform().fs.spaceCap = c.room;
    // At this rate the body takes about 2 s, well within the 5 s run below.
    p.m.http().setBandwidth(20000);  // the free space is looked at while the body arrives
    const std::string url = p.m.serve("packages/p.zip", archive);
    p.check("2", url);
    p.m.runFor(5);
    const bool installs = std::string(c.trace).empty();
    const auto sent = p.m.w.sentTo("packages/p.zip");
    ASSERT_EQ(sent.size(), 1u);
    // rfind with position 0 matches at the start alone, so this asks whether the target path
    // begins with the storage root.
    EXPECT_EQ(sent[0].request.saveToPath.rfind(p.m.w.root() + "/", 0), 0u) << sent[0].request.saveToPath;
    EXPECT_TRUE(p.gateOpen());
    EXPECT_EQ(p.store.Global_entretenimentos_VersionInstalled, installs ? "2" : "1");
    EXPECT_EQ(p.page("assets/black.html"), installs ? "<html>black 2</html>" : "<html>black 1</html>");
    EXPECT_TRUE(p.m.filesBelow(".krw-install").empty()) << "neither the body nor a staging folder stays";
    if (installs) continue;
    EXPECT_EQ(p.m.w.tracesWith(c.trace), 1u);
    EXPECT_EQ(p.store.Global_entretenimentos_checkUpdate_tentativas, 1) << "counted as a transfer failure";
  }
}

// The new package takes the installed one's place in one step: stopped after any number of
// file-system changes (a kill at that moment), the next start finds version 1 whole or version 2
// whole, never pages of one with the version file of the other, and nothing half made.
TEST(EntertainmentPackage, AStopAtAnyMomentOfTheInstallLeavesTheOldPackageOrTheNew) {
  // Tries 0, 1, 2 and so on permitted file-system changes, each in a fresh world. With 0 the
  // install is cut at its first change and version 1 stays. The first count the install does not
  // use up ends the loop, and that run must have installed version 2.
  for (long changes = 0;; ++changes) {
    SCOPED_TRACE(changes);
    PackageWorld p;
    p.installVersionOne();
    const std::string url = p.m.serve("packages/p.zip", packageV("2"));
    bool stopped = false;
    {
      // The limit lasts as long as this object. Its scope covers the install and the end of the
      // app, so closing down cannot tidy up past the stop, and the boot after it has a working
      // file system again.
      FileSystem::StopAfter stop(changes);
      p.check("2", url);
      p.m.runFor(2);
      // Read while the stop is still in force and before the app goes, so it tells whether the
      // install itself met the limit.
      stopped = FileSystem::StopAfter::reached();
      p.m.w.app.reset();  // the process ends with the files as they are
    }
    p.m.w.boot();  // the next start
    const std::string version = p.m.app().store.entertainment.entretenimentos_checkVersionInstalled();
    ASSERT_TRUE(version == "1" || version == "2") << version;
    EXPECT_EQ(p.page("assets/black.html"), "<html>black " + version + "</html>");
    // Version 1 has no quiz page and a missing file reads as an empty string, so either answer
    // also shows that the two packages were not mixed.
    EXPECT_EQ(p.page("quiz/v.html"), version == "2" ? "quiz vertical 2" : "");
    EXPECT_EQ(p.page("old/only-in-1.html"), "old page");
    EXPECT_FALSE(p.m.w.fileExists(".krw-install")) << "the next start clears what the install left";
    if (!stopped) {
      EXPECT_EQ(version, "2");
      break;
    }
    // Ends the test if no count ever lets the install finish; otherwise the loop would run for
    // ever.
    ASSERT_LT(changes, 500);
  }
}

// Where the file system cannot swap two folders, the installed package steps aside before the
// new one moves in; a stop between the two leaves it aside, and the next start puts it back.
TEST(EntertainmentPackage, TheNextStartPutsBackAPackageLeftAside) {
  PackageWorld p;
  p.installVersionOne();
  std::filesystem::create_directories(p.m.w.root() + "/.krw-install");
  // Builds by hand the state between the two moves: the installed package already aside under its
  // .old name, the new one still in the staging folder. The staged copy has no version file and
  // has to be discarded by the boot.
  std::filesystem::rename(p.m.w.root() + "/cache/entretenimentos", p.m.w.root() + "/.krw-install/entretenimentos.old");
  p.m.w.writeFile(".krw-install/entretenimentos/assets/black.html", "<html>black 2</html>");
  p.m.w.app.reset();
  p.m.w.boot();
  EXPECT_EQ(p.m.app().store.entertainment.entretenimentos_checkVersionInstalled(), "1");
  EXPECT_EQ(p.page("assets/black.html"), "<html>black 1</html>");
  EXPECT_EQ(p.page("old/only-in-1.html"), "old page");
  EXPECT_FALSE(p.m.w.fileExists(".krw-install"));
}

// An entry that would land outside the package folder is skipped; the rest of the package is
// installed and its version recorded.
TEST(EntertainmentPackage, AnEntryLeadingOutOfThePackageIsSkippedAndTheRestInstalled) {
  // The three forms are climbing at once, climbing after entering a real folder, and an absolute
  // path. Counted from cache/entretenimentos, the first two both lead to config.xml in the storage
  // root: the second goes into assets, back out, then up two more levels.
  for (const char* unsafe : {"../../config.xml", "assets/../../../config.xml", "/tmp/krw-evil.html"}) {
    SCOPED_TRACE(unsafe);
    PackageWorld p;
    p.installVersionOne();
    // Gives the climbing entries a real file to hit, so an overwrite would show as changed
    // content.
    p.m.w.writeFile("config.xml", "<data/>");
    const std::string url = p.m.serve(
        "packages/p.zip",
        zipBytes({{"assets/black.html", "<html>black 2</html>"}, {unsafe, "evil"}, {"quiz/h.html", "quiz 2"}}));
    p.check("2", url);
    p.m.runFor(2);

    EXPECT_EQ(p.store.Global_entretenimentos_VersionInstalled, "2");
    EXPECT_EQ(p.m.w.readFile(kVersionFile), versionFileOf("2"));
    EXPECT_EQ(p.page("assets/black.html"), "<html>black 2</html>");
    EXPECT_EQ(p.page("quiz/h.html"), "quiz 2") << "entries after the unsafe one are installed too";
    EXPECT_EQ(p.m.w.readFile("config.xml"), "<data/>");
    EXPECT_FALSE(std::filesystem::exists("/tmp/krw-evil.html"));
    EXPECT_TRUE(p.gateOpen());
  }
}

// With an older package installed a refused archive still confirms it, and the check comes
// back 1200 s later with the configuration's settings of that moment.
TEST(EntertainmentPackage, ARefusedArchiveConfirmsTheOlderPackageAndChecksAgainLater) {
  PackageWorld p;
  p.installVersionOne();
  const std::string url = p.m.serve("packages/p.zip", "not a zip");
  p.check("2", url);
  p.m.runFor(2);
  EXPECT_EQ(p.downloads("packages/p.zip"), 1u);
  EXPECT_EQ(p.store.Global_entretenimentos_checkUpdate_tentativas, 1);
  // The transfer itself succeeded, but the address is still marked with an error because its
  // archive could not be installed.
  EXPECT_EQ(p.m.app().shell.resourceUrls.Global_URLs[url].status.error, 1) << "a failed install moves the host";

  // Same address, now with a good archive. The later check takes version and address from the
  // configuration, so both are stored there before the delay runs out, and the root element is
  // created if the document is still empty.
  p.m.serve("packages/p.zip", packageV("2"));
  auto root = p.store.config.Global_Config.document_element();
  if (!root) root = p.store.config.Global_Config.append_child("data");
  auto stored = root.append_child("entretenimentos");
  stored.append_child("lastversion").text().set("2");
  stored.append_child("path").text().set(url.c_str());
  // 2 s have passed since the check, so this stops at about 1192 s, short of the 1200 s delay, and
  // the next 20 s carry it past.
  p.m.runFor(1190);
  EXPECT_EQ(p.downloads("packages/p.zip"), 1u);
  p.m.runFor(20);
  EXPECT_EQ(p.downloads("packages/p.zip"), 2u);
  EXPECT_EQ(p.store.Global_entretenimentos_VersionInstalled, "2");
  EXPECT_EQ(p.store.Global_entretenimentos_checkUpdate_tentativas, 0) << "reset by a successful install";
}

// How often a download is tried while nothing is installed and the start-up waits.
TEST(EntertainmentPackage, RetriesFollowTheRequiredMode) {
  struct Case {
    std::string required;
    bool transferFailure;  // else a rejected answer
    size_t downloads;
  };
  // An empty or unknown mode behaves like "0". In both modes a transfer failure is allowed one
  // more try than an answer that arrives but is no package: 2 against 1 for "0", 4 against 3 for
  // "1".
  const Case cases[] = {
      {"0", true, 2}, {"", true, 2}, {"x", true, 2}, {"1", true, 4}, {"0", false, 1}, {"1", false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("required '" + c.required + "', " + (c.transferFailure ? "transfer failures" : "rejected answers"));
    PackageWorld p;
    // An address that was never served gives the transfer failure. The served "junk" arrives in
    // full and is refused as an archive.
    const std::string url =
        c.transferFailure ? MediaWorld::urlOf("packages/missing.zip") : p.m.serve("packages/missing.zip", "junk");
    p.check("2", url, c.required);
    ASSERT_TRUE(p.m.w.world.runUntil([&] { return p.gateOpen(); }, 120));
    EXPECT_EQ(p.downloads("packages/missing.zip"), c.downloads);
    EXPECT_FALSE(p.store.Global_entretenimentos_Installed);
    const auto sent = p.m.w.sentTo("packages/missing.zip");
    // Send times are in microseconds; tries follow each other about 10 s apart.
    for (size_t i = 1; i < sent.size(); ++i) EXPECT_NEAR((sent[i].atUs - sent[i - 1].atUs) / 1e6, 10, 0.5);
    // At that pace 60 s would have room for about six more tries, so an unchanged count means the
    // retries have stopped.
    p.m.runFor(60);
    EXPECT_EQ(p.downloads("packages/missing.zip"), c.downloads) << "no later check is scheduled";
  }
}

TEST(EntertainmentPackage, RequiredTwoRetriesUntilTheDownloadCap) {
  PackageWorld p;
  const std::string url = MediaWorld::urlOf("packages/missing.zip");
  p.check("2", url, "2");
  ASSERT_TRUE(p.m.w.world.runUntil([&] { return p.gateOpen(); }, 400));
  EXPECT_EQ(p.downloads("packages/missing.zip"), 16u) << "the 17th check starts no download";
  // Built from the app's own locale, so the comparison holds in whichever language the player
  // runs.
  const std::string cap = ComposedMessages{p.m.app().shell.Global_Locale}.connectionProblemShort();
  EXPECT_EQ(p.m.app().shell.Global_TextoCarregando.texto, cap);
}

// The wanted version equals the installed one, so the missing address is all that keeps the
// package from being confirmed. The installed version is still read and reported.
TEST(EntertainmentPackage, AnEmptyAddressEndsTheCheckAndConfirmsNothing) {
  PackageWorld p;
  p.installVersionOne();
  p.check("1", "");
  EXPECT_TRUE(p.gateOpen());
  EXPECT_FALSE(p.store.Global_entretenimentos_Installed) << "its pages stay unplayed, and every poll checks again";
  EXPECT_EQ(p.store.Global_entretenimentos_VersionInstalled, "1");
}

// Text that is no XML and a well-formed file with an empty version both read as "0". That differs
// from the wanted "1", so the package is fetched again and the broken version file replaced.
TEST(EntertainmentPackage, AVersionFileThatIsNotXmlMeansNothingIsInstalled) {
  PackageWorld p;
  p.m.w.writeFile(kVersionFile, "version 1");
  EXPECT_EQ(p.store.entertainment.entretenimentos_checkVersionInstalled(), "0");
  p.m.w.writeFile(kVersionFile, versionFileOf(""));
  EXPECT_EQ(p.store.entertainment.entretenimentos_checkVersionInstalled(), "0");
  const std::string url = p.m.serve("packages/p.zip", packageV("1"));
  p.check("1", url);
  p.m.runFor(2);
  EXPECT_EQ(p.downloads("packages/p.zip"), 1u);
  EXPECT_EQ(p.store.Global_entretenimentos_VersionInstalled, "1");
}

TEST(EntertainmentPackage, OneDownloadAtATimeAndARestartedRunRestartsInstead) {
  {
    PackageWorld p;
    const std::string url = p.m.serve("packages/p.zip", packageV("2"));
    p.check("2", url);
    p.check("2", url);
    // Counted before any time has passed: the second check found the first download under way and
    // started none.
    EXPECT_EQ(p.status.entretenimentos_tentativas_download, 1);
    p.m.runFor(5);
    EXPECT_EQ(p.downloads("packages/p.zip"), 1u);
  }
  {
    PackageWorld p;
    p.installVersionOne();
    p.m.app().shell.Global_autoRestarted = true;
    const std::string url = p.m.serve("packages/p.zip", packageV("2"));
    p.check("2", url);
    p.m.runFor(8);  // the slots and views released, 2 s, then the restart sequence's 5 s
    EXPECT_EQ(p.downloads("packages/p.zip"), 0u);
    EXPECT_EQ(p.m.w.world.backend->device.restart().restarts(), 1) << "the ordinary start it restarts into downloads";
  }
  {
    PackageWorld p;
    p.m.app().upkeep.Global_appIraReiniciar = true;
    p.check("2", p.m.serve("packages/p.zip", packageV("2")));
    p.m.runFor(5);
    EXPECT_EQ(p.downloads("packages/p.zip"), 0u) << "a check during a restart does nothing";
    // The gate stays shut because the check returned without doing anything, and so without
    // ending.
    EXPECT_FALSE(p.gateOpen());
  }
}

// The status line while the start-up waits: the download, its percentages (each once), the install.
TEST(EntertainmentPackage, TheBootScreenShowsTheDownload) {
  PackageWorld p;
  const ComposedMessages texts{p.m.app().shell.Global_Locale};
  const std::string url = p.m.serve("packages/p.zip", zipBytes({{"assets/black.html", test::bytesOf("big", 20000)}}));
  // 20000 bytes at this rate take about 10 s, slow enough to see percentages on the way. The loop
  // below allows up to 400 steps of 0.05 s, which is 20 s.
  p.m.http().setBandwidth(2000);
  p.check("2", url);
  std::vector<std::string> shown;
  for (int i = 0; i < 400 && !p.gateOpen(); ++i) {
    const std::string now = p.m.app().shell.Global_TextoCarregando.texto;
    // Consecutive repeats are dropped, so one text standing over many steps counts once.
    if (shown.empty() || shown.back() != now) shown.push_back(now);
    p.m.runFor(0.05);
  }
  // The step that opens the gate can also change the text, and the loop then ends before reading
  // it. This picks up that last one.
  if (shown.back() != p.m.app().shell.Global_TextoCarregando.texto)
    shown.push_back(p.m.app().shell.Global_TextoCarregando.texto);
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.front(), texts.packageDownloadStart(false));
  EXPECT_EQ(shown.back(), texts.packageProgress(100));
  EXPECT_EQ(p.m.app().upkeep.Global_Status, "baixando-entretenimento");
  // Sorting a copy brings equal texts together, so a percentage that came back later, after
  // another one, is found as well.
  std::vector<std::string> sorted = shown;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "each percentage is shown once";
  // Five means the start text, 100 and at least three texts in between.
  EXPECT_GE(shown.size(), 5u) << "percentages on the way";
}

// From the main playlist to the installed package: the playlist's `md5` is stored with the other
// package settings and decides whether the archive is installed; the start-up goes on either way.
TEST(EntertainmentPackage, ThePlaylistsDigestDecidesTheInstall) {
  const std::string archive = packageV("2");
  for (const bool matching : {true, false}) {
    SCOPED_TRACE(matching ? "matching digest" : "other digest");
    const std::string md5 = matching ? md5Hex(archive) : std::string(32, 'c');
    const std::string config =
        "<entretenimentos><lastversion>2</lastversion><path>http://files.example/files/pkg/e2.zip</path>"
        "<required>0</required><md5>" +
        md5 + "</md5></entretenimentos>";
    test::SyncRig rig(test::playlistXml(config, {test::pictureItem("p1")}));
    // The archive goes where the rig serves files from, under the same pkg/e2.zip that ends the
    // path in the configuration.
    std::filesystem::create_directories(rig.content / "pkg");
    std::ofstream(rig.content / "pkg/e2.zip", std::ios::binary) << archive;
    // Pairing and loading have to succeed with the wrong digest too: a refused package does not
    // hold up the start.
    ASSERT_TRUE(rig.pairAndLoad());
    EXPECT_NE(rig.read("config.xml")->find("<md5>" + md5 + "</md5>"), std::string::npos);
    // Nothing was installed beforehand, so the version file exists exactly when the archive was
    // accepted.
    EXPECT_EQ(rig.read(kVersionFile).has_value(), matching);
    EXPECT_EQ(rig.read("cache/entretenimentos/quiz/h.html").value_or(""), matching ? "quiz 2" : "");
  }
}

}  // namespace
}  // namespace krw
