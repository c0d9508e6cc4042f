#pragma once
#include <filesystem>
#include <string>

namespace krw {

// The folder of the application package, which holds the packaged files "assets/app/": for an
// installed player "share/kerrowan" below the executable's prefix (prefix/bin/kerrowan), else
// the folder the build was configured with (its source tree), for a player run from any build
// folder. "" when neither holds them; the player then runs without its packaged logo.
// The package folder the build was configured with.
std::filesystem::path configuredPackageFolder();

std::string packageFolderFor(const std::filesystem::path& executable,
                             const std::filesystem::path& configured = configuredPackageFolder());

}  // namespace krw
