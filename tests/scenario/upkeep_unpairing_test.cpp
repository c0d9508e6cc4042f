// Unpairing and the cache wipe on a small storage root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "UpkeepWorld.h"
#include "shell/Shell.h"
#include "store/Store.h"

namespace krw::test {
namespace {

namespace fs = std::filesystem;

const char* const kCacheFiles[] = {"cache/imagem/a.png", "cache/assets/logo.png",
                                   "cache/xmls/s.xml",   "cache/entretenimentos/assets/black.html",
                                   "cache/web/x",        "cache/screenshot.jpg"};
// Deleted by unpairing but kept by a plain cache wipe, the backup copies included.
const char* const kConfigFiles[] = {"config.xml", "cache_principal.xml", "backup/config.xml",
                                    "backup/cache_principal.xml"};
// Must survive both operations. "backup/activity.xml" lies beside backups that unpairing deletes,
// so the backup folder cannot simply be emptied.
const char* const kKeptFiles[] = {"access.xml",     "accessc.txt",         "activity.xml", "breakpoint",
                                  "logs/error.log", "backup/activity.xml", "empty.html",   ".nomedia"};

// A storage root filled with all three groups of files, and counters for exits and restarts. The
// hooks capture `this`, so a rig must stay where it was built and must not be copied or moved.
struct WipeRig {
  WipeRig() : w(options()) {
    w.app->quit = [this] { ++exits; };
    w.world.backend->device.restart().setRestartHook([this] { ++restarts; });
    for (const char* f : kCacheFiles) w.writeFile(f, "x");
    for (const char* f : kConfigFiles) w.writeFile(f, "<x/>");
    for (const char* f : kKeptFiles) w.writeFile(f, "k");
    std::ofstream(outside / "secret.txt") << "mine";
    // Both links lead out of the root. A recursive deletion that followed them would destroy
    // secret.txt.
    fs::create_directory_symlink(outside.path(), w.root() + "/cache/imagem/link");
    fs::create_symlink(outside / "secret.txt", w.root() + "/cache/imagem/file-link");
  }
  static UpkeepWorld::Options options() {
    UpkeepWorld::Options o;
    o.startHandOff = false;
    return o;
  }
  bool exists(const std::string& f) { return w.fileExists(f); }

  UpkeepWorld w;
  TempDir outside;
  int exits = 0;
  int restarts = 0;
};

TEST(Unpairing, DeletionMatrixOfUnpairAndWipe) {
  for (const bool unpair : {true, false}) {
    SCOPED_TRACE(unpair ? "unpair" : "wipe");
    WipeRig r;
    if (unpair) {
      r.w.upkeep().start_desvincularTV();
      // Unpairing deletes after 5 s, whereas apagarCache has finished when it returns. From here
      // on both rounds share the same timing.
      r.w.runFor(5.01);
    } else {
      r.w.upkeep().apagarCache();
    }
    for (const char* f : kCacheFiles) EXPECT_FALSE(r.exists(f)) << f;
    for (const char* f : {"cache/imagem", "cache/xmls", "cache/entretenimentos/assets", "cache/web"})
      EXPECT_TRUE(fs::is_directory(r.w.root() + "/" + f)) << f << ": folders stay";
    for (const char* f : kConfigFiles) EXPECT_EQ(r.exists(f), !unpair) << f;
    for (const char* f : kKeptFiles) EXPECT_TRUE(r.exists(f)) << f;
    std::ifstream secret(r.outside / "secret.txt");
    std::string text;
    secret >> text;
    EXPECT_EQ(text, "mine") << "a link out of the root is not followed";
    EXPECT_TRUE(fs::is_symlink(r.w.root() + "/cache/imagem/link"));
    // The restart is due 2 + 5 = 7 s after the deletions, and the two runs end at about 6.9 s and
    // 7.1 s.
    r.w.runFor(6.9);
    EXPECT_EQ(r.restarts, 0);
    r.w.runFor(0.2);
    EXPECT_EQ(r.restarts, 1) << "2 s after the deletions, then the restart sequence's 5 s";
  }
}

TEST(Unpairing, RunsOncePerRunAndSetsTheClosingFlagAtOnce) {
  WipeRig r;
  r.w.upkeep().start_desvincularTV();
  EXPECT_TRUE(r.w.app->shell.Global_appIraFechar);
  r.w.runFor(3);
  // This call falls within the 5 s wait of the first one; the third comes after the whole sequence
  // has ended. Neither may start another.
  r.w.upkeep().start_desvincularTV();
  r.w.runFor(20);
  // Written anew because the first unpairing deleted it. A further unpairing would remove it
  // within the next 20 s.
  r.w.writeFile("config.xml", "<again/>");
  r.w.upkeep().start_desvincularTV();
  r.w.runFor(20);
  EXPECT_EQ(r.restarts, 1);
  EXPECT_TRUE(r.exists("config.xml")) << "a second unpairing in the run does nothing";
}

TEST(Unpairing, AFileGivenAsAFolderIsNotDeleted) {
  WipeRig r;
  // The rig has written this file, so the call meets an existing regular file and not a missing
  // path.
  r.w.app->store.files._apagarRecursivo("config.xml", false);
  EXPECT_TRUE(r.exists("config.xml"));
}

}  // namespace
}  // namespace krw::test
