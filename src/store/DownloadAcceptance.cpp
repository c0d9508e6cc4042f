#include "store/DownloadAcceptance.h"

namespace krw {

bool isAcceptedStatus(int status) {
  return status == 200 || status == 302 || status == 304 || status == 307 || status == 308;
}

bool pode_saveResourceToCache(std::uint64_t received, std::uint64_t announced, int status) {
  if (announced == 0) return status == 200;
  return isAcceptedStatus(status) && received == announced;
}

}  // namespace krw
