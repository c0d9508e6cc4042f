#pragma once
#include <cstdint>
#include <string_view>

namespace krw {

// Digests are hexadecimal text: the same digest in either letter case.
bool sameDigest(std::string_view a, std::string_view b);

// Whether a finished download may be stored: with an announced size the bytes received must
// match it and the status be 200, 304, 302, 307 or 308; without one only status 200 counts.
// Sizes are 64-bit, so that a file above 4 GiB is not measured against a wrapped size.
bool pode_saveResourceToCache(std::uint64_t received, std::uint64_t announced, int status);
// The same rule under the name the media cache and the entertainment package use.
inline bool validadeDownloadedContent(std::uint64_t received, std::uint64_t announced, int status) {
  return pode_saveResourceToCache(received, announced, status);
}

}  // namespace krw
