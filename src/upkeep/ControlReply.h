#pragma once
#include "platform/net/Http.h"

namespace krw {

// A control request succeeds with one of the statuses the server answers with when it took it.
inline bool isAcceptedStatus(int status) {
  return status == 200 || status == 302 || status == 304 || status == 307 || status == 308;
}
inline bool isAcceptedReply(const HttpResponse& reply) { return reply.ok() && isAcceptedStatus(reply.status); }

}  // namespace krw
