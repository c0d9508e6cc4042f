#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace krw {

struct ZipEntry {
  std::string name;   // as stored, "/" separated; a folder's name ends in "/"
  uint64_t size = 0;  // uncompressed bytes
  bool isDir = false;
};

struct ZipExtraction {
  bool ok = false;
  std::string error;
  std::vector<std::string> unsafeNames;  // entries skipped for their name, in archive order
  size_t filesWritten = 0;
};

// A zip archive opened for reading (libzip). A damaged archive gives an archive that is not ok,
// with the reason; every operation on it is then harmless.
class ZipArchive {
 public:
  static ZipArchive fromBytes(std::string bytes);
  static ZipArchive fromFile(const std::string& path);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  bool ok() const;
  const std::string& error() const;
  const std::vector<ZipEntry>& entries() const;

  // Writes every entry below folder (an absolute path), creating folders as needed and replacing
  // files of the same name. An entry whose name would lead out of the folder
  // (FileSystem::isSafeRelativePath), or whose final path, links resolved, lies outside it, is
  // skipped and reported. A file replaced keeps its mode; a new one is executable when the
  // archive marks it so. Before anything is written, the unpacked size the archive declares must
  // be at most maxTotalBytes and fit in the free space with reserveBytes to spare, and no entry
  // is written past its declared size (a longer one is damage that stops the extraction), so a
  // small archive cannot fill the disk. A read or write error stops the extraction: entries
  // already written stay, the one being written is removed.
  ZipExtraction extractAll(const std::string& folder, uint64_t reserveBytes = 0,
                           uint64_t maxTotalBytes = kMaxUnpackedBytes) const;

  static constexpr uint64_t kMaxUnpackedBytes = uint64_t{1} << 30;

 private:
  struct Impl;
  explicit ZipArchive(std::unique_ptr<Impl> impl);
  bool writeEntry(size_t index, const std::string& target, std::string& error) const;
  bool isExecutable(size_t index) const;
  std::string checkRoom(const std::string& folder, uint64_t reserveBytes, uint64_t maxTotalBytes) const;

  std::unique_ptr<Impl> impl_;
};

}  // namespace krw
