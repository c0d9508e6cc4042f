#pragma once
#include <string>

#include "platform/net/Http.h"

namespace krw {

// What went wrong with a request, in a few words for its trace line: "refused", "timed out",
// "host not found", "cancelled", the transport's own text, "status 404", or "cut short after
// N of M bytes". "" for a reply that arrived whole with an accepted status.
std::string requestFailureReason(const HttpResponse& response);

// The address asked and the reason, as every trace line of a failed request names them:
// "http://host/path (refused)".
std::string failedRequestText(const std::string& url, const std::string& reason);
inline std::string failedRequestText(const HttpResponse& response) {
  return failedRequestText(response.finalUrl, requestFailureReason(response));
}

}  // namespace krw
