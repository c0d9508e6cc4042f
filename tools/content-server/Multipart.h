#pragma once
#include <optional>
#include <string>

#include "content-server/ContentServer.h"

namespace krw::server {

struct MultipartForm {
  FormFields fields;                 // the parts without a file name
  std::optional<UploadedFile> file;  // the last part with one
};

// A multipart/form-data body as a prepared request carries it; nothing when the content type has
// no boundary or the body is not framed by it.
std::optional<MultipartForm> parseMultipart(const std::string& body, const std::string& contentType);

// The fields and file of a request's body as its content type frames them (url-encoded or
// multipart), the same way whether it came over HTTP or in-process.
void readFormBody(ReceivedRequest& request);

}  // namespace krw::server
