#include "players/PictureCache.h"

#include <sys/stat.h>

#include <algorithm>

namespace krw {

std::string pictureFileKey(const std::string& path, int boxWidth, int boxHeight) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "";
  return path + '\n' + std::to_string(info.st_ino) + ' ' + std::to_string(info.st_size) + ' ' +
         std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec) + ' ' +
         std::to_string(boxWidth) + 'x' + std::to_string(boxHeight);
}

void PictureCache::keepCopiesIn(std::string folder, uint64_t budgetBytes, EventLoop* loop, OffLoopWork* work) {
  shrinker_.reset();
  copies_.emplace(std::move(folder), budgetBytes);
  if (loop && work) shrinker_.emplace(*loop, *work);
}

void PictureCache::prepare(const std::string& path, int boxWidth, int boxHeight) {
  if (!shrinker_ || boxWidth <= 0 || boxHeight <= 0 || copies_->has(path, boxWidth, boxHeight)) return;
  const std::string key = pictureFileKey(path, boxWidth, boxHeight);
  if (key.empty()) return;
  shrinker_->shrink({path, boxWidth, boxHeight}, [this, path, boxWidth, boxHeight, key](const EncodedCopy& copy) {
    // A file replaced while its copy was made gets its own at its next showing.
    if (pictureFileKey(path, boxWidth, boxHeight) == key) copies_->keepEncoded(key, copy);
  });
}

bool PictureCache::afterPrepared(const std::string& path, int boxWidth, int boxHeight, Task then) {
  return shrinker_ && shrinker_->after({path, boxWidth, boxHeight}, std::move(then));
}

BitmapPtr PictureCache::find(const std::string& path, int boxWidth, int boxHeight) {
  const std::string key = pictureFileKey(path, boxWidth, boxHeight);
  if (key.empty()) return nullptr;
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  if (it != entries_.end()) {
    entries_.splice(entries_.begin(), entries_, it);
    return it->bitmap;
  }
  BitmapPtr copy = copies_ ? copies_->find(path, boxWidth, boxHeight) : nullptr;
  if (copy) remember(key, path, copy);
  return copy;
}

void PictureCache::keep(const std::string& path, int boxWidth, int boxHeight, BitmapPtr bitmap) {
  const std::string key = pictureFileKey(path, boxWidth, boxHeight);
  if (!bitmap || key.empty()) return;
  if (copies_) copies_->keep(path, boxWidth, boxHeight, *bitmap);
  remember(key, path, std::move(bitmap));
}

void PictureCache::forgetAll() {
  entries_.clear();
  bytes_ = 0;
  if (shrinker_) shrinker_->dropAll();
  if (copies_) copies_->clear();
}

void PictureCache::remember(const std::string& key, const std::string& path, BitmapPtr bitmap) {
  const size_t size = static_cast<size_t>(bitmap->width()) * static_cast<size_t>(bitmap->height()) * 4;
  if (size > budget_) return;
  // Older forms of the same file go: it stands on disk only as it is now.
  std::erase_if(entries_, [&](const Entry& e) {
    const bool same = e.key.compare(0, path.size() + 1, path + '\n') == 0;
    if (same) bytes_ -= e.bytes;
    return same;
  });
  entries_.push_front({key, std::move(bitmap), size});
  bytes_ += size;
  while (bytes_ > budget_) {
    bytes_ -= entries_.back().bytes;
    entries_.pop_back();
  }
}

}  // namespace krw
