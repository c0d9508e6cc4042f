#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loop/CallbackScope.h"
#include "platform/loop/EventLoop.h"

namespace krw {

// Outcome of an operation that gives nothing back.
struct FsStatus {
  bool ok = false;
  std::string error;  // "what path: reason" when not ok
  explicit operator bool() const { return ok; }
};

// Outcome of an operation that gives a value back: the value, or nothing and the reason.
template <class T>
struct FsResult {
  std::optional<T> value;
  std::string error;
  explicit operator bool() const { return value.has_value(); }
};

// An entry of a folder with its size (0 for anything but a regular file) and last write time.
struct FileEntry {
  std::string path;
  uint64_t size = 0;
  int64_t writtenNs = 0;
};

// Files of the player, on the real file system in every backend (sim points it at a scratch
// folder). Every path is absolute; a relative one is refused so nothing depends on the working
// directory. Bytes and UTF-8 text are carried alike in strings. Nothing here throws: each failure
// is a false or empty result with its reason.
class FileSystem {
 public:
  // Temporary files of atomicReplace end in this; a leftover means a replace was interrupted.
  static constexpr std::string_view kTempSuffix = ".krw-part";
  // A rewritten file's spare, beside it: the bytes before the last rewrite, overwritten by the
  // next one. A temporary too, so the start removes it with the leftovers.
  static constexpr std::string_view kSpareSuffix = ".spare.krw-part";
  static_assert(kSpareSuffix.ends_with(kTempSuffix));

  explicit FileSystem(EventLoop& loop) : loop_(loop) {}
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  // The same files for one owner, with this file system's room (its spaceCap, also when set
  // later) and completions of its own. Work queued through it is still done after it has gone, so that no
  // line is lost, but no completion of it runs then.
  FileSystem ownerView();

  // While one lives, nothing is synced to the disk (atomicReplace stays a temporary and a rename,
  // atomicRewrite a write and a swap): for the simulated device, which never loses power, and
  // whose virtual time would otherwise wait for the real disk at every replace.
  class NoSync {
   public:
    NoSync();
    ~NoSync();
    NoSync(const NoSync&) = delete;
    NoSync& operator=(const NoSync&) = delete;
  };

  // While one lives, the file system makes `changes` more changes (writes, renames, removals,
  // new folders) and refuses every later one, so that the files stay as a process killed at that
  // moment would leave them: for kill tests on the simulated device.
  class StopAfter {
   public:
    explicit StopAfter(long changes);
    ~StopAfter();
    StopAfter(const StopAfter&) = delete;
    StopAfter& operator=(const StopAfter&) = delete;
    // A change was refused.
    static bool reached();
  };

  // While one lives, swapping two names is refused as on the file systems that cannot (some
  // network or overlay ones): for tests of what is done there instead.
  class NoSwap {
   public:
    NoSwap();
    ~NoSwap();
    NoSwap(const NoSwap&) = delete;
    NoSwap& operator=(const NoSwap&) = delete;
  };

  // True when a relative path from outside (an archive entry, a cache name) stays below the
  // folder it is joined to: not empty, not absolute, no ".." part, no backslash, no drive
  // letter, no control character.
  static bool isSafeRelativePath(std::string_view relative);

  static FsResult<std::string> readBytes(const std::string& path);
  // The file as UTF-8 text: a leading byte-order mark is an encoding signature, not text.
  static FsResult<std::string> readText(const std::string& path);

  // Replace the content (text or bytes alike), creating missing parent folders.
  static FsStatus writeBytes(const std::string& path, std::string_view bytes);
  static FsStatus append(const std::string& path, std::string_view bytes);
  // Replaces path so that a crash at any moment leaves the old file or the new one, never a mix:
  // a temporary in the same folder is written and synced, then renamed over path. A reader that
  // has the old file open keeps reading the old bytes.
  static FsStatus atomicReplace(const std::string& path, std::string_view bytes, mode_t mode = 0644);
  // The same guarantee for a file replaced again and again that only this process reads, each
  // time whole (its state files): path's spare is written and synced, then swapped with path, and
  // keeps the old bytes for the next rewrite to overwrite, so that no rewrite costs a new file. A
  // path not there yet, or on a file system that cannot swap, gets the spare renamed over it as a
  // temporary.
  static FsStatus atomicRewrite(const std::string& path, std::string_view bytes, mode_t mode = 0644);
  // True when path is a regular file with exactly these bytes and this mode: a replace by the
  // same would change nothing.
  static bool holds(const std::string& path, std::string_view bytes, mode_t mode);
  // The two halves of atomicReplace: the temporary's path, then the rename that publishes it
  // (atomicRewrite's own where it cannot swap).
  static FsResult<std::string> writeTemp(const std::string& path, std::string_view bytes, mode_t mode = 0644);
  static FsStatus commitTemp(const std::string& tempPath, const std::string& path);
  // Deletes every leftover temporary below folder; returns how many went.
  static size_t removeTempLeftovers(const std::string& folder);
  // Spares included.
  static bool isTempLeftover(std::string_view fileName);
  static bool isSpare(std::string_view fileName);

