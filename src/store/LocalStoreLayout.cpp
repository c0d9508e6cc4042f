/*
 * Decides which platform directory, with or without an edition folder, holds the storage root.
 */
#include "store/LocalStoreLayout.h"

namespace krw {

StorageDirectories storageDirectoriesBelow(const std::string& base) {
  return {joinPath(base, "shared"), joinPath(base, "private")};
}

LocalStoreLayout chooseStorageRoot(const StorageDirectories& dirs, bool androidTenOrLater,
                                   const std::string& editionFolder) {
  // The edition folder is ignored here.
  if (androidTenOrLater) return {dirs.applicationStorage, ""};
  return {dirs.user, editionFolder};
}

}  // namespace krw
