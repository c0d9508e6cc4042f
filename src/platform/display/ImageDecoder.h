#pragma once
#include <string>
#include <string_view>

#include "platform/display/Animation.h"
#include "platform/display/Bitmap.h"

namespace krw {

// Why a picture did not decode. UnknownType: the bytes are not a picture of a kind we read
// (PNG, JPEG, GIF, BMP), which is how a damaged download usually shows.
enum class ImageError { None, Unreadable, UnknownType, Corrupt, TooLarge };

struct DecodedImage {
  BitmapPtr bitmap;
  ImageError error = ImageError::None;
  std::string message;
  bool ok() const { return bitmap != nullptr; }
};

struct DecodedAnimation {
  AnimationPtr animation;
  ImageError error = ImageError::None;
  std::string message;
  bool ok() const { return animation != nullptr; }
};

// Decodes a still picture (an animation gives its first frame). With a box, a larger picture
// is decoded no larger than the box, its proportions kept; a smaller one keeps its size.
DecodedImage decodeImage(std::string_view bytes, int maxWidth = 0, int maxHeight = 0);
DecodedImage decodeImageFile(const std::string& path, int maxWidth = 0, int maxHeight = 0);

// Decodes an animated GIF into its frames and delays; any other picture gives one still frame.
DecodedAnimation decodeAnimation(std::string_view bytes);
DecodedAnimation decodeAnimationFile(const std::string& path);

}  // namespace krw