  // A file and its spare, or a folder with everything in it. A missing path is not an error.
  static FsStatus remove(const std::string& path);
  static bool exists(const std::string& path);
  // True when path is absolute and, as far as it exists, holds no symbolic link: then it is its
  // own canonical form up to "." and ".." steps. False also when that cannot be told (a folder
  // that may not be searched, a kernel without the check), for the caller to resolve links itself.
  static bool isLinkFree(const std::string& path);
  static bool isDir(const std::string& path);
  // A folder itself, not a link to one.
  static bool isFolderNotLink(const std::string& path);
  // The path with its links, "." and ".." steps resolved as far as it exists, and the rest in
  // its normal form.
  static FsResult<std::string> canonicalForm(const std::string& path);
  // Names in a folder, sorted.
  static FsResult<std::vector<std::string>> list(const std::string& path);
  static FsResult<uint64_t> fileSize(const std::string& path);
  // The entries of a folder with their sizes and write times, in no order; temporaries are not
  // the folder's own and are left out.
  static FsResult<std::vector<FileEntry>> entries(const std::string& folder);
  // Sets a file's write time to now: an LRU cache marks a file used.
  static FsStatus touch(const std::string& path);
  // The regular files below folder, as paths, in no order, temporaries left out; links are not
  // followed.
  static FsResult<std::vector<std::string>> filesBelow(const std::string& folder);
  // Bytes of the regular files below path; links are not followed.
  static FsResult<uint64_t> folderSize(const std::string& path);
  // Bytes available to the player on the file system holding path.
  static FsResult<uint64_t> freeSpace(const std::string& path);
  // The same, never more than spaceCap (of the shared file system for an owner's view): sim
  // tests play a small volume with it.
  FsResult<uint64_t> room(const std::string& path) const;
  std::optional<uint64_t> spaceCap;
  // Moves within one file system, replacing a file at to; creates to's missing parents.
  static FsStatus rename(const std::string& from, const std::string& to);
  // Copies the folder from, with everything in it, to to, which must not exist yet; links stay links.
  static FsStatus copyTree(const std::string& from, const std::string& to);
  // Swaps two existing paths on one file system in one step, so that a crash leaves both as they
  // were or both swapped. Fails where the file system cannot.
  static FsStatus exchange(const std::string& a, const std::string& b);
  // Sets the permission bits of path to exactly mode.
  static FsStatus setMode(const std::string& path, mode_t mode);
  // Creates path and its missing parents; each folder created gets exactly mode (umask aside).
  static FsStatus makeDirs(const std::string& path, mode_t mode = 0755);

  // The same work done in a task on the loop; done (may be empty) runs after it, in that task,
  // unless this file system has gone. Tasks run in order, so writes queued one after the other
  // land in that order.
  void readAsync(const std::string& path, std::function<void(FsResult<std::string>)> done);
  void writeAsync(const std::string& path, std::string bytes, std::function<void(FsStatus)> done = {});
  void appendAsync(const std::string& path, std::string bytes, std::function<void(FsStatus)> done = {});
  void removeAsync(const std::string& path, std::function<void(FsStatus)> done = {});

 private:
  FileSystem(EventLoop& loop, const FileSystem* shared) : loop_(loop), shared_(shared) {}

  EventLoop& loop_;
  const FileSystem* shared_ = nullptr;  // whose spaceCap holds for an owner's view
  CallbackScope completions_;
};

}  // namespace krw
