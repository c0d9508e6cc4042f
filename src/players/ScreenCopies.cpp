#include "players/ScreenCopies.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/capture/ImageEncoder.h"
#include "platform/codec/Md5.h"
#include "platform/display/ImageDecoder.h"
#include "platform/fs/FileSystem.h"
#include "players/PictureCache.h"

namespace krw {
namespace {

constexpr int kJpegQuality = 95;

bool opaque(const Bitmap& bitmap) {
  for (int y = 0; y < bitmap.height(); ++y)
    for (int x = 0; x < bitmap.width(); ++x)
      if (bitmap.pixel(x, y) >> 24 != 0xFF) return false;
  return true;
}

}  // namespace

ScreenCopies::ScreenCopies(std::string folder, uint64_t budgetBytes) : folder_(std::move(folder)), budget_(budgetBytes) {}

std::string ScreenCopies::copyPath(const std::string& key, bool opaque) const {
  return folder_ + "/" + md5Hex(key) + (opaque ? ".jpg" : ".png");
}

BitmapPtr ScreenCopies::find(const std::string& path, int boxWidth, int boxHeight) {
  const std::string key = pictureFileKey(path, boxWidth, boxHeight);
  if (key.empty()) return nullptr;
  for (const bool isOpaque : {true, false}) {
    const std::string copy = copyPath(key, isOpaque);
    if (!FileSystem::exists(copy)) continue;
    DecodedImage decoded = decodeImageFile(copy, boxWidth, boxHeight);
    if (!decoded.ok()) {
      FileSystem::remove(copy);  // damaged: the picture is decoded from its file, and kept again
      return nullptr;
    }
    ::utimensat(AT_FDCWD, copy.c_str(), nullptr, 0);  // used now: the last to go
    return decoded.bitmap;
  }
  return nullptr;
}

void ScreenCopies::keep(const std::string& path, int boxWidth, int boxHeight, const Bitmap& bitmap) {
  int width = 0, height = 0;
  if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height)) return;
  if (int64_t{width} * height < int64_t{2} * bitmap.width() * bitmap.height()) return;
  const std::string key = pictureFileKey(path, boxWidth, boxHeight);
  if (key.empty() || !FileSystem::makeDirs(folder_)) return;
  const bool isOpaque = opaque(bitmap);
  const std::string bytes = isOpaque ? encodeJpeg(bitmap, kJpegQuality) : encodePng(bitmap);
  const std::string copy = copyPath(key, isOpaque);
  if (bytes.empty() || bytes.size() > budget_ || !FileSystem::atomicReplace(copy, bytes)) return;
  trim(copy);
}

void ScreenCopies::clear() { FileSystem::remove(folder_); }

// The least recently used copies go until the rest fit the budget; the one just kept stays.
void ScreenCopies::trim(const std::string& kept) const {
  struct Copy {
    std::string path;
    uint64_t size;
    std::filesystem::file_time_type used;
  };
  std::vector<Copy> copies;
  uint64_t total = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
    const uint64_t size = entry.is_regular_file(ec) ? entry.file_size(ec) : 0;
    copies.push_back({entry.path().string(), size, entry.last_write_time(ec)});
    total += size;
  }
  std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.used < b.used; });
  for (const auto& copy : copies) {
    if (total <= budget_) break;
    if (copy.path != kept && FileSystem::remove(copy.path)) total -= copy.size;
  }
}

}  // namespace krw
