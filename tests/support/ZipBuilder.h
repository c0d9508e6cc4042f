#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace krw::test {

// A zip archive built with libzip, entries in the given order (a name ending in "/" is a
// folder). Names are stored as given, so an archive can carry names that lead elsewhere. The
// entries named in `executables` are marked as Unix files of mode 0755.
std::string zipBytes(const std::vector<std::pair<std::string, std::string>>& entries,
                     const std::set<std::string>& executables = {});

// The archive with the uncompressed size of the entry `name` declared as `size` in both its
// local and its central header, as a hostile archive lies about it (the data stays as it was).
std::string withDeclaredSize(std::string zip, const std::string& name, uint32_t size);

}  // namespace krw::test
