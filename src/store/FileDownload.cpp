#include "store/FileDownload.h"

#include <algorithm>
#include <cstdint>

#include "platform/fs/FileSystem.h"
#include "platform/fs/PathText.h"
#include "platform/net/Loader.h"

namespace krw {

namespace {
// Left free beside a download, for the player's own state files.
constexpr uint64_t kSpareBytes = 1 << 20;
}  // namespace

std::string partialPathFor(const std::string& target) {
  static uint64_t next = 0;
  return joinPath(parentPath(target), "." + fileName(target) + "." + std::to_string(++next)) +
         std::string(FileSystem::kTempSuffix);
}

bool downloadFits(const FileSystem& fs, const std::string& target, const Loader& loader) {
  // What has arrived is on the disk already, out of the free space.
  const int64_t arrived = std::max<int64_t>(0, loader.bytesLoaded());
  const auto left = static_cast<uint64_t>(std::max<int64_t>(loader.announcedSize().value_or(0), arrived) - arrived);
  const FsResult<uint64_t> free = fs.room(parentPath(target));
  return !free || left + kSpareBytes <= *free.value;
}

}  // namespace krw
