/*
 * Decides which files a page may read by comparing real paths: the requested file, the folders and
 * the single files are all resolved on disk first, so links and ".." can't disguise a location.
 * The reverse conversion to a relative path works on the text of the paths alone and doesn't touch
 * the disk.
 */
#include "platform/web/LocalReadAccess.h"

#include <algorithm>
#include <system_error>

namespace krw {
namespace {

namespace fs = std::filesystem;

// "a/b/" below base, as a path that a resolved file must lie under.
bool under(const fs::path& file, const fs::path& folder) {
  // Compares whole components, so "a/bc" is not under "a/b", and neither is "a/b" itself.
  const auto mismatch = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  return mismatch.first == folder.end() && mismatch.second != file.end();
}

fs::path canonicalOrEmpty(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  return ec ? fs::path() : c;
}

}  // namespace

std::optional<fs::path> LocalReadAccess::resolve(const std::string& relative) const {
  if (relative.empty() || relative.find('\0') != std::string::npos || fs::path(relative).is_absolute())
    return std::nullopt;
  const fs::path base = canonicalOrEmpty(root);
  if (base.empty()) return std::nullopt;
  const fs::path file = canonicalOrEmpty(base / relative);
  std::error_code ec;
  if (file.empty() || !fs::is_regular_file(file, ec)) return std::nullopt;
  const auto inFolder = [&](const std::string& folder) {
    const fs::path f = canonicalOrEmpty(base / folder);
    return !f.empty() && under(file, f);
  };
  // A listed file that doesn't exist resolves to an empty path, which never equals the non-empty
  // file.
  const bool single = std::any_of(files.begin(), files.end(),
                                  [&](const std::string& name) { return canonicalOrEmpty(base / name) == file; });
  // A single file is allowed even inside an excluded folder.
  const bool allowed = single || (std::any_of(folders.begin(), folders.end(), inFolder) &&
                                  std::none_of(excluded.begin(), excluded.end(), inFolder));
  if (!allowed) return std::nullopt;
  return file;
}

std::optional<std::string> LocalReadAccess::relativeOf(const std::string& fullPath) const {
  const fs::path full = fs::path(fullPath).lexically_normal();
  const fs::path base = root.lexically_normal();
  // A root written with a trailing slash ends in an empty component that would match no file, so
  // it is dropped.
  if (!under(full, base.has_filename() ? base : base.parent_path())) return std::nullopt;
  return full.lexically_relative(base.has_filename() ? base : base.parent_path()).generic_string();
}

}  // namespace krw
