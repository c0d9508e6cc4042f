/*
 * Answers picture lookups from memory first and then from the screen-sized copies on disk, whose
 * hits are brought back into memory. Keys are built from the file's current state, so a replaced
 * file misses its old entry without any explicit invalidation. Entries enter through remember,
 * which keeps bytes_ equal to the sum of their sizes, and lookUp moves a hit to the front so that
 * eviction takes the least recently used from the back.
 */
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

namespace {

size_t pixelBytes(const Bitmap& bitmap) {
  // Four bytes a pixel, widened before multiplying so the product is not computed in int: 1920 by
  // 1080 counts as 8,294,400 bytes.
  return static_cast<size_t>(bitmap.width()) * static_cast<size_t>(bitmap.height()) * 4;
}

// An animation is decoded at its own size whatever the box: one form per file.
std::string animationKey(const std::string& path) {
  const std::string key = pictureFileKey(path, 0, 0);
  return key.empty() ? key : key + " animated";
}

}  // namespace

void PictureCache::keepCopiesIn(std::string folder, uint64_t budgetBytes, EventLoop* loop, OffLoopWork* work) {
  // The shrinker goes before the copies are replaced, since its callbacks write into them; one
  // still under way then finds no shrinker to report to.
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

const PictureCache::Entry* PictureCache::lookUp(const std::string& key) {
  if (key.empty()) return nullptr;
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  if (it == entries_.end()) return nullptr;
  // Splicing relinks the list node without copying it, so the iterator and the pointer returned
  // stay valid.
  entries_.splice(entries_.begin(), entries_, it);
  return &*it;
}

BitmapPtr PictureCache::find(const std::string& path, int boxWidth, int boxHeight) {
  const std::string key = pictureFileKey(path, boxWidth, boxHeight);
  if (const Entry* kept = lookUp(key)) return kept->bitmap;
  if (key.empty()) return nullptr;
  BitmapPtr copy = copies_ ? copies_->find(path, boxWidth, boxHeight) : nullptr;
  if (copy) remember(path, {key, copy, nullptr, pixelBytes(*copy)});
  return copy;
}

void PictureCache::keep(const std::string& path, int boxWidth, int boxHeight, BitmapPtr bitmap) {
  const std::string key = pictureFileKey(path, boxWidth, boxHeight);
  if (!bitmap || key.empty()) return;
  if (copies_) copies_->keep(path, boxWidth, boxHeight, *bitmap);
  // Measured before the bitmap is moved into the entry, after which the pointer would be empty.
  const size_t bytes = pixelBytes(*bitmap);
  remember(path, {key, std::move(bitmap), nullptr, bytes});
}

AnimationPtr PictureCache::findAnimation(const std::string& path) {
  const Entry* kept = lookUp(animationKey(path));
  return kept ? kept->animation : nullptr;
}

void PictureCache::keepAnimation(const std::string& path, AnimationPtr animation) {
  const std::string key = animationKey(path);
  if (!animation || key.empty()) return;
  const size_t bytes =
      animation->frameCount() * static_cast<size_t>(animation->width()) * static_cast<size_t>(animation->height()) * 4;
  remember(path, {key, nullptr, std::move(animation), bytes});
}

void PictureCache::forgetAll() {
  entries_.clear();
  bytes_ = 0;
  if (shrinker_) shrinker_->dropAll();
  if (copies_) copies_->clear();
}

void PictureCache::remember(const std::string& path, Entry entry) {
  // An entry larger than the whole budget is not kept. This also means the eviction below stops
  // before it reaches the new entry at the front.
  if (entry.bytes > budget_) return;
  // Older forms of the same file go: it stands on disk only as it is now.
  std::erase_if(entries_, [&](const Entry& e) {
    // The newline ends the path in the key, so "/a/b" does not match "/a/b.png". Forms for other
    // boxes match too, so memory holds one form per file.
    const bool same = e.key.compare(0, path.size() + 1, path + '\n') == 0;
    if (same) bytes_ -= e.bytes;
    return same;
  });
  bytes_ += entry.bytes;
  entries_.push_front(std::move(entry));
  while (bytes_ > budget_) {
    bytes_ -= entries_.back().bytes;
    entries_.pop_back();
  }
}

}  // namespace krw
