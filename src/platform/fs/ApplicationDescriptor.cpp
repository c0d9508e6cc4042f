/*
 * Loads a package folder's descriptor with pugixml and picks out its version text.
 */
#include "platform/fs/ApplicationDescriptor.h"

#include <filesystem>
#include <pugixml.hpp>

namespace krw {

std::optional<std::string> applicationDescriptorVersion(const std::string& packageFolder) {
  if (packageFolder.empty()) return std::nullopt;
  pugi::xml_document doc;
  if (!doc.load_file((std::filesystem::path(packageFolder) / kApplicationDescriptorFile).c_str())) return std::nullopt;
  // A missing element gives a null node, whose text reads as an empty string.
  const std::string version = doc.child("application").child("versionNumber").text().as_string();
  if (version.empty()) return std::nullopt;
  return version;
}

}  // namespace krw
