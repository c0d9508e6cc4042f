/*
 * Checks the file layer below the store: guarded writes, delayed backups, deletes, the private
 * storage root and what remains after a failure. Direct calls act before they return, while
 * asynchronous ones queue work that runs when the loop turns, so those tests look at the disk
 * before and after. Content goes to a temporary file first and takes its final name when complete,
 * which the tests on limits, process exit and inodes rely on. Guards for closing, permissions and
 * XML validity stand in front of the writes.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "StoreRig.h"
#include "platform/fs/FileSystem.h"
#include "store/DownloadAcceptance.h"
#include "store/LocalStoreLayout.h"
#include "store/XmlText.h"

namespace krw {
namespace {
namespace fs = std::filesystem;

// Counts temporary files at any depth below the root by their names. A write that ended properly,
// whether it succeeded or failed, should leave none.
int leftovers(const fs::path& root) {
  int n = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    n += FileSystem::isTempLeftover(entry.path().filename().string()) ? 1 : 0;
  }
  return n;
}

TEST(StoreFiles, WriteGuards) {
  struct Case {
    const char* name;
    bool closing, permissions;
    std::string text;
    bool validate;
    bool written;
  };
  // Validation wants a single complete root element, so two roots fail like truncated markup. The
  // empty text is refused with validation off, which shows that this guard stands apart from the
  // XML check.
  const Case cases[] = {
      {"valid XML", false, true, "<data><a>1</a></data>", true, true},
      {"plain text without validation", false, true, "1", false, true},
      {"plain text with validation", false, true, "1", true, false},
      {"truncated markup with validation", false, true, "<data><a>1</a>", true, false},
      {"two roots with validation", false, true, "<a/><b/>", true, false},
      {"empty text never empties a file", false, true, "", false, false},
      {"closing", true, true, "<data/>", true, false},
      {"permissions not settled", false, false, "<data/>", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The direct, the asynchronous and the backup write must obey the same guards. Each gets a
    // fresh rig so that no earlier result carries over, and the second of running time lets the
    // queued one finish.
    for (int op = 0; op < 3; ++op) {
      StoreRig rig;
      rig.put("f.xml", "old");
      rig.put("backup/f.xml", "old");
      rig.closing = c.closing;
      rig.permissions = c.permissions;
      if (op == 0) rig.files.salvarArquivo("f.xml", c.text, c.validate);
      if (op == 1) rig.files.salvarArquivoNativeAsync("f.xml", c.text, c.validate);
      if (op == 2) rig.files.salvarArquivoBackup("f.xml", c.text, c.validate);
      rig.runFor(1);
      EXPECT_EQ(rig.text(op == 2 ? "backup/f.xml" : "f.xml"), c.written ? c.text : "old") << "operation " << op;
    }
  }
}

TEST(StoreFiles, AsynchronousWritesAndDeletesCompleteLater) {
  StoreRig rig;
  rig.put("gone", "x");
  rig.files.salvarArquivoNativeAsync("breakpoint", "u::1::2", false);
  rig.files.apagarArquivo("gone");
  rig.files.salvarArquivoAsync("cache/xmls/s.xml", "<items/>");
  // Nothing may have changed yet, although all three calls have returned.
  EXPECT_FALSE(rig.exists("breakpoint"));
  EXPECT_TRUE(rig.exists("gone"));
  // One turn of the loop completes the native write and the delete; the other asynchronous write
  // waits for two frames.
  rig.loop.runDue();
  EXPECT_EQ(rig.text("breakpoint"), "u::1::2");
  EXPECT_FALSE(rig.exists("gone"));
  rig.runFor(0.39);
  EXPECT_FALSE(rig.exists("cache/xmls/s.xml")) << "two frames at 5 fps are 0.4 s";
  rig.runFor(0.02);
  EXPECT_EQ(rig.text("cache/xmls/s.xml"), "<items/>") << "missing folders are created";
}

TEST(StoreFiles, EachWriteGetsItsOwnBackupCopyWhoseGuardsApplyWhenMade) {
  StoreRig rig;
  rig.files.scheduleBackup("config.xml", "<data>1</data>");
  rig.runFor(2);
  rig.files.scheduleBackup("config.xml", "<data>2</data>");
  // The copies are due at 7.5 s and at 2 + 7.5 = 9.5 s. The clock stops at 7.49, 7.51 and 9.51 s,
  // so the first copy appears with its own text although a newer one is already waiting.
  rig.runFor(5.49);
  EXPECT_FALSE(rig.exists("backup/config.xml"));
  rig.runFor(0.02);
  EXPECT_EQ(rig.text("backup/config.xml"), "<data>1</data>");
  rig.runFor(2);
  EXPECT_EQ(rig.text("backup/config.xml"), "<data>2</data>");

  rig.files.scheduleBackup("config.xml", "<data>3</data>");
  // The third copy was scheduled while the store was open, but it is dropped because the store is
  // closing when it falls due.
  rig.closing = true;
  rig.runFor(10);
  EXPECT_EQ(rig.text("backup/config.xml"), "<data>2</data>");
}

TEST(StoreFiles, ReadsAndTestsWorkWhileClosingButDeletesDoNot) {
  StoreRig rig;
  rig.put("breakpoint", "u::1::2");
  rig.closing = true;
  EXPECT_EQ(rig.files.lerArquivo("breakpoint"), "u::1::2");
  EXPECT_TRUE(rig.files.existeArquivo("breakpoint"));
  // The refusal is reported at once, and the following second of running time proves that no
  // delete was queued behind it.
  EXPECT_FALSE(rig.files.apagarArquivo("breakpoint"));
  rig.runFor(1);
  EXPECT_TRUE(rig.exists("breakpoint"));
}

TEST(StoreFiles, NativePathsAndBackups) {
  StoreRig rig;
  rig.put("empty.html", "");
  rig.put("backup/access.xml", "<arquivos/>");
  rig.put("backup/config.xml", "<data>");
  EXPECT_FALSE(rig.files.arquivoNativePath("missing.html"));
  // An empty file still has a native path, since only its existence counts here.
  const auto native = rig.files.arquivoNativePath("empty.html");
  ASSERT_TRUE(native);
  EXPECT_EQ(fs::path(*native), fs::weakly_canonical(rig.root() / "empty.html"));
  EXPECT_TRUE(rig.files.existeArquivoBackup("access.xml"));
  EXPECT_TRUE(rig.files.pegarArquivoBackup("access.xml"));
  // The existence test does not look inside the file, so it answers true for the same broken
  // backup that the read below rejects.
  EXPECT_TRUE(rig.files.existeArquivoBackup("config.xml"));
  EXPECT_FALSE(rig.files.pegarArquivoBackup("config.xml")) << "a backup that does not parse gives nothing";
  EXPECT_FALSE(rig.files.pegarArquivoBackup("activity.xml"));
}

TEST(StoreFiles, RecursiveDeleteKeepsTheFolders) {
  StoreRig rig;
  rig.put("backup/config.xml", "a");
  rig.put("backup/deep/x/y.txt", "b");
  rig.files._apagarRecursivo("backup");
  EXPECT_TRUE(rig.exists("backup/config.xml")) << "asynchronous";
  rig.loop.runDue();
  EXPECT_FALSE(rig.exists("backup/config.xml"));
  EXPECT_FALSE(rig.exists("backup/deep/x/y.txt"));
  EXPECT_TRUE(fs::is_directory(rig.root() / "backup/deep/x"));
  rig.files._apagarRecursivo("backup/none");
  rig.files._apagarRecursivo("backup/deep/x/y.txt");  // a plain file: nothing
}

TEST(StoreFiles, TheStorageRootIsForItsOwnerOnly) {
  StoreRig rig;
  ASSERT_TRUE(rig.files.salvarArquivo("config.xml", "<data/>"));
  EXPECT_EQ(fs::status(rig.root()).permissions() & fs::perms::all, fs::perms::owner_all);

  // The first rig has its root created by the write; this one is given a root that already exists
  // with mode 0777, which must be narrowed to 0700 as well.
  StoreRig widened;
  fs::create_directories(widened.root());
  fs::permissions(widened.root(), fs::perms::all);
  widened.files.setRoot(widened.root());
  ASSERT_TRUE(widened.files.salvarArquivo("config.xml", "<data/>"));
  EXPECT_EQ(fs::status(widened.root()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(StoreFiles, InputOutputErrorsAreTracedAndAnsweredNotThrown) {
  StoreRig rig;
  rig.put("logs", "a plain file where a folder should be");
  fs::create_directories(rig.root() / "adir");
  EXPECT_FALSE(rig.files.salvarArquivo("logs/error.log", "line", false));
  // True only says that the write was queued. It fails in the next turn of the loop, where the
  // error can no longer reach the caller and goes to the trace.
  EXPECT_TRUE(rig.files.salvarArquivoNativeAsync("logs/error.log", "line", false));
  rig.loop.runDue();
  EXPECT_FALSE(rig.files.writeNow("logs/x", "y"));
  EXPECT_EQ(rig.files.lerArquivo("adir"), "");
  EXPECT_EQ(rig.files.lerArquivo("missing"), "");
  // A folder is not removed, even an empty one, and the call answers false instead of throwing.
  EXPECT_FALSE(rig.files.removeNow("adir"));
  EXPECT_TRUE(fs::is_directory(rig.root() / "adir"));
  EXPECT_FALSE(rig.traceLines.empty());
}

// A write that fails half-way (here: the file-size limit, as a full disk would) leaves the old
// file and no partial one.
TEST(StoreFiles, AWriteThatFailsHalfWayLeavesTheOldFile) {
  StoreRig rig;
  rig.put("cache/video/v.mp4", "old");
  const std::string big(64 * 1024, 'v');
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  // Crossing the size limit normally kills the process with this signal. Ignored, it turns into a
  // failed write call, which is the error path wanted here.
  auto previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, because a process without privileges could not raise the hard
  // one again. At 16 KiB it cuts the 64 KiB text after a quarter.
  small.rlim_cur = 16 * 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool written = rig.files.writeNow("cache/video/v.mp4", big);
  // Limit and signal handling are process-wide, so they are restored before any expectation can
  // fail or another test can run.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);

  EXPECT_FALSE(written);
  EXPECT_EQ(rig.text("cache/video/v.mp4"), "old");
  EXPECT_EQ(leftovers(rig.root()), 0);
}

// The process dies in the middle of a cache write: nothing appears under the final name, and
// the next start removes what the write left.
TEST(StoreFiles, AnExitInTheMiddleOfAWriteLeavesNoFileUnderTheFinalName) {
  StoreRig rig;
  const std::string big(256 * 1024, 'v');
  // The limit and the fatal signal are set up in a child process, so only the child dies, while
  // the parent examines the files both of them see.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit small {};
    getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = 32 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    signal(SIGXFSZ, SIG_DFL);  // the kernel ends the process in the middle of the write
    rig.files.writeNow("cache/video/v.mp4", big);
    // Reached only if the write was not cut short; the parent then sees a normal exit and its
    // assertion fails. Leaving this way also keeps the child out of the parent's test teardown.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the write was cut short";
  EXPECT_FALSE(rig.exists("cache/video/v.mp4"));
  // The one leftover shows that the child died after it had begun writing; without it the check
  // after the restart would prove nothing.
  EXPECT_EQ(leftovers(rig.root()), 1);

  StoreRig nextRun;
  // Taking over an existing root is the moment when leftovers of an earlier run are removed.
  nextRun.files.setRoot(rig.root());
  EXPECT_EQ(leftovers(rig.root()), 0);
  EXPECT_FALSE(nextRun.cacheFiles.is_resource_cached("video", "v.mp4", "R"));
}

TEST(StoreFiles, XmlFileForm) {
  pugi::xml_document doc;
  // The source has neither declaration nor spacing. The expected text is compared byte for byte:
  // two spaces per level, a space before the slash of an empty element, no final line ending.
  doc.load_string("<data><codigo/><ativacao>0</ativacao><entretenimentos><path>p</path></entretenimentos></data>");
  EXPECT_EQ(xmlFileForm(doc),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<data>\n"
            "  <codigo />\n"
            "  <ativacao>0</ativacao>\n"
            "  <entretenimentos>\n"
            "    <path>p</path>\n"
            "  </entretenimentos>\n"
            "</data>");
}

TEST(StoreFiles, DownloadAcceptance) {
  struct Case {
    uint64_t received;
    uint32_t announced;
    int status;
    bool accepted;
  };
  // With an announced length, the count must match exactly and the status must be one of those
  // marked true; 206 is refused even with 1000 of 1000 bytes. With 0 announced the lengths are not
  // compared: 500 bytes pass with 200 but not with 302, and an empty body passes with 200.
  const Case cases[] = {
      {1000, 1000, 304, true},  {1000, 1000, 200, true}, {1000, 1000, 302, true},  {1000, 1000, 307, true},
      {1000, 1000, 308, true},  {999, 1000, 200, false}, {1001, 1000, 200, false}, {1000, 1000, 404, false},
      {1000, 1000, 206, false}, {500, 0, 200, true},     {500, 0, 302, false},     {0, 0, 200, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pode_saveResourceToCache(c.received, c.announced, c.status), c.accepted)
        << c.received << " of " << c.announced << " with " << c.status;
  }
}

// A process stopped at any change leaves the files as that moment left them: narrowing the
// root's mode is a change like any other, so a stop just before it leaves the mode as it was and
// the write that needed it is not made; once the stop is over the next write does both.
TEST(StoreFiles, AStopBeforeTheRootIsNarrowedLeavesTheRootAndItsFilesAsTheyWere) {
  StoreRig rig;
  rig.put("config.xml", "<data>old</data>");
  // Mode 0750 is wider than the store allows, so the next write has to narrow the root before it
  // touches the file.
  const auto widened = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
  fs::permissions(rig.root(), widened);
  {
    FileSystem::StopAfter stop(1);  // the root's folder check, then nothing
    EXPECT_FALSE(rig.files.salvarArquivo("config.xml", "<data>new</data>"));
    // Shows that the write failed because of the stop and not for some other reason.
    EXPECT_TRUE(FileSystem::StopAfter::reached());
  }
  EXPECT_EQ(fs::status(rig.root()).permissions() & fs::perms::all, widened);
  EXPECT_EQ(rig.text("config.xml"), "<data>old</data>");
  EXPECT_TRUE(std::any_of(rig.traceLines.begin(), rig.traceLines.end(), [](const std::string& line) {
    return line.find("cannot prepare the storage root") != std::string::npos;
  }));

  ASSERT_TRUE(rig.files.salvarArquivo("config.xml", "<data>new</data>"));
  EXPECT_EQ(fs::status(rig.root()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(rig.text("config.xml"), "<data>new</data>");
}

// Writes and deletes queued for the next round belong to the store: a store that goes first
// leaves none of them to run on the loop, which goes on.
TEST(StoreFiles, QueuedWritesAndDeletesEndWithTheStore) {
  StoreRig rig;
  rig.put("old.xml", "<old/>");
  rig.put("backup/old.xml", "<old/>");
  // A second store shares the rig's clock, timers and directory, so it can be destroyed while the
  // loop that holds its queued work lives on.
  auto store =
      std::make_unique<LocalStore>(StoreContext{rig.clock, rig.timers}, storageDirectoriesBelow(rig.dir.path()));
  store->ctx.permissionsSettled = [] { return true; };
  store->chooseStorageRoot(true, true);
  // These assertions make sure that work really was queued; otherwise the checks at the end would
  // pass without testing anything.
  ASSERT_TRUE(store->files.salvarArquivoNativeAsync("new.xml", "<new/>"));
  ASSERT_TRUE(store->files.apagarArquivo("old.xml"));
  store->files._apagarRecursivo("backup");
  store.reset();
  // A full minute gives the loop ample time to run anything that had survived the store.
  rig.runFor(60);
  EXPECT_FALSE(rig.exists("new.xml"));
  EXPECT_TRUE(rig.exists("old.xml"));
  EXPECT_TRUE(rig.exists("backup/old.xml"));
}

// Gives 0 for a file that is missing, so a deleted file that is written again also counts as
// changed.
ino_t inodeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Saving what the file already holds changes nothing on the disk; a file that changed behind
// the store's back since its last write (its bytes, its mode, its presence) is written again.
TEST(StoreFiles, ASaveOfUnchangedContentIsSkippedOnlyWhileTheDiskStillHoldsIt) {
  // The edit to xyz has the same length as the old text, so comparing sizes would not be enough to
  // notice it.
  const struct {
    const char* name;
    std::function<void(StoreRig&)> meanwhile;
    bool rewritten;
  } cases[] = {
      {"nothing happened", [](StoreRig&) {}, false},
      {"edited outside", [](StoreRig& r) { r.put("config.xml", "<data>edit</data>"); }, true},
      {"same length edited", [](StoreRig& r) { r.put("config.xml", "<data>xyz</data>"); }, true},
      {"mode widened",
       [](StoreRig& r) { fs::permissions(r.root() / "config.xml", fs::perms::others_read, fs::perm_options::add); },
       true},
      {"deleted", [](StoreRig& r) { fs::remove(r.root() / "config.xml"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreRig rig;
    ASSERT_TRUE(rig.files.salvarArquivo("config.xml", "<data>old</data>"));
    c.meanwhile(rig);
    // Taken after the outside change, so that only the second save can alter it. A rewrite puts a
    // new file in place of the old one, and the two exist side by side until then, so their inodes
    // differ.
    const ino_t before = inodeOf(rig.root() / "config.xml");
    ASSERT_TRUE(rig.files.salvarArquivo("config.xml", "<data>old</data>"));
    EXPECT_EQ(inodeOf(rig.root() / "config.xml") != before, c.rewritten);
    EXPECT_EQ(rig.text("config.xml"), "<data>old</data>");
    // Whether skipped or rewritten, the file ends with mode 0600; in the widened case the rewrite
    // is what brings it back.
    EXPECT_EQ(fs::status(rig.root() / "config.xml").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST(StoreFiles, StorageRootChoice) {
  // Only paths are computed here, so the base folder need not exist.
  const auto dirs = storageDirectoriesBelow("/base");
  const auto below10 = chooseStorageRoot(dirs, false, layout::kCorporateEditionFolder);
  EXPECT_EQ(below10.root(), fs::path("/base/shared/AndroiAppKerrowan/"));
  // With true the folder name passed in has no effect: ANDROID_FOLDER_PATH stays empty and the
  // root is the private directory itself.
  const auto from10 = chooseStorageRoot(dirs, true, layout::kCorporateEditionFolder);
  EXPECT_EQ(from10.ANDROID_FOLDER_PATH, "");
  EXPECT_EQ(from10.root(), fs::path("/base/private/"));

  StoreRig rig;
  rig.store.chooseStorageRoot(false, false);
  // The store holds its root in canonical form, without links or a closing slash, so the expected
  // path is brought into that form too.
  EXPECT_EQ(rig.files.root(), fs::weakly_canonical(fs::path(rig.dir.path()) / "shared/Sorvinel"));
  // The application directory stays the private one even while the storage root lies in the shared
  // one.
  EXPECT_EQ(rig.store.applicationDirectoryNativePath(), (fs::path(rig.dir.path()) / "private").string());
}

}  // namespace
}  // namespace krw
