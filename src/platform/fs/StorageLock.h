#pragma once
#include <string>

namespace krw {

// One player per storage folder. The player holds an exclusive lock on a file in its storage
// folder for as long as it runs, so that a second player started on the same folder ends before
// it touches anything there. The file holds the holder's process id, for the second one's
// message; the lock itself goes with the holder's process, however that ends.
class StorageLock {
 public:
  static constexpr const char* kFileName = "player.lock";

  StorageLock() = default;
  ~StorageLock();
  StorageLock(const StorageLock&) = delete;
  StorageLock& operator=(const StorageLock&) = delete;

  // Takes the lock of an existing folder without waiting, for the life of this object (called
  // once): "" when
  // it is held, else why not ("FOLDER is in use by another player (pid N)", or the lock file
  // that cannot be used).
  std::string take(const std::string& folder);
  // Whether another process holds the folder's lock now; creates nothing.
  static bool heldElsewhere(const std::string& folder);

 private:
  int fd_ = -1;
};

}  // namespace krw
