#pragma once
#include <string>

namespace krw {

// "" when the storage folder exists or can be created and a file can be written in it, else what
// stands in the way. A player that cannot keep its files cannot start: it says so and ends,
// rather than waiting on its first boot text for ever.
std::string storageProblem(const std::string& folder);

}  // namespace krw
