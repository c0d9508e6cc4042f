#pragma once
#include "platform/net/Http.h"

namespace krw {

// A control request succeeds when the server answered with one of the accepted statuses.
inline bool isAcceptedReply(const HttpResponse& reply) { return reply.ok() && isAcceptedStatus(reply.status); }

}  // namespace krw
