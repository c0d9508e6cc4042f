#pragma once
#include <string>

#include "platform/net/Http.h"

namespace krw {

// The multipart POST by which the player uploads one of its log files: the file under the part
// name "Filedata" and its name again as the text part "Filename".
inline HttpRequest logFileUpload(std::string url, std::string filePath, const std::string& name) {
  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.bodyKind = HttpRequest::BodyKind::MultipartFile;
  request.url = std::move(url);
  request.form = {{"Filename", name}};
  request.filePath = std::move(filePath);
  request.fileName = name;
  request.contentType = "application/octet-stream";
  return request;
}

}  // namespace krw
