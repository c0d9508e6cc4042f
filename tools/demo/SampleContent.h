#pragma once
#include <filesystem>
#include <string>

namespace krw::demo {

// Fills dir with a content folder for the content server, drawn at this moment: two pictures
// ("picture-1.png", "picture-2.jpg"), an animated GIF ("animation.gif") and "playlist.xml"
// naming the three with their sizes and MD5 sums. False with a reason when something failed.
// The other forms keep the files and change only the playlist: Still shows "picture-1.png" alone
// for an hour, CrossFades the two pictures for 5 s each.
enum class SampleForm { Demo, Still, CrossFades };
bool writeSampleContent(const std::filesystem::path& dir, SampleForm form, std::string* error);

}  // namespace krw::demo
