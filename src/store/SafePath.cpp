#include "store/SafePath.h"

#include <algorithm>
#include <system_error>

#include "platform/fs/FileSystem.h"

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
std::optional<std::filesystem::path> linkFreeBelow(const std::filesystem::path& folder, std::string_view relative) {
  if (!folder.is_absolute() || folder.lexically_normal().native() != folder.native()) return std::nullopt;
  auto full = folder / std::filesystem::path(relative);
  if (!FileSystem::isLinkFree(full.native())) return std::nullopt;
  return full;
}

}  // namespace

std::optional<std::filesystem::path> resolveBelow(const std::filesystem::path& folder, std::string_view relative) {
  if (!isSafeRelativePath(relative)) return std::nullopt;
  if (auto full = linkFreeBelow(folder, relative)) return full;
  std::error_code ec;
  const auto base = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return std::nullopt;
  const auto full = std::filesystem::weakly_canonical(base / std::filesystem::path(relative), ec);
  if (ec) return std::nullopt;
  // Below means: every component of the base, then at least one more.
  auto b = base.begin();
  auto f = full.begin();
  for (; b != base.end(); ++b, ++f) {
    if (b->empty() && std::next(b) == base.end()) break;  // a trailing "/" of the base
    if (f == full.end() || *f != *b) return std::nullopt;
  }
  if (f == full.end()) return std::nullopt;
  return full;
}

}  // namespace krw
