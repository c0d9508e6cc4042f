#include "store/LocalStoreLayout.h"

#include "shell/SmallOperations.h"

namespace krw {

StorageDirectories storageDirectoriesBelow(const std::filesystem::path& base) {
  return {base / "shared", base / "private"};
}

LocalStoreLayout chooseStorageRoot(const StorageDirectories& dirs, const std::string& osVersion,
                                   const std::string& editionFolder) {
  if (versionComparer(std::string("10.0"), osVersion) >= 0) return {dirs.applicationStorage, ""};
  return {dirs.user, editionFolder};
}

}  // namespace krw
