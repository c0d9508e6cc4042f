#pragma once
#include <string>

namespace krw::test {

// An installed version's application descriptor (share/kerrowan/application.xml), as the build
// writes it.
inline std::string applicationDescriptor(const std::string& version) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<application><versionNumber>" + version +
         "</versionNumber><filename>kerrowan</filename></application>\n";
}

}  // namespace krw::test
