#pragma once
#include <string>

#include "platform/fs/PathText.h"

namespace krw {

// The fixed names below the storage root.
namespace layout {
inline constexpr const char* kConfig = "config.xml";
inline constexpr const char* kBackupFolder = "backup/";
inline constexpr const char* kMainPlaylistCache = "cache_principal.xml";
inline constexpr const char* kActivity = "activity.xml";
inline constexpr const char* kAccessTable = "access.xml";
inline constexpr const char* kAccessLoadCounter = "accessc.txt";
inline constexpr const char* kPlayLogFile = "logs/analytics.log";
inline constexpr const char* kCacheFolder = "cache/";
inline constexpr const char* kSubPlaylistFolder = "cache/xmls/";
inline constexpr const char* kCorporateEditionFolder = "AndroiAppKerrowan/";
inline constexpr const char* kConsumerEditionFolder = "Sorvinel/";
}  // namespace layout

// The two platform directories a storage root can lie in: the device's shared storage and the
// application's private storage. On Linux both are folders below the --storage base.
struct StorageDirectories {
  std::string user;
  std::string applicationStorage;
};
StorageDirectories storageDirectoriesBelow(const std::string& base);

// The storage root of a run: the base folder joined with the edition folder ("" or ending in "/").
struct LocalStoreLayout {
  std::string Global_applicationStorageDirectoryPath;
  std::string ANDROID_FOLDER_PATH;
  std::string root() const { return joinPath(Global_applicationStorageDirectoryPath, ANDROID_FOLDER_PATH); }
};

// From Android 10 on the root is the private directory itself; below it, and when the device
// gives no version, the edition folder in the shared storage.
LocalStoreLayout chooseStorageRoot(const StorageDirectories& dirs, bool androidTenOrLater,
                                   const std::string& editionFolder);

}  // namespace krw
