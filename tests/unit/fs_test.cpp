#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathText.h"
#include "platform/fs/StorageLock.h"
#include "platform/loop/EventLoop.h"
#include "platform/sim/SimClock.h"

namespace krw {
namespace {

mode_t modeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

struct FsFixture : ::testing::Test {
  TempDir dir;
  SimClock clock;
  EventLoop loop{clock};
  FileSystem fs{loop};

  std::vector<std::string> namesIn(const std::string& folder) {
    return FileSystem::list(folder).value.value_or(std::vector<std::string>{});
  }
};

TEST(FileSystemNames, RelativePathsFromOutsideMustStayBelowTheirFolder) {
  const std::pair<std::string, bool> cases[] = {
      {"a.html", true},
      {"./a.html", true},
      {"assets/app/logo.png", true},
      {"folder/", true},
      {"a..b/c..d.html", true},
      {"...", true},
      {"", false},
      {"..", false},
      {"../evil", false},
      {"a/../../evil", false},
      {"a/..", false},
      {"/etc/passwd", false},
      {"..\\evil", false},
      {"a\\b", false},
      {"C:/evil", false},
      {"c:evil", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& [path, safe] : cases) EXPECT_EQ(FileSystem::isSafeRelativePath(path), safe) << path;
}

// The normal form decides whether a folder may be joined without resolving it: a path that is
// not normal must never come out unchanged.
TEST(PathText, JoinSplitAndNormalForm) {
  const struct {
    std::string path, normal, parent, name;
  } cases[] = {
      {"/a/b.jpg", "/a/b.jpg", "/a", "b.jpg"},
      {"/a/b/", "/a/b/", "/a/b", ""},
      {"/a", "/a", "/", "a"},
      {"/", "/", "/", ""},
      {"a", "a", "", "a"},
      {"", "", "", ""},
      {"/a//b", "/a/b", "/a", "b"},
      {"/a/./b/../c", "/a/c", "/a/./b/..", "c"},
      {"/a/b/..", "/a/", "/a/b", ".."},
      {"/a/.", "/a/", "/a", "."},
      {"/../a", "/a", "/..", "a"},
      {"a/../../b", "../b", "a/../..", "b"},
      {"a/..", ".", "a", ".."},
      {"//a", "/a", "/", "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(lexicallyNormal(c.path), c.normal);
    EXPECT_EQ(parentPath(c.path), c.parent);
    EXPECT_EQ(fileName(c.path), c.name);
  }
  const struct {
    std::string folder, name, joined;
  } joins[] = {{"/a", "b/c", "/a/b/c"}, {"/a/", "b", "/a/b"}, {"/a", "", "/a/"}, {"", "b", "b"}, {"/a", "/b", "/b"}};
  for (const auto& j : joins) EXPECT_EQ(joinPath(j.folder, j.name), j.joined) << j.folder << " + " << j.name;
}

TEST_F(FsFixture, WritesCreateMissingFoldersAndReadBack) {
  const std::string bytes("a\0b\xFF\n", 5);
  ASSERT_TRUE(FileSystem::writeBytes(dir / "cache/xmls/sub.xml", bytes));
  EXPECT_EQ(FileSystem::readBytes(dir / "cache/xmls/sub.xml").value, bytes);
  ASSERT_TRUE(FileSystem::writeBytes(dir / "cache/xmls/sub.xml", "short"));
  EXPECT_EQ(FileSystem::readBytes(dir / "cache/xmls/sub.xml").value, "short");
  ASSERT_TRUE(FileSystem::writeBytes(dir / "empty", ""));
  EXPECT_EQ(FileSystem::readBytes(dir / "empty").value, "");

  ASSERT_TRUE(FileSystem::append(dir / "logs/error.log", "one\n"));
  ASSERT_TRUE(FileSystem::append(dir / "logs/error.log", "two\n"));
  EXPECT_EQ(FileSystem::readBytes(dir / "logs/error.log").value, "one\ntwo\n");
}

TEST_F(FsFixture, TextReadingDropsAByteOrderMark) {
  ASSERT_TRUE(FileSystem::writeBytes(dir / "telemetry.txt",
                                     "\xEF\xBB\xBF"
                                     "8390274617+50382"));
  EXPECT_EQ(FileSystem::readText(dir / "telemetry.txt").value, "8390274617+50382");
  EXPECT_EQ(FileSystem::readBytes(dir / "telemetry.txt").value->size(), 19u);
}

TEST_F(FsFixture, FailuresAreResultsWithReasons) {
  ASSERT_TRUE(FileSystem::writeBytes(dir / "file", "x"));
  const std::string missing = dir / "missing";
  const std::string underFile = dir / "file/child";
  struct Case {
    const char* name;
    std::function<std::string()> error;  // "" when the operation wrongly succeeded
  };
  const Case cases[] = {
      {"read missing", [&] { return FileSystem::readBytes(missing).error; }},
      {"read folder", [&] { return FileSystem::readBytes(dir.path()).error; }},
      {"read relative", [&] { return FileSystem::readText("relative/config.xml").error; }},
      {"write relative", [&] { return FileSystem::writeBytes("config.xml", "x").error; }},
      {"write empty path", [&] { return FileSystem::writeBytes("", "x").error; }},
      {"write under a file", [&] { return FileSystem::writeBytes(underFile, "x").error; }},
      {"write over a folder", [&] { return FileSystem::writeBytes(dir.path(), "x").error; }},
      {"append under a file", [&] { return FileSystem::append(underFile, "x").error; }},
      {"list missing", [&] { return FileSystem::list(missing).error; }},
      {"list a file", [&] { return FileSystem::list(dir / "file").error; }},
      {"size of missing", [&] { return FileSystem::fileSize(missing).error; }},
      {"size of folder as file", [&] { return FileSystem::fileSize(dir.path()).error; }},
      {"folder size of missing", [&] { return FileSystem::folderSize(missing).error; }},
      {"free space of missing", [&] { return FileSystem::freeSpace(missing).error; }},
      {"rename missing", [&] { return FileSystem::rename(missing, dir / "to").error; }},
      {"makeDirs through a file", [&] { return FileSystem::makeDirs(underFile).error; }},
      {"makeDirs over a file", [&] { return FileSystem::makeDirs(dir / "file").error; }},
      {"remove relative", [&] { return FileSystem::remove("cache").error; }},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.error().empty()) << c.name;
  EXPECT_NE(FileSystem::readBytes(missing).error.find(missing), std::string::npos);
  EXPECT_FALSE(FileSystem::exists("file"));
  EXPECT_EQ(FileSystem::readBytes(dir / "file").value, "x");
}

TEST_F(FsFixture, ExistenceListingAndRemoval) {
  ASSERT_TRUE(FileSystem::writeBytes(dir / "cache/b.jpg", "b"));
  ASSERT_TRUE(FileSystem::writeBytes(dir / "cache/a.jpg", "a"));
  ASSERT_TRUE(FileSystem::makeDirs(dir / "cache/sub/deeper"));
  EXPECT_EQ(namesIn(dir / "cache"), (std::vector<std::string>{"a.jpg", "b.jpg", "sub"}));
  EXPECT_TRUE(FileSystem::exists(dir / "cache/a.jpg"));
  EXPECT_FALSE(FileSystem::isDir(dir / "cache/a.jpg"));
  EXPECT_TRUE(FileSystem::isDir(dir / "cache/sub"));

  EXPECT_TRUE(FileSystem::remove(dir / "cache/a.jpg"));
  EXPECT_FALSE(FileSystem::exists(dir / "cache/a.jpg"));
  EXPECT_TRUE(FileSystem::remove(dir / "cache/a.jpg")) << "a missing path is already removed";
  EXPECT_TRUE(FileSystem::remove(dir / "cache"));
  EXPECT_FALSE(FileSystem::exists(dir / "cache"));
}

TEST_F(FsFixture, RemovingATreeLeavesWhatALinkPointsTo) {
  ASSERT_TRUE(FileSystem::writeBytes(dir / "outside/keep.txt", "keep"));
  ASSERT_TRUE(FileSystem::makeDirs(dir / "tree"));
  std::filesystem::create_directory_symlink(dir / "outside", dir / "tree/link");
  EXPECT_TRUE(FileSystem::remove(dir / "tree"));
  EXPECT_EQ(FileSystem::readBytes(dir / "outside/keep.txt").value, "keep");
}

// A path that passes holds no link anywhere, so its canonical form is the path as written.
TEST_F(FsFixture, LinkFreePathsAreToldFromPathsThroughLinks) {
  const std::string root = std::filesystem::canonical(dir.path()).string() + "/root/";
  const std::string outside = std::filesystem::canonical(dir.path()).string() + "/outside/";
  ASSERT_TRUE(FileSystem::writeBytes(root + "sub/a.jpg", "a"));
  ASSERT_TRUE(FileSystem::writeBytes(outside + "b.jpg", "b"));
  std::filesystem::create_directory_symlink(outside, root + "out");
  std::filesystem::create_directory_symlink(root + "sub", root + "alias");
  std::filesystem::create_symlink(outside + "b.jpg", root + "sub/b.jpg");
  std::filesystem::create_symlink(root + "gone", root + "dangling");
  const std::pair<std::string, bool> cases[] = {
      {root + "sub/a.jpg", true},
      {root + "sub/missing.jpg", true},
      {root + "missing/deeper/x", true},
      {root + "sub/a.jpg/x", true},
      {"/", true},
      {root + "out/b.jpg", false},
      {root + "out/missing", false},
      {root + "alias/a.jpg", false},
      {root + "sub/b.jpg", false},
      {root + "dangling", false},
      {root + "dangling/x", false},
      {"root/sub/a.jpg", false},
      {"", false},
  };
  for (const auto& [path, linkFree] : cases) EXPECT_EQ(FileSystem::isLinkFree(path), linkFree) << path;
}

TEST_F(FsFixture, SizesAndFreeSpace) {
  ASSERT_TRUE(FileSystem::writeBytes(dir / "root/a", std::string(100, 'a')));
  ASSERT_TRUE(FileSystem::writeBytes(dir / "root/sub/b", std::string(23, 'b')));
  ASSERT_TRUE(FileSystem::writeBytes(dir / "big", std::string(5000, 'c')));
  std::filesystem::create_symlink(dir / "big", dir / "root/link-to-big");
  EXPECT_EQ(FileSystem::fileSize(dir / "root/a").value, 100u);
  EXPECT_EQ(FileSystem::folderSize(dir / "root").value, 123u) << "links are not followed";
  const FsResult<uint64_t> free = FileSystem::freeSpace(dir.path());
  ASSERT_TRUE(free) << free.error;
  EXPECT_GT(*free.value, 0u);
}

TEST_F(FsFixture, RenameMovesIntoNewFoldersAndReplaces) {
  ASSERT_TRUE(FileSystem::writeBytes(dir / "from", "new"));
  ASSERT_TRUE(FileSystem::writeBytes(dir / "backup/to", "old"));
  ASSERT_TRUE(FileSystem::rename(dir / "from", dir / "backup/to"));
  EXPECT_EQ(FileSystem::readBytes(dir / "backup/to").value, "new");
  EXPECT_FALSE(FileSystem::exists(dir / "from"));
  ASSERT_TRUE(FileSystem::rename(dir / "backup/to", dir / "a/b/c"));
  EXPECT_EQ(FileSystem::readBytes(dir / "a/b/c").value, "new");
}

TEST_F(FsFixture, MakeDirsGivesEachNewFolderExactlyItsMode) {
  const mode_t previous = ::umask(077);
  const FsStatus shared = FileSystem::makeDirs(dir / "shared/one", 0755);
  const FsStatus root = FileSystem::makeDirs(dir / "private/root/", 0700);
  ::umask(previous);
  ASSERT_TRUE(shared) << shared.error;
  ASSERT_TRUE(root) << root.error;
  EXPECT_EQ(modeOf(dir / "shared"), 0755u);
  EXPECT_EQ(modeOf(dir / "shared/one"), 0755u);
  EXPECT_EQ(modeOf(dir / "private/root"), 0700u);
  EXPECT_EQ(modeOf(dir.path()), 0700u) << "an existing folder keeps its mode";
  EXPECT_TRUE(FileSystem::makeDirs(dir / "private/root", 0700)) << "existing folders are fine";
}

// ---- atomic replace --------------------------------------------------------------------------

// Synced, or unsynced as on the simulated device, where the old name goes before the rename.
TEST_F(FsFixture, AtomicReplaceSwapsTheWholeFile) {
  for (const bool synced : {true, false}) {
    SCOPED_TRACE(synced ? "synced" : "unsynced");
    TempDir folder;
    const auto unsynced = synced ? nullptr : std::make_unique<FileSystem::NoSync>();
    const std::string config = folder / "config.xml";
    ASSERT_TRUE(FileSystem::atomicReplace(config, "<config>first</config>"));
    ASSERT_TRUE(FileSystem::atomicReplace(config, "<config>second</config>", 0600));
    EXPECT_EQ(FileSystem::readBytes(config).value, "<config>second</config>");
    EXPECT_EQ(modeOf(config), 0600u);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"config.xml"}) << "no temporary is left";
    ASSERT_TRUE(FileSystem::atomicReplace(folder / "new/folder/file", "x"));
    EXPECT_EQ(FileSystem::readBytes(folder / "new/folder/file").value, "x");
  }
}

TEST_F(FsFixture, ReplaceInterruptedBeforeTheRenameKeepsTheOldFile) {
  const std::string config = dir / "config.xml";
  ASSERT_TRUE(FileSystem::writeBytes(config, "<config>old</config>"));
  // A crash after the temporary is written and synced, before it is renamed over the target.
  const FsResult<std::string> temp = FileSystem::writeTemp(config, "<config>new</config>");
  ASSERT_TRUE(temp) << temp.error;
  EXPECT_EQ(FileSystem::readBytes(config).value, "<config>old</config>");
  EXPECT_EQ(std::filesystem::path(*temp.value).parent_path(), std::filesystem::path(dir.path()));
  EXPECT_TRUE(FileSystem::isTempLeftover(std::filesystem::path(*temp.value).filename().string()));
  EXPECT_EQ(FileSystem::readBytes(*temp.value).value, "<config>new</config>");

  // The next start cleans up; only temporaries go.
  ASSERT_TRUE(FileSystem::writeTemp(dir / "cache/img/a.jpg", "partial"));
  ASSERT_TRUE(FileSystem::writeBytes(dir / "cache/img/b.jpg", "kept"));
  EXPECT_EQ(FileSystem::removeTempLeftovers(dir.path()), 2u);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"cache", "config.xml"}));
  EXPECT_EQ(namesIn(dir / "cache/img"), std::vector<std::string>{"b.jpg"});
  EXPECT_EQ(FileSystem::readBytes(config).value, "<config>old</config>");
}

