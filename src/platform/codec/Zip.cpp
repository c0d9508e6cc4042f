/*
 * Opens a zip archive from memory or from a file through libzip and unpacks it below a folder.
 * Both ways of opening end in Impl, which lists the entries once and keeps a failure as text that
 * makes ok() false. Extraction makes the folder, compares the declared sizes with the limit and
 * the free space, and then writes entry by entry, setting aside names that would lead out of the
 * folder. An entry's place in the list is also its libzip index, so the list must keep the
 * archive's order.
 */
#include "platform/codec/Zip.h"

// minizip installs a zip.h of its own; make sure this one is libzip's.
#include <zip.h>
#ifndef ZIP_RDONLY
#error "<zip.h> is not libzip's header"
#endif

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "platform/fs/FileSystem.h"

namespace krw {

namespace {

// Consistency checks compare the central directory with the local headers, so damage is
// found when the archive is opened rather than halfway through an extraction.
constexpr int kOpenFlags = ZIP_RDONLY | ZIP_CHECKCONS;

// Absolute, with ".", ".." and links resolved as far as the path exists.
std::filesystem::path resolved(const std::filesystem::path& path) {
  // With an error code the call does not throw for file system errors; the empty path returned
  // instead is one that liesBelow refuses.
  std::error_code ec;
  const auto canonical = std::filesystem::weakly_canonical(path, ec);
  return ec ? std::filesystem::path() : canonical;
}

// Compares whole path components, not characters: "/data/application" is not below "/data/app",
// although the text starts the same. The folder itself does not count as below.
bool liesBelow(const std::filesystem::path& folder, const std::filesystem::path& path) {
  if (folder.empty() || path.empty()) return false;
  const auto [end, ignored] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end() && path != folder;
}

// The text belongs to the error object, so it is copied before the object is released; the caller
// must not use the error afterwards.
std::string errorText(zip_error_t& error) {
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace

struct ZipArchive::Impl {
  std::string bytes;  // the archive when opened from memory; libzip reads it in place
  zip_t* archive = nullptr;
  std::string error;
  std::vector<ZipEntry> entries;

  // zip_discard closes the archive without writing changes. This body runs before the members are
  // destroyed, so bytes still exists while libzip lets go of it.
  ~Impl() {
    if (archive) zip_discard(archive);
  }

  void openBytes() {
    // libzip takes zero bytes for an archive without entries; a download that brought nothing is not one.
    if (bytes.empty()) {
      error = "no archive data";
      return;
    }
    zip_error_t why;
    zip_error_init(&why);
    // The 0 tells libzip not to free the buffer: it stays owned by bytes, which must not change
    // while the archive is open.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &why);
    if (source) archive = zip_open_from_source(source, kOpenFlags, &why);
    if (!archive) {
      // A successful open takes over the source; after a failed one it is still ours to free.
      zip_source_free(source);
      error = errorText(why);
      return;
    }
    zip_error_fini(&why);
    loadEntries();
  }

  void openFile(const std::string& path) {
    const FsResult<uint64_t> size = FileSystem::fileSize(path);
    if (!size || *size.value == 0) {
      error = size ? "no archive data" : size.error;
      return;
    }
    int code = 0;
    archive = zip_open(path.c_str(), kOpenFlags, &code);
    if (!archive) {
      // zip_open reports a bare code, which is wrapped in an error object so that both ways of
      // opening word their failures alike.
      zip_error_t why;
      zip_error_init_with_code(&why, code);
      error = errorText(why);
      return;
    }
    loadEntries();
  }

  void loadEntries() {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t stat;
      zip_stat_init(&stat);
      if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0 ||
          (stat.valid & ZIP_STAT_SIZE) == 0) {
        error = std::string("unreadable entry: ") + zip_strerror(archive);
        // No partial list is left. The archive itself stays open until destruction, so it is the
        // error text that makes ok() false here.
        entries.clear();
        return;
      }
      const std::string name = stat.name;
      // Zip has no separate mark for folders in the name; a trailing "/" is the convention.
      entries.push_back({name, stat.size, !name.empty() && name.back() == '/'});
    }
  }
};

ZipArchive::ZipArchive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// A move hands over only the pointer. Impl stays where it is in memory, and so do the bytes libzip
// points to.
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

ZipArchive ZipArchive::fromBytes(std::string bytes) {
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  impl->openBytes();
  return ZipArchive(std::move(impl));
}

ZipArchive ZipArchive::fromFile(const std::string& path) {
  auto impl = std::make_unique<Impl>();
  impl->openFile(path);
  return ZipArchive(std::move(impl));
}

bool ZipArchive::ok() const { return impl_->archive != nullptr && impl_->error.empty(); }
const std::string& ZipArchive::error() const { return impl_->error; }
const std::vector<ZipEntry>& ZipArchive::entries() const { return impl_->entries; }

// Unpacks one entry in chunks of up to 64 KiB, so its size does not matter for memory. The index
// must be a valid place in the entry list.
bool ZipArchive::writeEntry(size_t index, const std::string& target, std::string& error) const {
  zip_file_t* file = zip_fopen_index(impl_->archive, index, 0);
  if (!file) {
    error = target + ": " + zip_strerror(impl_->archive);
    return false;
  }
  // Has to be asked before the next line creates the file, since the mode set at the end depends
  // on it.
  const bool existed = FileSystem::exists(target);
  // Writing nothing first lets the appends start from an empty file and gives an entry without
  // content its file too.
  FsStatus status = FileSystem::writeBytes(target, "");
  // Headers that understate an entry would otherwise let it fill the disk past the room checked.
  const uint64_t declared = impl_->entries[index].size;
  uint64_t written = 0;
  char buffer[64 * 1024];
  zip_int64_t n = 0;
  while (status && (n = zip_fread(file, buffer, sizeof buffer)) > 0) {
    written += static_cast<uint64_t>(n);
    if (written > declared) {
      status = {false,
                target + ": the entry is longer than the " + std::to_string(declared) + " bytes the archive declares"};
      break;
    }
    status = FileSystem::append(target, std::string_view(buffer, static_cast<size_t>(n)));
  }
  // A negative count is a read or decompression error. It is reported only if nothing failed
  // earlier, and before the close, because the message belongs to the open entry.
  if (status && n < 0) status = {false, target + ": " + zip_file_strerror(file)};
  zip_fclose(file);
  // A file it replaces keeps its mode; a new one is executable when the archive says so.
  if (status && !existed && isExecutable(index)) ::chmod(target.c_str(), 0755);
  // A failed entry should leave no partial file, so the target is removed, even where it took the
  // place of an older file.
  if (!status) {
    FileSystem::remove(target);
    error = status.error;
  }
  return status.ok;
}

bool ZipArchive::isExecutable(size_t index) const {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(impl_->archive, index, 0, &system, &attributes) != 0) return false;
  // Archives made on Unix keep the file mode in the upper 16 bits: 0x81ED0000 gives 0x81ED, octal
  // 100755, where the owner's execute bit is set.
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IXUSR) != 0;
}

