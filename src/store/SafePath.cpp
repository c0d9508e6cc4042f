#include "store/SafePath.h"

#include <algorithm>

#include "platform/fs/FileSystem.h"
#include "platform/fs/PathText.h"

namespace krw {

bool isSafeSegment(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || FileSystem::isTempLeftover(name)) return false;
  // Control characters (NUL, tab, line feed, ESC ...) have no place in a file name.
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '/' || u < 0x20 || u == 0x7F;
  });
}

bool isSafeRelativePath(std::string_view path) {
  for (;;) {
    const auto slash = path.find('/');
    if (!isSafeSegment(path.substr(0, slash))) return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

namespace {

// folder / relative when it needs no resolving: folder is absolute and normal and nothing on the
// way is a link, so the path is its own canonical form and lies below folder as written.
std::optional<std::string> linkFreeBelow(const std::string& folder, std::string_view relative) {
  if (!folder.starts_with('/') || lexicallyNormal(folder) != folder) return std::nullopt;
  auto full = joinPath(folder, relative);
  if (!FileSystem::isLinkFree(full)) return std::nullopt;
  return full;
}

// Below means: the base, then at least one more name.
bool strictlyBelow(std::string_view base, std::string_view full) {
  while (base.size() > 1 && base.ends_with('/')) base.remove_suffix(1);  // a trailing "/" of the base
  if (base == "/") return full.size() > 1 && full.starts_with('/');
  return full.size() > base.size() + 1 && full.starts_with(base) && full[base.size()] == '/';
}

}  // namespace

std::optional<std::string> resolveBelow(const std::string& folder, std::string_view relative) {
  if (!isSafeRelativePath(relative)) return std::nullopt;
  if (auto full = linkFreeBelow(folder, relative)) return full;
  const auto base = FileSystem::canonicalForm(folder);
  if (!base) return std::nullopt;
  auto full = FileSystem::canonicalForm(joinPath(*base.value, relative));
  if (!full || !strictlyBelow(*base.value, *full.value)) return std::nullopt;
  return std::move(full.value);
}

std::optional<std::string> resolveBelow(const std::string& folder, std::string_view sub, std::string_view relative) {
  if (!isSafeRelativePath(sub) || !isSafeRelativePath(relative)) return std::nullopt;
  const std::string path = joinPath(sub, relative);
  // A path free of links lies below both folders as written.
  if (auto full = linkFreeBelow(folder, path)) return full;
  auto full = resolveBelow(folder, path);
  if (!full || !resolveBelow(joinPath(folder, sub), relative)) return std::nullopt;
  return full;
}

}  // namespace krw
