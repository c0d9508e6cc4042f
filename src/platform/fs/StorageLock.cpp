#include "platform/fs/StorageLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace krw {

namespace {

std::string lockPath(const std::string& folder) { return folder + "/" + StorageLock::kFileName; }

// The holder's pid as the file gives it; "unknown" when it gives none yet.
std::string holderOf(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  std::string pid = n > 0 ? std::string(text, static_cast<size_t>(n)) : "";
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  return pid.empty() ? "unknown" : pid;
}

std::string failure(const char* what, const std::string& path) {
  return std::string("cannot ") + what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

StorageLock::~StorageLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::string StorageLock::take(const std::string& folder) {
  const std::string path = lockPath(folder);
  // Not inherited: a child process must not keep the folder locked after the player has gone.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return failure("open", path);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const std::string why = errno == EWOULDBLOCK ? folder + " is in use by another player (pid " + holderOf(fd) + ")"
                                                 : failure("lock", path);
    ::close(fd);
    return why;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    const std::string why = failure("write", path);
    ::close(fd);
    return why;
  }
  fd_ = fd;
  return "";
}

bool StorageLock::heldElsewhere(const std::string& folder) {
  const int fd = ::open(lockPath(folder).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // and with it a shared lock just taken
  return held;
}

}  // namespace krw
