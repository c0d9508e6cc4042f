/*
 * Turns the outcome of an HTTP request into short text for trace lines, with an empty reason
 * standing for success.
 */
#include "platform/net/RequestFailure.h"

namespace krw {

namespace {
std::string transportReason(const HttpResponse& response) {
  switch (response.error) {
    case HttpResponse::Error::None: return "";
    case HttpResponse::Error::Refused: return "refused";
    case HttpResponse::Error::Timeout: return "timed out";
    case HttpResponse::Error::Resolve: return "host not found";
    case HttpResponse::Error::Cancelled: return "cancelled";
    // This case leaves the switch to use the transport's own text, if it gave one.
    case HttpResponse::Error::Transport: break;
  }
  return response.errorText.empty() ? "transfer failed" : response.errorText;
}
}  // namespace

// The first cause found wins, from transport to status to length: a 404 reply that was also cut
// short reads "status 404".
std::string requestFailureReason(const HttpResponse& response) {
  if (!response.ok()) return transportReason(response);
  if (!isAcceptedStatus(response.status)) return "status " + std::to_string(response.status);
  if (response.truncated())
    return "cut short after " + std::to_string(response.bytesReceived) + " of " +
           std::to_string(*response.announcedSize) + " bytes";
  return "";
}

std::string failedRequestText(const std::string& url, const std::string& reason) {
  return (url.empty() ? "(no address)" : url) + " (" + (reason.empty() ? "no reason given" : reason) + ")";
}

}  // namespace krw
