/*
 * Builds the store from its context and directories, then points the file operations at the root
 * chosen for the device and edition.
 */
#include "store/LocalStore.h"

#include "shell/ShellContext.h"

namespace krw {

LocalStore::LocalStore(StoreContext context, StorageDirectories directories)
    : ctx(std::move(context)), storageDirectories(std::move(directories)) {}

void LocalStore::chooseStorageRoot(bool androidTenOrLater, bool corporateEdition) {
  storageLayout =
      krw::chooseStorageRoot(storageDirectories, androidTenOrLater,
                             corporateEdition ? layout::kCorporateEditionFolder : layout::kConsumerEditionFolder);
  ctx.trace(kTraceDebug, "storage: shared", storageDirectories.user, "private", storageDirectories.applicationStorage,
            "base", storageLayout.Global_applicationStorageDirectoryPath);
  // Comes after the layout is assigned, since root() is computed from it.
  files.setRoot(storageLayout.root());
}

}  // namespace krw
