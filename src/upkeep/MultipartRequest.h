#pragma once
#include <string>

#include "platform/codec/Random.h"
#include "platform/net/Http.h"
#include "platform/net/UrlCoding.h"

namespace krw {

// One file to upload as a multipart form, with its text fields after it.
struct MultipartFile {
  std::string bytes;
  std::string field = "file1";
  std::string fileName = "file1.png";
  std::string contentType = "image/png";
  FormFields extraFields;  // none given: "Upload" = "Submit Query"
};

// A boundary of random letters and digits that occurs nowhere in the file or its fields.
std::string multipartBoundary(Random& random, const MultipartFile& file);

// A POST of the form to the URL with the given boundary, the body prepared byte by byte.
HttpRequest createMultiPartRequest(const std::string& url, const MultipartFile& file, const std::string& boundary);

}  // namespace krw
