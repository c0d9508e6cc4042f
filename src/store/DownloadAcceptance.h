#pragma once
#include <cstdint>

namespace krw {

// Whether a finished download may be stored: with an announced size the bytes received must
// match it and the status be 200, 304, 302, 307 or 308; without one only status 200 counts.
bool pode_saveResourceToCache(std::uint64_t received, std::uint32_t announced, int status);

}  // namespace krw
