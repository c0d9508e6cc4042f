/*
 * Stores, finds and deletes files below the cache folder and keeps the status of the online
 * resources they came from. Callers name a file by category and name; both are checked before they
 * become a path. One map leads from local path to online resource, the other from resource to
 * status, and deleteResourceInCache follows both to reset the status of a removed file. A
 * successful lookup also refreshes the file's entry in the access table, which postpones its
 * expiry.
 */
#include "store/CacheFiles.h"

#include "platform/fs/FileSystem.h"
#include "shell/ShellContext.h"
#include "store/LocalStoreLayout.h"
#include "store/SafePath.h"

namespace krw {
namespace {

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// An empty category is the cache folder itself (assets without a path are stored there).
std::string belowCache(const std::string& categoryOrPath, const std::string& name) {
  if (name.empty()) return categoryOrPath;
  return categoryOrPath.empty() ? name : categoryOrPath + "/" + name;
}

// Categories may span several folders, while a name must be a single segment.
bool acceptableCategory(const std::string& category) { return category.empty() || isSafeRelativePath(category); }

// The cache folder as one path segment: the layout's form without its trailing "/".
constexpr std::string_view kCacheSegment = [] {
  std::string_view folder = layout::kCacheFolder;
  folder.remove_suffix(1);
  return folder;
}();
}  // namespace

// Gives the path relative to the store root, as the StoreFiles calls take it; nativeCachePath
// gives the full one for direct file system use.
std::optional<std::string> CacheFiles::cacheFilePath(const std::string& category, const std::string& name) const {
  if (!acceptableCategory(category) || !isSafeSegment(name)) {
    ctx_.trace(kTraceError, "CacheFiles: refused cache name", category, name);
    return std::nullopt;
  }
  return files_.pathBelow(layout::kCacheFolder, belowCache(category, name));
}

std::optional<std::string> CacheFiles::locationOf(const std::string& path) {
  const auto native = files_.arquivoNativePath(path);
  if (!native) return std::nullopt;
  return "file:///" + *native;
}

std::optional<std::string> CacheFiles::nativeCachePath(const std::string& category, const std::string& name) const {
  const std::string& root = files_.root();
  // An empty root is refused like a bad name, so no path is resolved without a base folder.
  auto full = acceptableCategory(category) && isSafeSegment(name) && !root.empty()
                  ? resolveBelow(root, kCacheSegment, belowCache(category, name))
                  : std::nullopt;
  if (!full) ctx_.trace(kTraceError, "CacheFiles: refused cache name", category, name);
  return full;
}

std::string CacheFiles::resourceExistsInCache(const std::string& category, const std::string& name) {
  ctx_.trace(kTraceInfo, "resourceExistsInCache", category, name);
  if (category.empty() || name.empty()) return "";
  // Resolved once: the size and the location come from the one checked path.
  const auto full = nativeCachePath(category, name);
  if (!full) return "";
  const auto size = FileSystem::fileSize(*full).value;
  if (!size) return "";
  // A zero-byte file counts as missing and is removed, so it cannot be handed out as content.
  if (*size == 0) {
    deleteResourceInCache(category, name);
    return "";
  }
  // The key has the form "category/name", without the cache folder, matching what the rescan
  // derives from file paths.
  access_.refresh(category + "/" + name);
  return "file:///" + *full;
}

bool CacheFiles::set_cacheResources_LocalOnlineRef(const std::string& resource, const std::string& cat,
                                                   const std::string& name) {
  // The key includes the cache folder: category "videos" and name "a.mp4" are stored under that
  // folder's prefix plus "videos/a.mp4".
  const std::string path = trimmed(layout::kCacheFolder + belowCache(cat, name));
  const std::string value = trimmed(resource);
  if (path.empty() || value.empty()) return false;
  Global_cacheResources_LocalOnlineRef[path] = value;
  return true;
}

std::optional<std::string> CacheFiles::get_cacheResources_LocalOnlineRef_byLocal(const std::string& categoryOrPath,
                                                                                 const std::string& name) const {
  // With an empty name, the first argument is taken as the whole path below the cache folder.
  const auto it = Global_cacheResources_LocalOnlineRef.find(layout::kCacheFolder + belowCache(categoryOrPath, name));
  if (it == Global_cacheResources_LocalOnlineRef.end()) return std::nullopt;
  std::string resource = trimmed(it->second);
  if (resource.empty()) return std::nullopt;
  return resource;
}

std::string CacheFiles::saveResourceToCache(const std::string& cat, const std::string& name, std::string_view bytes,
                                            bool force) {
  ctx_.trace(kTraceInfo, "saveResourceToCache", cat, name, "force", force);
  const auto path = cacheFilePath(cat, name);
  if (!path) return "";
  const auto size = files_.fileSize(*path);
  // A non-empty file is kept unless force is set; the new bytes are then ignored and the existing
  // location is returned.
  if (!size || force || *size == 0) {
    // An interrupted or refused write leaves what was there before, never a partial file.
    if (!files_.writeNow(*path, bytes)) return "";
    // Checks the result on disk, so empty content ends as a failure and leaves no empty file
    // behind.
    if (files_.fileSize(*path).value_or(0) == 0) {
      deleteResourceInCache(cat, name);
      return "";
    }
  }
  return locationOf(*path).value_or("");
}

// Takes over a finished file by renaming it. The source is consumed either way: moved, or removed
// when the name is refused, the move fails or a non-empty file already holds the place.
std::string CacheFiles::moveFileToCache(const std::string& cat, const std::string& name, const std::string& from) {
  ctx_.trace(kTraceInfo, "saveResourceToCache", cat, name, "from a file");
  const auto path = cacheFilePath(cat, name);
  const auto target = path ? files_.resolve(*path) : std::nullopt;
  if (target && files_.fileSize(*path).value_or(0) == 0) {
    const FsStatus moved = FileSystem::rename(from, *target);
    if (!moved) ctx_.trace(kTraceError, "saveResourceToCache:", moved.error);
    if (!moved || files_.fileSize(*path).value_or(0) == 0) {
      FileSystem::remove(from);
      // Clears away an empty target, whether it was there before or came from the move.
      deleteResourceInCache(cat, name);
      return "";
    }
  }
  FileSystem::remove(from);
  return target ? locationOf(*path).value_or("") : "";
}

// Accepts either category and name, or a whole path below the cache folder with an empty name. The
// access table entry is left alone; the expiry pass clears its own before calling for a deletion.
void CacheFiles::deleteResourceInCache(const std::string& categoria_ou_caminho, const std::string& nome,
                                       const std::string& online_resource_path) {
  ctx_.trace(kTraceInfo, "deleteResourceInCache", categoria_ou_caminho, nome);
  if (categoria_ou_caminho.empty() && nome.empty()) return;
  const std::string relative = belowCache(categoria_ou_caminho, nome);
  const bool acceptable =
      nome.empty() ? isSafeRelativePath(relative) : acceptableCategory(categoria_ou_caminho) && isSafeSegment(nome);
  const auto path = acceptable ? files_.pathBelow(layout::kCacheFolder, relative) : std::nullopt;
  if (!path) {
    ctx_.trace(kTraceError, "deleteResourceInCache: refused", relative);
    return;
  }
  // A file that does not exist ends the call here, with the resource's status unchanged.
  if (!files_.existeArquivo(*path)) return;
  // A resource given by the caller wins over the one recorded for the local path.
  const auto resource = !online_resource_path.empty()
                            ? std::optional<std::string>(online_resource_path)
                            : get_cacheResources_LocalOnlineRef_byLocal(categoria_ou_caminho, nome);
  // If the removal fails the file is still there, so its status must go on saying so.
  if (!files_.removeNow(*path)) return;
  if (!resource) return;
  const auto record = Global_cacheResources_Status.find(*resource);
  // A pass under way ends by its own rules; removing its partial file must not disturb it.
  if (record == Global_cacheResources_Status.end() || record->second.passUnderWay()) return;
  // With these reset, the resource counts as not downloaded and a new download may start with its
  // full number of retries.
  record->second.caching = false;
  record->second.cached = false;
  record->second.count_fails = 0;
}

void CacheFiles::webview_cache(const std::string& resource) {
  // An existing record is left untouched, so the state of a download in progress is not
  // overwritten.
  if (Global_cacheResources_Status.count(resource)) return;
  Global_cacheResources_Status[resource].cached = true;
}

bool CacheFiles::is_resource_cached(const std::string& cat, const std::string& name, const std::string& resource,
                                    bool diskCheck) {
  // The disk check goes through cachedLocation, so asking also counts as a use of the file.
  // Without it, the answer is the remembered flag, and asking about an unknown resource creates an
  // empty record.
  if (diskCheck) return !cachedLocation(cat, name, resource).empty();
  return !resource.empty() && Global_cacheResources_Status[resource].cached;
}

std::string CacheFiles::cachedLocation(const std::string& cat, const std::string& name, const std::string& resource) {
  // Ensures a record exists even when the file is not found; an existing one keeps its values.
  if (!resource.empty()) Global_cacheResources_Status.try_emplace(resource);
  std::string location = cat.empty() || name.empty() ? "" : resourceExistsInCache(cat, name);
  // The flag is only ever raised here; a lookup that finds nothing does not lower it.
  if (!location.empty() && !resource.empty()) Global_cacheResources_Status[resource].cached = true;
  return location;
}

}  // namespace krw
