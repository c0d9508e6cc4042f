#pragma once
#include <cstddef>
#include <list>
#include <string>

#include "platform/display/Bitmap.h"

namespace krw {

// Decoded still pictures kept for the next time their file is shown, the most recently used
// first, up to a budget of pixel bytes: a playlist that comes back to a picture soon finds it
// ready instead of decoding it again. A picture is known by its file as it stands on disk (path,
// inode, size and modification time), so a file replaced under the same name is decoded anew,
// and by the box it was fitted into.
class PictureCache {
 public:
  explicit PictureCache(size_t budgetBytes) : budget_(budgetBytes) {}

  // Null when the file is not kept (or no longer stands as it was).
  BitmapPtr find(const std::string& path, int boxWidth, int boxHeight);
  void keep(const std::string& path, int boxWidth, int boxHeight, BitmapPtr bitmap);
  size_t bytes() const { return bytes_; }

 private:
  struct Entry {
    std::string key;
    BitmapPtr bitmap;
    size_t bytes;
  };
  static std::string keyOf(const std::string& path, int boxWidth, int boxHeight);  // "" for a missing file

  size_t budget_;
  size_t bytes_ = 0;
  std::list<Entry> entries_;
};

}  // namespace krw
