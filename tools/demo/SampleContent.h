#pragma once
#include <filesystem>
#include <string>

namespace krw::demo {

// Fills dir with a content folder for the content server, drawn at this moment: two pictures
// ("picture-1.png", "picture-2.jpg"), an animated GIF ("animation.gif") and "playlist.xml"
// naming the three with their sizes and MD5 sums. False with a reason when something failed.
// The other forms keep the files and change only the playlist: Still shows "picture-1.png" alone
// for an hour, CrossFades the two pictures for 5 s each. LargePhotos and ScreenPhotos are six
// photo-like pictures instead, cross-fading every 5 s: five JPEGs of 6000x4000 and a PNG of
// 4000x4000, or the same six at 1920x1080.
enum class SampleForm { Demo, Still, CrossFades, LargePhotos, ScreenPhotos };
bool writeSampleContent(const std::filesystem::path& dir, SampleForm form, std::string* error);

// A photo-like picture (soft gradients, a fine texture, a little noise, so that a JPEG of it is
// about the size of a camera's) as a JPEG of quality 90 or, for a ".png" path, a PNG.
bool writePhoto(const std::filesystem::path& path, int width, int height, unsigned seed, std::string* error);

}  // namespace krw::demo
