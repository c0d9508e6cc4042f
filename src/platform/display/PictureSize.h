#pragma once
#include <optional>
#include <string>

namespace krw {

struct PictureSize {
  int width = 0;
  int height = 0;
};

// The size a picture file states in its header, read without decoding it; nothing when the
// file is not a picture of a kind we read.
std::optional<PictureSize> pictureFileSize(const std::string& path);
// The same for a still picture only: the first bytes decide, so no decoder module ever sees
// another kind of downloaded file (a GIF, a video), nor reads it beyond those bytes.
std::optional<PictureSize> stillPictureFileSize(const std::string& path);

}  // namespace krw
