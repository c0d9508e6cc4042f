#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace krw {

// What the player asks of the network, independent of the transport (libcurl or the sim transport).
struct HttpRequest {
  enum class Method { Get, Post };
  enum class BodyKind { None, Form, Prepared, MultipartFile };

  Method method = Method::Get;
  std::string url;
  BodyKind bodyKind = BodyKind::None;
  std::vector<std::pair<std::string, std::string>> form;  // Form (url-encoded) or multipart text fields
  std::string body;                                       // Prepared body
  std::string contentType;                                // Prepared body's type, or the uploaded file's
  std::string filePath;                                   // MultipartFile: local file to upload
  std::string fileField = "Filedata";                     // MultipartFile: part name of the file
  std::string fileName;                                   // MultipartFile: name sent for the file
  std::map<std::string, std::string> headers;
  bool noCache = false;  // ask every cache on the way not to answer from a stored copy
  bool followRedirects = true;
  double timeoutSeconds = 60;  // whole transfer
  double stallSeconds = 0;     // gives up a transfer that receives nothing for this long; 0: never
  std::string saveToPath;      // when set, the body is written into this file as it arrives, not kept in body
  bool digestBody = false;     // the MD5 of the body is taken as it arrives (HttpResponse::bodyMd5)
  // A body longer than this (announced or received) fails the transfer, Error::Transport, with
  // nothing kept; 0: no limit.
  uint64_t maxBodyBytes = 0;
};

struct HttpResponse {
  enum class Error { None, Refused, Timeout, Resolve, Transport, Cancelled };

  Error error = Error::None;  // None: a reply with a status arrived
  std::string errorText;
  int status = 0;  // the final status, after redirects
  std::string finalUrl;
  std::map<std::string, std::string> headers;  // names lower-case
  std::optional<int64_t> announcedSize;        // Content-Length of the final reply, when given
  std::string body;                            // empty when the request saved to a file
  int64_t bytesReceived = 0;                   // body bytes received, in memory or in the file
  std::string bodyMd5;                         // lower-case hex, when the request asked for it

  bool ok() const { return error == Error::None; }
  // A reply whose connection ended before the announced size arrived.
  bool truncated() const { return ok() && announcedSize && bytesReceived < *announcedSize; }
};

// The statuses with which a server has answered a request for what it was asked: 200, 302, 304,
// 307 and 308.
inline bool isAcceptedStatus(int status) {
  return status == 200 || status == 302 || status == 304 || status == 307 || status == 308;
}

// Byte progress while a transfer runs: received so far and the announced total (when known).
using HttpProgress = std::function<void(int64_t received, std::optional<int64_t> total)>;
using HttpDone = std::function<void(HttpResponse)>;

}  // namespace krw
