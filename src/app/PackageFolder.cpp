/*
 * Finds the package folder by testing for "assets/app" on disk, first beside the installed
 * executable, then in the configured folder.
 */
#include "app/PackageFolder.h"

#include "platform/fs/ApplicationDescriptor.h"

namespace krw {

namespace {
bool holdsPackage(const std::filesystem::path& folder) {
  std::error_code ec;
  return !folder.empty() && std::filesystem::is_directory(folder / "assets" / "app", ec);
}
}  // namespace

std::filesystem::path configuredPackageFolder() { return KRW_PACKAGE_DIR; }

std::string packageFolderFor(const std::filesystem::path& executable, const std::filesystem::path& configured) {
  std::error_code ec;
  const std::filesystem::path bin = std::filesystem::absolute(executable, ec).parent_path();
  // For /opt/bin/kerrowan, bin is /opt/bin and its parent /opt is the prefix.
  const std::filesystem::path installed = bin.parent_path() / kInstalledPackageFolder;
  // An empty path would resolve against the current folder, hence the first test.
  if (!executable.empty() && holdsPackage(installed)) return installed.string();
  if (holdsPackage(configured)) return configured.string();
  return "";
}

}  // namespace krw
