#pragma once
#include <filesystem>
#include <string>

namespace krw {

// The folder of the application package: the nearest of the executable's folder and its
// parents (three at most, as in a build tree) that holds the packaged files "assets/app/".
// "" when none does; the player then runs without its packaged logo.
std::string packageFolderFor(const std::filesystem::path& executable);

}  // namespace krw
