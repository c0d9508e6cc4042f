#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace krw {

// What a local page may read below the storage root: the files below some folders, less some
// folders among them, and a few single files. Local pages are downloaded code; the rest of the
// root (the configuration with the device key above all) stays out of their reach.
struct LocalReadAccess {
  std::filesystem::path root;
  std::vector<std::string> folders{};   // relative to root, ending in "/"
  std::vector<std::string> excluded{};  // folders inside those that stay closed
  std::vector<std::string> files{};     // relative to root

  // The file's real path when the relative path (already percent-decoded) names a regular file the
  // page may read, after "." and ".." and symbolic links are resolved; none otherwise.
  std::optional<std::filesystem::path> resolve(const std::string& relative) const;
  // The path relative to root of a full path below it; none for a path outside root.
  std::optional<std::string> relativeOf(const std::string& fullPath) const;
};

}  // namespace krw
