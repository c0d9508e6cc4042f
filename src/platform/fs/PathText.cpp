/*
 * Handles paths purely as strings. The one-line helpers cut at the last "/", while lexicallyNormal
 * walks the path part by part and keeps a stack of the names that survive, from which it builds
 * the result.
 */
#include "platform/fs/PathText.h"

#include <algorithm>
#include <vector>

namespace krw {

std::string joinPath(std::string_view folder, std::string_view name) {
  if (folder.empty() || name.starts_with('/')) return std::string(name);
  std::string joined(folder);
  if (!joined.ends_with('/')) joined += '/';
  joined += name;
  return joined;
}

std::string parentPath(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  // Skips a whole run of slashes before the name, so "a//b" gives "a" and not "a/".
  const auto end = path.find_last_not_of('/', slash);
  if (end == std::string_view::npos) return "/";  // a name right below the root
  return std::string(path.substr(0, end + 1));
}

std::string fileName(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string lexicallyNormal(std::string_view path) {
  if (path.empty()) return "";
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> parts;
  bool trailingSlash = false;
  // The "<=" gives the empty part after a final "/" its turn: for "a/" start reaches 2, the size,
  // and that turn sets trailingSlash.
  for (size_t start = 0; start <= path.size();) {
    const auto end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    // What ends in "/", ".", or a ".." that went up, names a folder and keeps its "/".
    trailingSlash = end == path.size() && start > 0;
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      parts.push_back(part);
      trailingSlash = false;
    } else if (!parts.empty() && parts.back() != "..") {
      // A ".." right below the root matches no branch and is dropped, so "/../a" gives "/a".
      parts.pop_back();
    } else if (!absolute) {
      parts.push_back(part);  // above a relative start: kept
      trailingSlash = false;
    }
  }
  std::string normal = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) normal += '/';
    normal += parts[i];
  }
  // Without the check on parts, "/" would become "//".
  if (trailingSlash && !parts.empty()) normal += '/';
  return normal.empty() ? "." : normal;
}

}  // namespace krw
