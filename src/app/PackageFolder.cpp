#include "app/PackageFolder.h"

#include <pugixml.hpp>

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
  const std::filesystem::path installed = bin.parent_path() / "share" / "kerrowan";
  if (!executable.empty() && holdsPackage(installed)) return installed.string();
  if (holdsPackage(configured)) return configured.string();
  return "";
}

std::optional<std::string> applicationDescriptorVersion(const std::string& packageFolder) {
  if (packageFolder.empty()) return std::nullopt;
  pugi::xml_document doc;
  if (!doc.load_file((std::filesystem::path(packageFolder) / kApplicationDescriptorFile).c_str())) return std::nullopt;
  const std::string version = doc.child("application").child("versionNumber").text().as_string();
  if (version.empty()) return std::nullopt;
  return version;
}

}  // namespace krw
