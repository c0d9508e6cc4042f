#include "store/DownloadAcceptance.h"

#include <algorithm>
#include <cctype>

namespace krw {

bool sameDigest(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool isAcceptedStatus(int status) {
  return status == 200 || status == 302 || status == 304 || status == 307 || status == 308;
}

bool pode_saveResourceToCache(std::uint64_t received, std::uint64_t announced, int status) {
  if (announced == 0) return status == 200;
  return isAcceptedStatus(status) && received == announced;
}

}  // namespace krw
