#pragma once
#include <optional>
#include <string>

namespace krw {

// The application descriptor of a package folder, "application.xml": the version number and the
// executable's name that the installation was made with.
inline constexpr const char* kApplicationDescriptorFile = "application.xml";
// The package folder below an install prefix or a version's folder.
inline constexpr const char* kInstalledPackageFolder = "share/kerrowan";
// Its version; nothing when the folder has no descriptor or it names no version.
std::optional<std::string> applicationDescriptorVersion(const std::string& packageFolder);

}  // namespace krw
