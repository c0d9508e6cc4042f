#pragma once
#include <optional>
#include <string>

namespace krw {

// Small synchronous file helpers of the device services (a few hundred bytes at a time).
std::optional<std::string> readTextFile(const std::string& path);
// Writes a sibling temporary file and renames it over path, creating the folder when needed,
// so a reader (or a crash) never sees half a file. false when any step fails.
bool writeFileAtomic(const std::string& path, const std::string& text);
bool removeFile(const std::string& path);  // true when it is gone (also when it never existed)

}  // namespace krw
