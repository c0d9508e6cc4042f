#include "app/StorageCheck.h"

#include "platform/fs/FileSystem.h"

namespace krw {

std::string storageProblem(const std::string& folder, StorageLock& lock) {
  if (FileSystem::exists(folder) && !FileSystem::isDir(folder)) return folder + ": not a folder";
  if (const FsStatus made = FileSystem::makeDirs(folder, 0700); !made) return made.error;
  if (const std::string locked = lock.take(folder); !locked.empty()) return locked;
  // A temporary, which a later start would also clear away if this run ended here.
  const FsResult<std::string> probe = FileSystem::writeTemp(folder + "/.write-check", "1", 0600);
  if (!probe) return probe.error;
  FileSystem::remove(*probe.value);
  return "";
}

}  // namespace krw
