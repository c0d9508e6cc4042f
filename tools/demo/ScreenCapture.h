#pragma once
#include <filesystem>
#include <string>

namespace krw::demo {

// Saves the X screen of $DISPLAY as "screen-NNNN.png" in dir every `everySeconds` seconds until
// SIGTERM or SIGINT; gives the exit status. Numbering starts after the files already there.
int captureScreens(const std::filesystem::path& dir, int everySeconds);

}  // namespace krw::demo
