#include "app/PackageFolder.h"

namespace krw {

namespace {
constexpr int kLevels = 4;  // the executable's folder and three parents
}

std::string packageFolderFor(const std::filesystem::path& executable) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(executable, ec).parent_path();
  for (int i = 0; i < kLevels && !folder.empty(); ++i) {
    if (std::filesystem::is_directory(folder / "assets" / "app", ec)) return folder.string();
    if (folder == folder.parent_path()) break;
    folder = folder.parent_path();
  }
  return "";
}

}  // namespace krw
