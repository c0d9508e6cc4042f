#include "platform/fs/FileSystem.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/fs/PathText.h"

namespace krw {
namespace {

namespace stdfs = std::filesystem;

// Keeps a temporary's name within NAME_MAX however long the target's name is.
constexpr size_t kTempStemMax = 100;
constexpr char kTempUnique[] = ".XXXXXX";
constexpr mode_t kTempMode = 0600;  // what mkstemps creates

std::atomic<int> unsyncedHolders{0};  // live FileSystem::NoSync objects

bool syncing() { return unsyncedHolders.load(std::memory_order_relaxed) == 0; }

std::atomic<int> unswappedHolders{0};  // live FileSystem::NoSwap objects

constexpr long kNoStop = -1;
std::atomic<long> changesLeft{kNoStop};  // of a live FileSystem::StopAfter
std::atomic<bool> stopReached{false};

FsStatus okStatus() { return {true, ""}; }

FsStatus failure(const char* what, const std::string& path, const std::string& reason) {
  return {false, std::string(what) + " " + path + ": " + reason};
}

// "" when a change may be made, else why not (a FileSystem::StopAfter has run out).
std::string stopped() {
  long left = changesLeft.load();
  while (left != kNoStop) {
    if (left == 0) {
      stopReached = true;
      return "stopped";
    }
    if (changesLeft.compare_exchange_weak(left, left - 1)) break;
  }
  return "";
}

FsStatus errnoFailure(const char* what, const std::string& path) { return failure(what, path, std::strerror(errno)); }

// "" when path can be used, else why not.
std::string badPath(const std::string& path) {
  if (path.empty()) return "empty path";
  if (path.front() != '/') return "not an absolute path: " + path;
  return "";
}

// "" when path may be changed, else why not.
std::string unchangeable(const std::string& path) {
  if (auto bad = badPath(path); !bad.empty()) return bad;
  return stopped();
}

template <class T>
FsResult<T> failed(FsStatus status) {
  return {std::nullopt, std::move(status.error)};
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closing reports late write errors (full disk on some file systems).
  bool close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

FsStatus makeParents(const std::string& path) {
  const stdfs::path parent = stdfs::path(path).parent_path();
  std::error_code ec;
  if (stdfs::is_directory(parent, ec)) return okStatus();
  return FileSystem::makeDirs(parent.string());
}

// A new file beside path, made by create (an open or mkstemps that answers with a descriptor).
// The parents are made only when missing: a replace of a file that exists costs no check.
FsResult<Fd> createBeside(const std::string& path, const std::function<int()>& create) {
  int created = create();
  if (created < 0 && errno == ENOENT) {
    if (auto made = makeParents(path); !made) return failed<Fd>(made);
    created = create();
  }
  if (created < 0) return failed<Fd>(errnoFailure("create temporary for", path));
  return {Fd(created), ""};
}

FsStatus writeWithFlags(const std::string& path, std::string_view bytes, int flags, const char* what) {
  if (auto bad = unchangeable(path); !bad.empty()) return {false, bad};
  if (auto made = makeParents(path); !made) return made;
  Fd fd(::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!fd.valid()) return errnoFailure("open", path);
  if (!writeAll(fd.get(), bytes)) return errnoFailure(what, path);
  if (!fd.close()) return errnoFailure("close", path);
  return okStatus();
}

// Makes a completed rename survive a power cut.
void syncFolder(const stdfs::path& folder) {
  if (!syncing()) return;
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

// Swaps two names in one step, or fails with errno.
int swapNames(const std::string& a, const std::string& b) {
  if (unswappedHolders.load(std::memory_order_relaxed) > 0) {
    errno = EINVAL;  // what a file system that cannot swap answers
    return -1;
  }
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
}

// ---- replaces through a spare ----

// Two threads replacing one file at the same moment must not write its spare at once. Spares
// share a lock when their names hash alike, which costs no more than a wait.
constexpr size_t kSpareLocks = 16;
std::mutex spareLocks[kSpareLocks];

std::mutex& spareLock(const std::string& spare) { return spareLocks[std::hash<std::string>{}(spare) % kSpareLocks]; }

std::string sparePath(const std::string& path) {
  std::string spare = parentPath(path);
  spare += "/.";
  spare += fileName(path).substr(0, kTempStemMax);
  spare += FileSystem::kSpareSuffix;
  return spare;
}

// Only a regular file of ours alone, with exactly the mode asked for, is written again: never
// through a link, nor into a file another name also shows.
bool reusable(const struct stat& info, mode_t mode) {
  return S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::geteuid() && (info.st_mode & 07777) == mode;
}

// The spare open for writing at its start: the one there when reusable, else a new one in its
// place.
FsResult<Fd> openSpare(const std::string& spare, const std::string& path, mode_t mode) {
  Fd held(::open(spare.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  const int openError = errno;
  struct stat info {};
  if (held.valid() && ::fstat(held.get(), &info) == 0 && reusable(info, mode)) return {std::move(held), ""};
  if (held.valid() || openError != ENOENT) {
    // A link, a hard-linked file, another mode or owner: its name is freed, what it points to
    // is left alone.
    if (auto bad = stopped(); !bad.empty()) return {std::nullopt, bad};
    if (::unlink(spare.c_str()) != 0 && errno != ENOENT) return failed<Fd>(errnoFailure("remove spare of", path));
  }
  FsResult<Fd> fresh = createBeside(
      path, [&] { return ::open(spare.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kTempMode); });
  // Exactly mode, whatever the umask.
  if (fresh && ::fchmod(fresh.value->get(), mode) != 0) {
    FsStatus status = errnoFailure("write temporary for", path);
    ::unlink(spare.c_str());
    return failed<Fd>(status);
  }
  return fresh;
}

// The whole of bytes in the spare, from its start and cut to their length, without first
// emptying it: ext4 writes out at close a file emptied and written again.
FsStatus writeSpare(const std::string& spare, const std::string& path, std::string_view bytes, mode_t mode) {
  if (auto bad = stopped(); !bad.empty()) return {false, bad};
  FsResult<Fd> opened = openSpare(spare, path, mode);
  if (!opened) return {false, opened.error};
  Fd& fd = *opened.value;
  const bool written = writeAll(fd.get(), bytes) && ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) == 0 &&
                       (!syncing() || ::fsync(fd.get()) == 0);
  if (!written || !fd.close()) {
    FsStatus status = errnoFailure("write temporary for", path);
    ::unlink(spare.c_str());
    return status;
  }
  return okStatus();
}

// The written spare takes path's place in one swap, and holds the old bytes from then on. A path
// that is missing or no regular file (a folder must not move to the spare's name), or a swap the
// file system refuses, gets the spare renamed over it instead, which reports its own failure.
FsStatus publishSpare(const std::string& spare, const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    if (auto bad = stopped(); !bad.empty()) return {false, bad};
    if (swapNames(spare, path) == 0) {
      syncFolder(stdfs::path(path).parent_path());
      return okStatus();
    }
  }
  return FileSystem::commitTemp(spare, path);
}

}  // namespace

FileSystem::NoSync::NoSync() { ++unsyncedHolders; }
FileSystem::NoSync::~NoSync() { --unsyncedHolders; }

FileSystem::StopAfter::StopAfter(long changes) {
  stopReached = false;
  changesLeft = changes;
}
FileSystem::StopAfter::~StopAfter() { changesLeft = kNoStop; }
bool FileSystem::StopAfter::reached() { return stopReached; }

FileSystem::NoSwap::NoSwap() { ++unswappedHolders; }
FileSystem::NoSwap::~NoSwap() { --unswappedHolders; }

bool FileSystem::isSafeRelativePath(std::string_view relative) {
  if (relative.empty() || relative.front() == '/') return false;
  if (relative.find('\\') != std::string_view::npos) return false;
  // A control character (a line feed, an escape) has no place in a file name.
  if (std::any_of(relative.begin(), relative.end(), [](char c) { return std::iscntrl(static_cast<unsigned char>(c)); }))
    return false;
  if (relative.size() >= 2 && relative[1] == ':' && std::isalpha(static_cast<unsigned char>(relative[0]))) return false;
  for (size_t start = 0;;) {
    const size_t end = relative.find('/', start);
    if (relative.substr(start, end - start) == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

FsResult<std::string> FileSystem::readBytes(const std::string& path) {
  if (auto bad = badPath(path); !bad.empty()) return {std::nullopt, bad};
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return failed<std::string>(errnoFailure("open", path));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return failed<std::string>(errnoFailure("stat", path));
  if (S_ISDIR(info.st_mode)) return failed<std::string>(failure("read", path, "is a folder"));
  std::string data;
  data.reserve(static_cast<size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed<std::string>(errnoFailure("read", path));
    }
    data.append(buffer, static_cast<size_t>(n));
  }
  return {std::move(data), ""};
}

FsResult<std::string> FileSystem::readText(const std::string& path) {
  FsResult<std::string> result = readBytes(path);
  if (result.value && result.value->starts_with("\xEF\xBB\xBF")) result.value->erase(0, 3);
  return result;
}

bool FileSystem::holds(const std::string& path, std::string_view bytes, mode_t mode) {
  if (!badPath(path).empty()) return false;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat info {};
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode) || (info.st_mode & 07777) != mode || static_cast<uint64_t>(info.st_size) != bytes.size())
    return false;
  std::string held(bytes.size(), '\0');
  size_t got = 0;
  while (got < held.size()) {
    const ssize_t n = ::read(fd.get(), held.data() + got, held.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return held == bytes;
}

FsStatus FileSystem::writeBytes(const std::string& path, std::string_view bytes) {
  return writeWithFlags(path, bytes, O_TRUNC, "write");
}

FsStatus FileSystem::append(const std::string& path, std::string_view bytes) {
  return writeWithFlags(path, bytes, O_APPEND, "append");
}

FsResult<std::string> FileSystem::writeTemp(const std::string& path, std::string_view bytes, mode_t mode) {
  if (auto bad = unchangeable(path); !bad.empty()) return {std::nullopt, bad};
  std::string temp = parentPath(path);
  temp += "/.";
  temp += fileName(path).substr(0, kTempStemMax);
  temp += kTempUnique;
  temp += kTempSuffix;
  const std::string pattern = temp;
  FsResult<Fd> created = createBeside(path, [&] {
    temp = pattern;
    return ::mkstemps(temp.data(), static_cast<int>(kTempSuffix.size()));
  });
  if (!created) return {std::nullopt, created.error};
  Fd& fd = *created.value;
  // mkstemps creates the file for its owner alone, 0600.
  const bool moded = mode == kTempMode || ::fchmod(fd.get(), mode) == 0;
  const bool written = moded && writeAll(fd.get(), bytes) && (!syncing() || ::fsync(fd.get()) == 0);
  if (!written || !fd.close()) {
    FsStatus status = errnoFailure("write temporary for", path);
    ::unlink(temp.c_str());
    return failed<std::string>(status);
  }
  return {std::move(temp), ""};
}

FsStatus FileSystem::commitTemp(const std::string& tempPath, const std::string& path) {
  if (auto bad = unchangeable(path); !bad.empty()) return {false, bad};
  // Renamed over an old file without a sync, ext4 writes the new one out at once (its guard for
  // replaces that never sync), which costs milliseconds a replace; unsynced, the old name goes
  // first.
  if (!syncing()) ::unlink(path.c_str());
  if (::rename(tempPath.c_str(), path.c_str()) != 0) {
    FsStatus status = errnoFailure("replace", path);
    ::unlink(tempPath.c_str());
    return status;
  }
  syncFolder(stdfs::path(path).parent_path());
  return okStatus();
}

FsStatus FileSystem::atomicReplace(const std::string& path, std::string_view bytes, mode_t mode) {
  FsResult<std::string> temp = writeTemp(path, bytes, mode);
  if (!temp) return {false, temp.error};
  return commitTemp(*temp.value, path);
}

FsStatus FileSystem::atomicRewrite(const std::string& path, std::string_view bytes, mode_t mode) {
  if (auto bad = badPath(path); !bad.empty()) return {false, bad};
  const std::string spare = sparePath(path);
  const std::lock_guard lock(spareLock(spare));
  if (FsStatus written = writeSpare(spare, path, bytes, mode); !written) return written;
  return publishSpare(spare, path);
}

bool FileSystem::isTempLeftover(std::string_view fileName) { return fileName.ends_with(kTempSuffix); }

bool FileSystem::isSpare(std::string_view fileName) { return fileName.ends_with(kSpareSuffix); }

size_t FileSystem::removeTempLeftovers(const std::string& folder) {
  if (!unchangeable(folder).empty()) return 0;
  std::vector<stdfs::path> leftovers;
  std::error_code ec;
  for (stdfs::recursive_directory_iterator it(folder, stdfs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code statusError;
    if (stdfs::is_regular_file(it->symlink_status(statusError)) && isTempLeftover(it->path().filename().string())) {
      leftovers.push_back(it->path());
    }
  }
  size_t removed = 0;
  for (const stdfs::path& leftover : leftovers) {
    if (stdfs::remove(leftover, ec)) ++removed;
  }
  return removed;
}

FsStatus FileSystem::remove(const std::string& path) {
  if (auto bad = unchangeable(path); !bad.empty()) return {false, bad};
  std::error_code ec;
  stdfs::remove_all(path, ec);
  if (ec) return failure("remove", path, ec.message());
  // The spare holds the file's last version but one: it goes with the file.
  if (::unlink(sparePath(path).c_str()) != 0 && errno != ENOENT) return errnoFailure("remove spare of", path);
  return okStatus();
}

bool FileSystem::exists(const std::string& path) {
  std::error_code ec;
  return badPath(path).empty() && stdfs::exists(path, ec);
}

bool FileSystem::isLinkFree(const std::string& path) {
  if (!badPath(path).empty()) return false;
  // One walk of the path in the kernel, refused at the first link, instead of a readlink per part.
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd >= 0) {
    ::close(static_cast<int>(fd));
    return true;
  }
  // The walk stopped at a missing part with no link before it.
  return errno == ENOENT || errno == ENOTDIR;
}

bool FileSystem::isDir(const std::string& path) {
  std::error_code ec;
  return badPath(path).empty() && stdfs::is_directory(path, ec);
}

bool FileSystem::isFolderNotLink(const std::string& path) {
  std::error_code ec;
  return badPath(path).empty() && stdfs::is_directory(stdfs::symlink_status(path, ec));
}

FsResult<std::string> FileSystem::canonicalForm(const std::string& path) {
  if (auto bad = badPath(path); !bad.empty()) return {std::nullopt, bad};
  std::error_code ec;
  std::string canonical = stdfs::weakly_canonical(path, ec).string();
  if (ec) return failed<std::string>(failure("resolve", path, ec.message()));
  return {std::move(canonical), ""};
}

FsResult<std::vector<std::string>> FileSystem::list(const std::string& path) {
  if (auto bad = badPath(path); !bad.empty()) return {std::nullopt, bad};
  std::vector<std::string> names;
  std::error_code ec;
  for (stdfs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) return failed<std::vector<std::string>>(failure("list", path, ec.message()));
  std::sort(names.begin(), names.end());
  return {std::move(names), ""};
}

FsResult<uint64_t> FileSystem::fileSize(const std::string& path) {
  if (auto bad = badPath(path); !bad.empty()) return {std::nullopt, bad};
  std::error_code ec;
  const uintmax_t size = stdfs::file_size(path, ec);
  if (ec) return failed<uint64_t>(failure("size of", path, ec.message()));
  return {static_cast<uint64_t>(size), ""};
}

FsResult<std::vector<FileEntry>> FileSystem::entries(const std::string& folder) {
  if (auto bad = badPath(folder); !bad.empty()) return {std::nullopt, bad};
  std::vector<FileEntry> found;
  std::error_code ec;
  for (stdfs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (isTempLeftover(it->path().filename().string())) continue;
    std::error_code entryError;
    const uint64_t size = it->is_regular_file(entryError) ? it->file_size(entryError) : 0;
    const auto written = it->last_write_time(entryError).time_since_epoch();
    found.push_back({it->path().string(), size, std::chrono::duration_cast<std::chrono::nanoseconds>(written).count()});
  }
  if (ec) return failed<std::vector<FileEntry>>(failure("list", folder, ec.message()));
  return {std::move(found), ""};
}

FsStatus FileSystem::touch(const std::string& path) {
  if (auto bad = badPath(path); !bad.empty()) return failure("touch", path, bad);
  if (::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) != 0) return errnoFailure("touch", path);
  return okStatus();
}

FsResult<std::vector<std::string>> FileSystem::filesBelow(const std::string& folder) {
  if (auto bad = badPath(folder); !bad.empty()) return {std::nullopt, bad};
  std::vector<std::string> files;
  std::error_code ec;
  for (stdfs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    if (stdfs::is_regular_file(it->symlink_status(entryError)) && !isTempLeftover(it->path().filename().string()))
      files.push_back(it->path().string());
  }
  if (ec) return failed<std::vector<std::string>>(failure("list", folder, ec.message()));
  return {std::move(files), ""};
}

FsResult<uint64_t> FileSystem::folderSize(const std::string& path) {
  if (auto bad = badPath(path); !bad.empty()) return {std::nullopt, bad};
  std::error_code ec;
  if (!stdfs::is_directory(path, ec)) return failed<uint64_t>(failure("size of", path, "not a folder"));
  uint64_t total = 0;
  for (stdfs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    if (!stdfs::is_regular_file(it->symlink_status(entryError))) continue;
    const uintmax_t size = it->file_size(entryError);
    if (!entryError) total += size;
  }
  if (ec) return failed<uint64_t>(failure("size of", path, ec.message()));
  return {total, ""};
}

FsResult<uint64_t> FileSystem::freeSpace(const std::string& path) {
  if (auto bad = badPath(path); !bad.empty()) return {std::nullopt, bad};
  std::error_code ec;
  const stdfs::space_info space = stdfs::space(path, ec);
  if (ec) return failed<uint64_t>(failure("free space of", path, ec.message()));
  return {static_cast<uint64_t>(space.available), ""};
}

FsResult<uint64_t> FileSystem::room(const std::string& path) const {
  FsResult<uint64_t> free = freeSpace(path);
  const auto& cap = shared_ ? shared_->spaceCap : spaceCap;
  if (free && cap) free.value = std::min(*free.value, *cap);
  return free;
}

FsStatus FileSystem::rename(const std::string& from, const std::string& to) {
  if (auto bad = badPath(from); !bad.empty()) return {false, bad};
  if (auto bad = unchangeable(to); !bad.empty()) return {false, bad};
  if (auto made = makeParents(to); !made) return made;
  std::error_code ec;
  stdfs::rename(from, to, ec);
  if (ec) return failure("rename", from + " to " + to, ec.message());
  return okStatus();
}

FsStatus FileSystem::copyTree(const std::string& from, const std::string& to) {
  if (auto bad = badPath(from); !bad.empty()) return {false, bad};
  if (auto bad = unchangeable(to); !bad.empty()) return {false, bad};
  std::error_code ec;
  if (stdfs::exists(stdfs::symlink_status(to, ec))) return failure("copy", from + " to " + to, "the target exists");
  stdfs::copy(from, to, stdfs::copy_options::recursive | stdfs::copy_options::copy_symlinks, ec);
  if (ec) return failure("copy", from + " to " + to, ec.message());
  return okStatus();
}

FsStatus FileSystem::exchange(const std::string& a, const std::string& b) {
  if (auto bad = unchangeable(a); !bad.empty()) return {false, bad};
  if (auto bad = badPath(b); !bad.empty()) return {false, bad};
  if (swapNames(a, b) != 0) return errnoFailure("swap", a + " and " + b);
  syncFolder(stdfs::path(a).parent_path());
  syncFolder(stdfs::path(b).parent_path());
  return okStatus();
}

FsStatus FileSystem::setMode(const std::string& path, mode_t mode) {
  if (auto bad = unchangeable(path); !bad.empty()) return {false, bad};
  if (::chmod(path.c_str(), mode) != 0) return errnoFailure("set mode of", path);
  return okStatus();
}

FsStatus FileSystem::makeDirs(const std::string& path, mode_t mode) {
  if (auto bad = unchangeable(path); !bad.empty()) return {false, bad};
  stdfs::path built;
  for (const stdfs::path& part : stdfs::path(path).lexically_normal()) {
    if (part.empty()) continue;  // the empty last part of a path ending in "/"
    built /= part;
    if (::mkdir(built.c_str(), mode) == 0) {
      if (::chmod(built.c_str(), mode) != 0) return errnoFailure("set mode of", built.string());
    } else if (errno != EEXIST) {
      return errnoFailure("create folder", built.string());
    }
  }
  std::error_code ec;
  if (!stdfs::is_directory(path, ec)) return failure("create folder", path, "a file is in the way");
  return okStatus();
}

FileSystem FileSystem::ownerView() { return FileSystem(loop_, shared_ ? shared_ : this); }

void FileSystem::readAsync(const std::string& path, std::function<void(FsResult<std::string>)> done) {
  loop_.post([path, done = completions_.wrap(std::move(done))] {
    FsResult<std::string> result = readBytes(path);
    if (done) done(std::move(result));
  });
}

void FileSystem::writeAsync(const std::string& path, std::string bytes, std::function<void(FsStatus)> done) {
  loop_.post([path, bytes = std::move(bytes), done = completions_.wrap(std::move(done))] {
    FsStatus status = writeBytes(path, bytes);
    if (done) done(std::move(status));
  });
}

void FileSystem::appendAsync(const std::string& path, std::string bytes, std::function<void(FsStatus)> done) {
  loop_.post([path, bytes = std::move(bytes), done = completions_.wrap(std::move(done))] {
    FsStatus status = append(path, bytes);
    if (done) done(std::move(status));
  });
}

void FileSystem::removeAsync(const std::string& path, std::function<void(FsStatus)> done) {
  loop_.post([path, done = completions_.wrap(std::move(done))] {
    FsStatus status = remove(path);
    if (done) done(std::move(status));
  });
}

}  // namespace krw