std::string ZipArchive::checkRoom(const std::string& folder, uint64_t reserveBytes, uint64_t maxTotalBytes) const {
  uint64_t declared = 0;
  for (const ZipEntry& entry : impl_->entries) {
    // The sum stops at the largest value instead of wrapping round, so huge declared sizes cannot
    // pass as a small total.
    declared = entry.size > UINT64_MAX - declared ? UINT64_MAX : declared + entry.size;
  }
  if (declared > maxTotalBytes) {
    return "the archive declares " + std::to_string(declared) + " unpacked bytes, more than the " +
           std::to_string(maxTotalBytes) + " it may have";
  }
  const FsResult<uint64_t> free = FileSystem::freeSpace(folder);
  if (!free) return free.error;
  // With 100 bytes declared and 50 in reserve, 150 are needed, and exactly 150 free are enough.
  const uint64_t needed = declared > UINT64_MAX - reserveBytes ? UINT64_MAX : declared + reserveBytes;
  if (needed <= *free.value) return "";
  return "unpacking needs " + std::to_string(needed) + " bytes, " + std::to_string(*free.value) + " are free";
}

ZipExtraction ZipArchive::extractAll(const std::string& folder, uint64_t reserveBytes, uint64_t maxTotalBytes) const {
  ZipExtraction result;
  if (!ok()) {
    result.error = impl_->error.empty() ? "no archive" : impl_->error;
    return result;
  }
  // The folder comes first because the free space is asked for, and links are resolved, on that
  // path.
  if (FsStatus made = FileSystem::makeDirs(folder); !made) {
    result.error = made.error;
    return result;
  }
  if (result.error = checkRoom(folder, reserveBytes, maxTotalBytes); !result.error.empty()) return result;
  const std::string base = folder.back() == '/' ? folder : folder + "/";
  const std::filesystem::path resolvedBase = resolved(folder);
  for (size_t i = 0; i < impl_->entries.size(); ++i) {
    const ZipEntry& entry = impl_->entries[i];
    const std::string target = base + entry.name;
    // The name alone can look harmless and still lead out through a link already in the folder.
    if (!FileSystem::isSafeRelativePath(entry.name) || !liesBelow(resolvedBase, resolved(target))) {
      // Such an entry is skipped without failing the extraction: ok can still become true, so a
      // caller who cares must look at unsafeNames.
      result.unsafeNames.push_back(entry.name);
      continue;
    }
    if (entry.isDir || FileSystem::isDir(target)) {
      if (FsStatus made = FileSystem::makeDirs(target); !made) {
        result.error = made.error;
        return result;
      }
    } else if (!writeEntry(i, target, result.error)) {
      // Ends the extraction at the first entry that fails. Files unpacked before it stay, and
      // filesWritten tells how many there are.
      return result;
    } else {
      ++result.filesWritten;
    }
  }
  result.ok = true;
  return result;
}

}  // namespace krw