TEST_F(FsFixture, FailedReplaceLeavesTargetAndNoTemporary) {
  for (const bool synced : {true, false}) {
    SCOPED_TRACE(synced ? "synced" : "unsynced");
    TempDir folder;
    const auto unsynced = synced ? nullptr : std::make_unique<FileSystem::NoSync>();
    ASSERT_TRUE(FileSystem::writeBytes(folder / "folder/inside", "x"));
    const FsStatus status = FileSystem::atomicReplace(folder / "folder", "bytes");
    EXPECT_FALSE(status);
    EXPECT_FALSE(status.error.empty());
    EXPECT_EQ(FileSystem::readBytes(folder / "folder/inside").value, "x");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"folder"});
  }
}

TEST_F(FsFixture, ReplaceWorksForTheLongestFileNames) {
  const std::string longName(255, 'n');
  ASSERT_TRUE(FileSystem::atomicReplace(dir / longName, "x"));
  EXPECT_EQ(FileSystem::readBytes(dir / longName).value, "x");
}

// ---- asynchronous variants -------------------------------------------------------------------

TEST_F(FsFixture, AsyncWorkCompletesOnTheLoopInOrder) {
  std::vector<std::string> events;
  fs.writeAsync(dir / "activity.xml", "one", [&](FsStatus s) { events.push_back(s ? "wrote" : s.error); });
  fs.appendAsync(dir / "activity.xml", "+two", [&](FsStatus s) { events.push_back(s ? "appended" : s.error); });
  fs.readAsync(dir / "activity.xml", [&](FsResult<std::string> r) { events.push_back(r.value.value_or(r.error)); });
  fs.removeAsync(dir / "activity.xml", [&](FsStatus s) { events.push_back(s ? "removed" : s.error); });
  fs.readAsync(dir / "activity.xml", [&](FsResult<std::string> r) { events.push_back(r ? "still there" : "gone"); });
  EXPECT_TRUE(events.empty()) << "nothing completes inside the call";
  EXPECT_FALSE(FileSystem::exists(dir / "activity.xml")) << "the work itself waits for the loop";
  loop.runDue();
  EXPECT_EQ(events, (std::vector<std::string>{"wrote", "appended", "one+two", "removed", "gone"}));
}

