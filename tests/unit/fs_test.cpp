/*
 * Checks the file layer against real folders: path text rules, reading and writing, whole-file
 * replaces, the loop-driven variants and the lock on a storage folder. The fixture tests build a
 * small tree in a temporary folder, run operations on it and read the result back, with raw system
 * calls where modes, inodes or links matter. Failures are expected as results carrying a reason,
 * not as exceptions. Guard objects turn off syncing or swapping, or stop a replace part way, so
 * each is created before the replace it affects. The asynchronous calls do their work only once
 * the loop is run.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathText.h"
#include "platform/fs/StorageLock.h"
#include "platform/loop/EventLoop.h"
#include "platform/sim/SimClock.h"

namespace krw {
namespace {

// The mask 07777 keeps the set-id and sticky bits beside the permissions, so a stray special bit
// also fails a comparison. It follows links, and a path that cannot be read gives 0.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Uses lstat, so a link reports its own inode and not that of its target. 0 stands for a missing
// path, which the spare tests rely on to tell whether a spare exists.
ino_t inodeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The inodes of two files, in order, whichever name each has.
std::pair<ino_t, ino_t> inodesOf(const std::string& a, const std::string& b) {
  // std::minmax returns references to the two temporaries here. The declared return type copies
  // the values before those temporaries die; returning auto instead would leave dangling
  // references.
  return std::minmax(inodeOf(a), inodeOf(b));
}

// The member order matters: the loop takes the clock and the file system takes the loop, so each
// must be built after what it refers to and destroyed before it.
struct FsFixture : ::testing::Test {
  TempDir dir;
  SimClock clock;
  EventLoop loop{clock};
  FileSystem fs{loop};

  // A listing that fails comes back as an empty list, so an expectation of no names does not tell
  // an empty folder from a missing one.
  std::vector<std::string> namesIn(const std::string& folder) {
    return FileSystem::list(folder).value.value_or(std::vector<std::string>{});
  }
};

TEST(FileSystemNames, RelativePathsFromOutsideMustStayBelowTheirFolder) {
  // Only a whole ".." component counts against a path: "a..b/c..d.html" and "..." pass. "a/.." is
  // refused although it ends at the folder itself. Backslashes and drive prefixes are refused on
  // this platform too, and the last case gives its length so that the NUL byte stays inside the
  // string.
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
  // The parent and the name are cut from the text as written, without normalising: "/a/./b/../c"
  // has the parent "/a/./b/..". In the normal form of "a/../../b" the first ".." cancels "a" and
  // the second stays, giving "../b", while a ".." directly below the root is dropped, so "/../a"
  // becomes "/a".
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
  // An absolute name replaces the folder altogether, so "/a" with "/b" gives "/b". An empty name
  // still adds the separator, and an empty folder adds none.
  const struct {
    std::string folder, name, joined;
  } joins[] = {{"/a", "b/c", "/a/b/c"}, {"/a/", "b", "/a/b"}, {"/a", "", "/a/"}, {"", "b", "b"}, {"/a", "/b", "/b"}};
  for (const auto& j : joins) EXPECT_EQ(joinPath(j.folder, j.name), j.joined) << j.folder << " + " << j.name;
}

TEST_F(FsFixture, WritesCreateMissingFoldersAndReadBack) {
  // The explicit length 5 keeps the NUL inside the string; built from the literal alone, it would
  // end after "a" and the test would miss a write that stops at NUL.
  const std::string bytes("a\0b\xFF\n", 5);
  ASSERT_TRUE(FileSystem::writeBytes(dir / "cache/xmls/sub.xml", bytes));
  EXPECT_EQ(FileSystem::readBytes(dir / "cache/xmls/sub.xml").value, bytes);
  // The second write has the same length as the first, so only the content shows that the old
  // bytes were replaced and not appended to.
  ASSERT_TRUE(FileSystem::writeBytes(dir / "cache/xmls/sub.xml", "short"));
  EXPECT_EQ(FileSystem::readBytes(dir / "cache/xmls/sub.xml").value, "short");
  ASSERT_TRUE(FileSystem::writeBytes(dir / "empty", ""));
  EXPECT_EQ(FileSystem::readBytes(dir / "empty").value, "");

  ASSERT_TRUE(FileSystem::append(dir / "logs/error.log", "one\n"));
  ASSERT_TRUE(FileSystem::append(dir / "logs/error.log", "two\n"));
  EXPECT_EQ(FileSystem::readBytes(dir / "logs/error.log").value, "one\ntwo\n");
}

TEST_F(FsFixture, TextReadingDropsAByteOrderMark) {
  // The literal is split because a hex escape takes as many hex digits as follow: written in one
  // piece, \xBF would swallow the digits after it.
  ASSERT_TRUE(FileSystem::writeBytes(dir / "telemetry.txt",
                                     "\xEF\xBB\xBF"
                                     "8390274617+50382"));
  EXPECT_EQ(FileSystem::readText(dir / "telemetry.txt").value, "8390274617+50382");
  // Three bytes of mark and 16 characters of text make 19, so the mark is still in the file and
  // only readText drops it.
  EXPECT_EQ(FileSystem::readBytes(dir / "telemetry.txt").value->size(), 19u);
}

TEST_F(FsFixture, FailuresAreResultsWithReasons) {
  ASSERT_TRUE(FileSystem::writeBytes(dir / "file", "x"));
  const std::string missing = dir / "missing";
  const std::string underFile = dir / "file/child";
  // Each operation is wrapped in a function so that it runs in the checking loop below, where a
  // failure is reported under the name of its case.
  struct Case {
    const char* name;
    std::function<std::string()> error;  // "" when the operation wrongly succeeded
  };
  // The lambdas capture by reference, so the folder and the two path strings must outlive the
  // table. Relative paths are refused even where the operation itself would be possible, which
  // keeps results independent of the working folder.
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
  // The reason has to name the path, or a log line would not tell which file failed.
  EXPECT_NE(FileSystem::readBytes(missing).error.find(missing), std::string::npos);
  EXPECT_FALSE(FileSystem::exists("file"));
  // Several cases above tried to write, append or create folders through this file; its content
  // shows that none of them altered it.
  EXPECT_EQ(FileSystem::readBytes(dir / "file").value, "x");
}

TEST_F(FsFixture, ExistenceListingAndRemoval) {
  ASSERT_TRUE(FileSystem::writeBytes(dir / "cache/b.jpg", "b"));
  ASSERT_TRUE(FileSystem::writeBytes(dir / "cache/a.jpg", "a"));
  ASSERT_TRUE(FileSystem::makeDirs(dir / "cache/sub/deeper"));
  // b.jpg was written first, yet a.jpg is expected first: the listing is sorted, gives bare names
  // and includes subfolders.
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
  // The link sits inside the tree being removed. Removal has to unlink it as an entry; descending
  // through it would delete keep.txt outside the tree.
  std::filesystem::create_directory_symlink(dir / "outside", dir / "tree/link");
  EXPECT_TRUE(FileSystem::remove(dir / "tree"));
  EXPECT_EQ(FileSystem::readBytes(dir / "outside/keep.txt").value, "keep");
}

// A path that passes holds no link anywhere, so its canonical form is the path as written.
TEST_F(FsFixture, LinkFreePathsAreToldFromPathsThroughLinks) {
  // The temporary folder may itself be reached through a link. Resolving it first leaves the links
  // made below as the only ones in these paths; otherwise the cases expected to pass could fail.
  const std::string root = std::filesystem::canonical(dir.path()).string() + "/root/";
  const std::string outside = std::filesystem::canonical(dir.path()).string() + "/outside/";
  ASSERT_TRUE(FileSystem::writeBytes(root + "sub/a.jpg", "a"));
  ASSERT_TRUE(FileSystem::writeBytes(outside + "b.jpg", "b"));
  std::filesystem::create_directory_symlink(outside, root + "out");
  std::filesystem::create_directory_symlink(root + "sub", root + "alias");
  std::filesystem::create_symlink(outside + "b.jpg", root + "sub/b.jpg");
  std::filesystem::create_symlink(root + "gone", root + "dangling");
  // Whether a path exists does not decide the answer: a missing tail passes, as does a path that
  // runs on below a regular file. A dangling link is still a link, also as a middle component, and
  // relative or empty paths fail.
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
  // The folder size is expected to be 100 + 23 = 123. Neither the 5000 bytes behind the link nor
  // the length of the link itself may be added.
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
  // The first rename lands on an existing file and must replace it; the second goes to a/b/c,
  // whose two parent folders do not exist yet and have to be made on the way.
  ASSERT_TRUE(FileSystem::writeBytes(dir / "from", "new"));
  ASSERT_TRUE(FileSystem::writeBytes(dir / "backup/to", "old"));
  ASSERT_TRUE(FileSystem::rename(dir / "from", dir / "backup/to"));
  EXPECT_EQ(FileSystem::readBytes(dir / "backup/to").value, "new");
  EXPECT_FALSE(FileSystem::exists(dir / "from"));
  ASSERT_TRUE(FileSystem::rename(dir / "backup/to", dir / "a/b/c"));
  EXPECT_EQ(FileSystem::readBytes(dir / "a/b/c").value, "new");
}

TEST_F(FsFixture, MakeDirsGivesEachNewFolderExactlyItsMode) {
  // Under this umask a plain mkdir with 0755 would give 0700, so the expected modes are reached
  // only if makeDirs sets them apart from the umask. The umask belongs to the whole process, so it
  // is put back before the first ASSERT, which could leave the test early.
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
    // A null pointer keeps syncing on. Otherwise the guard lives until the end of the iteration
    // and so covers each replace in it.
    const auto unsynced = synced ? nullptr : std::make_unique<FileSystem::NoSync>();
    const std::string config = folder / "config.xml";
    ASSERT_TRUE(FileSystem::atomicReplace(config, "<config>first</config>"));
    // The file already exists from the first replace, made without an explicit mode. The result
    // must have the mode of this call, not that of the file it replaces.
    ASSERT_TRUE(FileSystem::atomicReplace(config, "<config>second</config>", 0600));
    EXPECT_EQ(FileSystem::readBytes(config).value, "<config>second</config>");
    EXPECT_EQ(modeOf(config), 0600u);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"config.xml"}) << "no temporary is left";
    ASSERT_TRUE(FileSystem::atomicReplace(folder / "new/folder/file", "x"));
    EXPECT_EQ(FileSystem::readBytes(folder / "new/folder/file").value, "x");
  }
}

// A reader holding the file open (a decoder, a page) keeps the bytes it opened, however often
// the file is replaced after: each replace is a new file.
TEST_F(FsFixture, AReplaceNeverChangesTheBytesAnOpenReaderHolds) {
  const std::string picture = dir / "cache/global/asset.png";
  ASSERT_TRUE(FileSystem::atomicReplace(picture, "first version"));
  // The descriptor pins the inode of the first version. Opening by name later would find the new
  // file and prove nothing.
  const int reader = ::open(picture.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  for (const char* version : {"second version", "third version"})
    ASSERT_TRUE(FileSystem::atomicReplace(picture, version));
  // The buffer is zeroed and at most 31 of its 32 bytes are read, so a terminator is left for the
  // string comparison. "first version" and "third version" both have 13 bytes, so the text has to
  // be compared as well as the count.
  char held[32] = {};
  EXPECT_EQ(::pread(reader, held, sizeof held - 1, 0), 13);
  EXPECT_STREQ(held, "first version");
  ::close(reader);
  EXPECT_EQ(FileSystem::readBytes(picture).value, "third version");
  // Unlike atomicRewrite, atomicReplace leaves no spare beside its target.
  EXPECT_EQ(namesIn(dir / "cache/global"), std::vector<std::string>{"asset.png"});
}

// A file replaced again and again swaps places with one spare: no new file each time, and each
// version whole, longer or shorter than the one before.
TEST_F(FsFixture, RepeatedReplacesReuseOneSpare) {
  for (const bool synced : {true, false}) {
    SCOPED_TRACE(synced ? "synced" : "unsynced");
    TempDir folder;
    const auto unsynced = synced ? nullptr : std::make_unique<FileSystem::NoSync>();
    const std::string state = folder / "breakpoint";
    // The spare's name is a dot, the target's file name and a fixed ending, so each target has a
    // spare of its own in its own folder.
    const std::string spare = folder / ".breakpoint.spare.krw-part";
    ASSERT_TRUE(FileSystem::atomicRewrite(state, "first", 0600));
    // With 27 characters this is longer than any version that follows. When its file is reused as
    // the spare, a write that did not cut it to length would leave a tail of this text behind.
    ASSERT_TRUE(FileSystem::atomicRewrite(state, "second, the longest of them", 0600));
    ASSERT_NE(inodeOf(spare), 0u) << "the second replace leaves a spare";
    // The pair is sorted, so it stays equal when the two names trade files, and changes as soon as
    // a replace creates a third file.
    const auto two = inodesOf(state, spare);
    for (const std::string version : {"third", "", "fourth and longer again", "5"}) {
      ASSERT_TRUE(FileSystem::atomicRewrite(state, version, 0600));
      EXPECT_EQ(FileSystem::readBytes(state).value, version);
      EXPECT_EQ(modeOf(state), 0600u);
      EXPECT_EQ(inodesOf(state, spare), two) << "the same two files swap places";
    }
    // The spare holds the version before the current one: writing "5" went into the file that held
    // the empty version, and the swap then moved "fourth and longer again" to the spare's name.
    EXPECT_EQ(FileSystem::readBytes(spare).value, "fourth and longer again");
  }
}

// What stands at the spare's name and is not a file of ours alone with the mode asked for is
// never written: not through a link, not into a file another name shows, not into a file whose
// mode would show the new bytes to others.
TEST_F(FsFixture, AReplaceNeverWritesThroughWhatStandsAtTheSparesName) {
  // The place function sets up what stands at the spare's name. The replaces flag tells whether
  // the rewrite can clear it away and succeed, or must fail with the target untouched.
  const struct Case {
    const char* name;
    std::function<void(const std::string& spare, const std::string& outside)> place;
    bool replaces;
  } cases[] = {
      {"a link to an outside file",
       [](const auto& spare, const auto& outside) { ::symlink(outside.c_str(), spare.c_str()); }, true},
      {"a link to nowhere", [](const auto& spare, const auto&) { ::symlink("/nonexistent/x", spare.c_str()); }, true},
      {"a hard link of an outside file",
       [](const auto& spare, const auto& outside) { ::link(outside.c_str(), spare.c_str()); }, true},
      {"a file of a wider mode",
       [](const auto& spare, const auto&) {
         // 0644 is wider than the 0600 asked for. Tightening the mode after opening would not be
         // enough, since another process could already hold the file open.
         ASSERT_TRUE(FileSystem::writeBytes(spare, "other"));
         ::chmod(spare.c_str(), 0644);
       },
       true},
      {"a folder", [](const auto& spare, const auto&) { ::mkdir(spare.c_str(), 0700); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const std::string target = folder / "config.xml";
    const std::string spare = folder / ".config.xml.spare.krw-part";
    // The outside file gets known content and mode, so that both a write and a chmod passing
    // through the link or the shared inode would show in the checks at the end.
    const std::string outside = folder.write("outside/secret", "outside");
    ::chmod(outside.c_str(), 0644);
    ASSERT_TRUE(FileSystem::writeBytes(target, "old"));
    ::chmod(target.c_str(), 0600);
    c.place(spare, outside);
    const FsStatus replaced = FileSystem::atomicRewrite(target, "new", 0600);
    EXPECT_EQ(replaced.ok, c.replaces) << replaced.error;
    EXPECT_EQ(FileSystem::readBytes(target).value, c.replaces ? "new" : "old");
    EXPECT_EQ(modeOf(target), 0600u);
    if (!c.replaces) {
      EXPECT_NE(replaced.error.find(target), std::string::npos) << replaced.error;
    }
    EXPECT_EQ(FileSystem::readBytes(outside).value, "outside");
    EXPECT_EQ(modeOf(outside), 0644u);
    if (c.replaces) {
      // lstat looks at the entry itself, so a remaining symbolic link is not taken for its target.
      // A link count of 1 rules out that the spare still shares its inode with the outside file.
      struct stat info {};
      ASSERT_EQ(::lstat(spare.c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode) && info.st_nlink == 1) << "the spare is a file of its own now";
    }
  }
}

// A process killed between any two changes of a replace leaves the target whole, old or new, and
// what the replace left is gone after the next start's cleaning (which leaves links alone).
TEST_F(FsFixture, AStopAtAnyChangeOfAReplaceLeavesTheTargetWhole) {
  // An absent old version means that there is no target at first. The swaps flag selects between
  // exchanging the two files and the rename used where swapping is refused.
  const struct Case {
    const char* name;
    std::optional<std::string> old;  // the target before, if any
    std::function<void(const std::string& spare)> place;
    bool swaps;
  } cases[] = {
      {"a new file", std::nullopt, [](const auto&) {}, true},
      {"a file without a spare", "old version", [](const auto&) {}, true},
      {"a file with its spare", "old version",
       [](const auto& spare) {
         ASSERT_TRUE(FileSystem::writeBytes(spare, "an older version, longer than the new one"));
         ::chmod(spare.c_str(), 0600);
       },
       true},
      {"a file with a link at the spare's name", "old version",
       [](const auto& spare) { ::symlink("/nonexistent/x", spare.c_str()); }, true},
      {"a file where swaps are refused", "old version", [](const auto&) {}, false},
  };
  for (const Case& c : cases) {
    for (const bool synced : {true, false}) {
      const auto unsynced = synced ? nullptr : std::make_unique<FileSystem::NoSync>();
      const auto unswapped = c.swaps ? nullptr : std::make_unique<FileSystem::NoSwap>();
      // Each round allows one change more than the last, starting with none, until the replace
      // completes. This visits each stopping point without the test knowing how many steps a
      // variant takes. A fresh folder per round keeps the remains of one stop out of the next.
      for (long changes = 0;; ++changes) {
        SCOPED_TRACE(std::string(c.name) + (synced ? ", synced" : ", unsynced") + ", stopped after " +
                     std::to_string(changes));
        TempDir folder;
        const std::string target = folder / "activity.xml";
        if (c.old) {
          ASSERT_TRUE(FileSystem::writeBytes(target, *c.old));
        }
        c.place(folder / ".activity.xml.spare.krw-part");
        bool stopped = false;
        {
          // The block ends the guard before the reading and cleaning below, which must run without
          // a limit. The flag is read while the guard is still alive.
          FileSystem::StopAfter stop(changes);
          const FsStatus replaced = FileSystem::atomicRewrite(target, "new version");
          stopped = FileSystem::StopAfter::reached();
          EXPECT_EQ(replaced.ok, !stopped) << replaced.error;
        }
        const auto held = FileSystem::readBytes(target).value;
        if (stopped) {
          // For a new file both sides are empty optionals: a stopped replace must not have created
          // the target. A stop must leave the old version in place, so the step that shows the new
          // one has to be the last change counted.
          EXPECT_EQ(held, c.old);
        } else {
          EXPECT_EQ(held, "new version");
        }
        FileSystem::removeTempLeftovers(folder.path());
        for (const std::string& name : namesIn(folder.path())) {
          // A link at the spare's name is exempt, since the cleaning does not remove links; a
          // regular file left there fails the check.
          EXPECT_TRUE(name == "activity.xml" || std::filesystem::is_symlink(folder / name)) << "left: " << name;
        }
        if (!stopped) break;
        // A replace that is still being stopped at ten changes fails the test, which keeps the
        // loop from running without end.
        ASSERT_LT(changes, 10);
      }
    }
  }
}

// Where the file system cannot swap, each replace is a temporary renamed over the target, as
// before spares: whole, and nothing left beside it.
TEST_F(FsFixture, WhereSwapsAreRefusedTheSpareIsRenamedOverTheTarget) {
  // The guard stays for the whole test, so the direct exchange at the end is refused as well and
  // has to say why.
  const FileSystem::NoSwap unswapped;
  const std::string target = dir / "access.xml";
  for (const std::string version : {"one", "two, longer", "3"}) {
    ASSERT_TRUE(FileSystem::atomicRewrite(target, version));
    EXPECT_EQ(FileSystem::readBytes(target).value, version);
    EXPECT_EQ(modeOf(target), 0644u);
    // With the rename the old version is gone at once, so even after the second and third replace
    // no spare may stand beside the target.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"access.xml"});
  }
  ASSERT_TRUE(FileSystem::writeBytes(dir / "other", "x"));
  const FsStatus swapped = FileSystem::exchange(target, dir / "other");
  EXPECT_FALSE(swapped);
  EXPECT_NE(swapped.error.find("swap"), std::string::npos) << swapped.error;
}

// A spare is no file of the folder's: listings leave it out, and it goes with its file.
TEST_F(FsFixture, ListingsLeaveSparesOutAndRemovalTakesThemAlong) {
  const std::string target = dir / "private/activity.xml";
  ASSERT_TRUE(FileSystem::atomicRewrite(target, "one"));
  // The first rewrite has no old version to keep; only the second one leaves the spare that the
  // rest of the test needs.
  ASSERT_TRUE(FileSystem::atomicRewrite(target, "two"));
  ASSERT_TRUE(FileSystem::isSpare(".activity.xml.spare.krw-part"));
  ASSERT_TRUE(FileSystem::exists(dir / "private/.activity.xml.spare.krw-part"));
  // The spare was just shown to exist, so its absence here and in entries comes from filtering and
  // not from a missing file.
  EXPECT_EQ(FileSystem::filesBelow(dir.path()).value, std::vector<std::string>{target});
  const auto listed = FileSystem::entries(dir / "private");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed.value->size(), 1u);
  EXPECT_EQ(listed.value->front().path, target);
  ASSERT_TRUE(FileSystem::remove(target));
  EXPECT_EQ(namesIn(dir / "private"), std::vector<std::string>{}) << "the old version goes too";
}

// The loop and a worker replacing one file at once do not share its spare: every replace
// succeeds, and the target and the spare each hold one version whole.
TEST_F(FsFixture, ReplacesOfOneFileFromTwoThreadsStayWhole) {
  const FileSystem::NoSync unsynced;
  const std::string target = dir / "breakpoint";
  // The versions differ in letter and in length, so a mix of both or a leftover tail matches
  // neither: 40 times b followed by old a's would be caught.
  const std::string versions[] = {std::string(6000, 'a'), std::string(40, 'b')};
  std::atomic<int> failures{0};
  const auto writer = [&](const std::string& version) {
    // Failures are counted in an atomic, since both threads add to it, and compared after the
    // joins. Each thread makes 400 replaces.
    for (int i = 0; i < 400; ++i) failures += FileSystem::atomicRewrite(target, version) ? 0 : 1;
  };
  std::thread first(writer, versions[0]), second(writer, versions[1]);
  first.join();
  second.join();
  EXPECT_EQ(failures, 0);
  // The spare must be whole too, because a later replace swaps it with the target. Both files are
  // read only after the writers have ended.
  for (const std::string& file : {target, dir / ".breakpoint.spare.krw-part"}) {
    const auto held = FileSystem::readBytes(file).value;
    EXPECT_TRUE(held == versions[0] || held == versions[1]) << file << ": " << held.value_or("(none)").size();
  }
}

TEST_F(FsFixture, ReplaceInterruptedBeforeTheRenameKeepsTheOldFile) {
  const std::string config = dir / "config.xml";
  ASSERT_TRUE(FileSystem::writeBytes(config, "<config>old</config>"));
  // A crash after the temporary is written and synced, before it is renamed over the target.
  const FsResult<std::string> temp = FileSystem::writeTemp(config, "<config>new</config>");
  ASSERT_TRUE(temp) << temp.error;
  EXPECT_EQ(FileSystem::readBytes(config).value, "<config>old</config>");
  // A rename is atomic only within one file system, so the temporary has to be made in the
  // target's own folder.
  EXPECT_EQ(std::filesystem::path(*temp.value).parent_path(), std::filesystem::path(dir.path()));
  EXPECT_TRUE(FileSystem::isTempLeftover(std::filesystem::path(*temp.value).filename().string()));
  EXPECT_EQ(FileSystem::readBytes(*temp.value).value, "<config>new</config>");

  // The next start cleans up; only temporaries go.
  ASSERT_TRUE(FileSystem::writeTemp(dir / "cache/img/a.jpg", "partial"));
  ASSERT_TRUE(FileSystem::writeBytes(dir / "cache/img/b.jpg", "kept"));
  // The two are the temporary beside config.xml and the one in cache/img, so the cleaning goes
  // down into subfolders. The target a.jpg was never put in place, so only b.jpg remains there.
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
    // A file cannot be renamed over a folder, which makes the replace fail at its last step. The
    // folder is not empty, so the unsynced way, which removes the old name first, must not take
    // its content along.
    ASSERT_TRUE(FileSystem::writeBytes(folder / "folder/inside", "x"));
    const FsStatus status = FileSystem::atomicReplace(folder / "folder", "bytes");
    EXPECT_FALSE(status);
    EXPECT_FALSE(status.error.empty());
    EXPECT_EQ(FileSystem::readBytes(folder / "folder/inside").value, "x");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"folder"});
  }
}

TEST_F(FsFixture, ReplaceWorksForTheLongestFileNames) {
  // 255 bytes is the usual limit for one file name, so a temporary name made by adding to the
  // target's name would be too long to create.
  const std::string longName(255, 'n');
  ASSERT_TRUE(FileSystem::atomicReplace(dir / longName, "x"));
  EXPECT_EQ(FileSystem::readBytes(dir / longName).value, "x");
}

// ---- asynchronous variants -------------------------------------------------------------------

TEST_F(FsFixture, AsyncWorkCompletesOnTheLoopInOrder) {
  std::vector<std::string> events;
  // The five calls depend on one another: the read sees "one+two" only if the write and the append
  // ran before it, and the last read fails only if the removal ran before that.
  fs.writeAsync(dir / "activity.xml", "one", [&](FsStatus s) { events.push_back(s ? "wrote" : s.error); });
  fs.appendAsync(dir / "activity.xml", "+two", [&](FsStatus s) { events.push_back(s ? "appended" : s.error); });
  fs.readAsync(dir / "activity.xml", [&](FsResult<std::string> r) { events.push_back(r.value.value_or(r.error)); });
  fs.removeAsync(dir / "activity.xml", [&](FsStatus s) { events.push_back(s ? "removed" : s.error); });
  fs.readAsync(dir / "activity.xml", [&](FsResult<std::string> r) { events.push_back(r ? "still there" : "gone"); });
  EXPECT_TRUE(events.empty()) << "nothing completes inside the call";
  EXPECT_FALSE(FileSystem::exists(dir / "activity.xml")) << "the work itself waits for the loop";
  // One call carries out everything queued. The callbacks hold references to local variables, so
  // the loop has to run before the test returns.
  loop.runDue();
  EXPECT_EQ(events, (std::vector<std::string>{"wrote", "appended", "one+two", "removed", "gone"}));
}

TEST_F(FsFixture, AsyncWithoutCallbackAndWithFailure) {
  // The callback may be left out; the write must still take place. The failure of the relative
  // path below arrives through its callback like any other result.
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
    // The inner block bounds the life of the first holder. Its destructor alone has to give up the
    // lock, as no release is called.
    StorageLock first;
    ASSERT_EQ(first.take(dir.path()), "");
    EXPECT_TRUE(StorageLock::heldElsewhere(dir.path()));
    StorageLock other;
    // take returns an empty string on success and otherwise a sentence for the user. The pid is
    // this process's own, because both holders live in it.
    EXPECT_EQ(other.take(dir.path()),
              dir.path() + " is in use by another player (pid " + std::to_string(::getpid()) + ")");
    EXPECT_TRUE(StorageLock::heldElsewhere(dir.path())) << "the refused one took nothing";
  }
  EXPECT_FALSE(StorageLock::heldElsewhere(dir.path())) << "gone with its holder";
  StorageLock next;
  EXPECT_EQ(next.take(dir.path()), "");
  // A folder that does not exist is reported as an error too, instead of being created for the
  // lock file.
  EXPECT_NE(StorageLock().take(dir / "missing"), "");
}

}  // namespace
}  // namespace krw
