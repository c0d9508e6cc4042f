/*
 * Decides whether a finished download is whole, by digest text and by size with status.
 */
#include "store/DownloadAcceptance.h"

#include <algorithm>
#include <cctype>

#include "platform/net/Http.h"

namespace krw {

bool sameDigest(std::string_view a, std::string_view b) {
  // Sizes are compared first, because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool pode_saveResourceToCache(std::uint64_t received, std::uint64_t announced, int status) {
  if (announced == 0) return status == 200;
  return isAcceptedStatus(status) && received == announced;
}

}  // namespace krw