TEST_F(FsFixture, AsyncWithoutCallbackAndWithFailure) {
  fs.writeAsync(dir / "breakpoint", "resume");
  std::string error;
  fs.writeAsync("relative", "x", [&](FsStatus s) { error = s.error; });
  loop.runDue();
  EXPECT_EQ(FileSystem::readBytes(dir / "breakpoint").value, "resume");
  EXPECT_FALSE(error.empty());
}

// Open file descriptions lock one another even within one process, which stands in here for
// the second player.
TEST(StorageLock, OneHolderAtATimeAndTheOthersAreToldWho) {
  TempDir dir;
  EXPECT_FALSE(StorageLock::heldElsewhere(dir.path()));
  EXPECT_FALSE(std::filesystem::exists(dir / StorageLock::kFileName)) << "asking creates nothing";
  {
    StorageLock first;
    ASSERT_EQ(first.take(dir.path()), "");
    EXPECT_TRUE(StorageLock::heldElsewhere(dir.path()));
    StorageLock other;
    EXPECT_EQ(other.take(dir.path()),
              dir.path() + " is in use by another player (pid " + std::to_string(::getpid()) + ")");
    EXPECT_TRUE(StorageLock::heldElsewhere(dir.path())) << "the refused one took nothing";
  }
  EXPECT_FALSE(StorageLock::heldElsewhere(dir.path())) << "gone with its holder";
  StorageLock next;
  EXPECT_EQ(next.take(dir.path()), "");
  EXPECT_NE(StorageLock().take(dir / "missing"), "");
}

}  // namespace
}  // namespace krw
