#include "store/DownloadAcceptance.h"

namespace krw {

bool pode_saveResourceToCache(std::uint64_t received, std::uint32_t announced, int status) {
  if (announced == 0) return status == 200;
  const bool statusOk = status == 200 || status == 304 || status == 302 || status == 307 || status == 308;
  return statusOk && received == announced;
}

}  // namespace krw
