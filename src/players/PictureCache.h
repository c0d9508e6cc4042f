#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>

#include "platform/display/Animation.h"
#include "platform/display/Bitmap.h"
#include "players/PictureShrinker.h"
#include "players/ScreenCopies.h"

namespace krw {

// Decoded still pictures and animations kept for the next time their file is shown, the most
// recently used first, up to a budget of pixel bytes: a playlist that comes back to a picture soon
// finds it ready instead of decoding it again. A picture is known by its file as it stands on disk (path,
// inode, size and modification time), so a file replaced under the same name is decoded anew,
// and by the box it was fitted into. Beyond its memory it can keep screen-sized copies of large
// pictures on disk (ScreenCopies), for pictures that come back after others pushed them out.
class PictureCache {
 public:
  explicit PictureCache(size_t budgetBytes) : budget_(budgetBytes) {}

  // Screen-sized copies of large pictures go into the folder, up to the budget; with a loop and
  // work off it, they can be made ahead (prepare).
  void keepCopiesIn(std::string folder, uint64_t budgetBytes, EventLoop* loop = nullptr, OffLoopWork* work = nullptr);
  // Makes the copy of a picture that is to be shown into the box, off the loop's thread, when
  // it has none yet: its first showing then reads the copy instead of its whole file.
  void prepare(const std::string& path, int boxWidth, int boxHeight);
  // When the picture's copy is being made: then runs once it is there (or is not made), and true.
  bool afterPrepared(const std::string& path, int boxWidth, int boxHeight, Task then);

  // Null when the file is not kept (or no longer stands as it was).
  BitmapPtr find(const std::string& path, int boxWidth, int boxHeight);
  void keep(const std::string& path, int boxWidth, int boxHeight, BitmapPtr bitmap);
  // An animation counts as all its frames decoded at its size, the most it can take.
  AnimationPtr findAnimation(const std::string& path);
  void keepAnimation(const std::string& path, AnimationPtr animation);
  // Every picture kept goes, in memory and on disk: the files they were decoded from are gone.
  void forgetAll();
  size_t bytes() const { return bytes_; }

 private:
  struct Entry {
    std::string key;
    BitmapPtr bitmap;
    AnimationPtr animation;
    size_t bytes;
  };
  const Entry* lookUp(const std::string& key);
  void remember(const std::string& path, Entry entry);

  size_t budget_;
  size_t bytes_ = 0;
  std::list<Entry> entries_;
  std::optional<ScreenCopies> copies_;
  std::optional<PictureShrinker> shrinker_;
};

// What a picture decoded from the file into the box is known by: the file as it stands (path,
// inode, size, modification time) and the box; "" for a missing file.
std::string pictureFileKey(const std::string& path, int boxWidth, int boxHeight);

}  // namespace krw
