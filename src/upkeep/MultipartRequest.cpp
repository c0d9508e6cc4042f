/*
 * Builds a multipart form upload in memory. A caller first draws a boundary that does not clash
 * with the content, then passes the same file and boundary to createMultiPartRequest, which writes
 * the file part, the text fields and the closing line.
 */
#include "upkeep/MultipartRequest.h"

namespace krw {

namespace {
constexpr const char* kCrLf = "\r\n";
constexpr int kBoundaryLength = 32;
constexpr std::string_view kBoundaryAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Shared by the clash check and the body builder, so the default field is checked too when it is
// sent.
FormFields fieldsOf(const MultipartFile& file) {
  if (!file.extraFields.empty()) return file.extraFields;
  return {{"Upload", "Submit Query"}};
}

bool occursIn(const MultipartFile& file, const std::string& boundary) {
  if (file.bytes.find(boundary) != std::string::npos) return true;
  for (const auto& [name, value] : fieldsOf(file)) {
    if (name.find(boundary) != std::string::npos || value.find(boundary) != std::string::npos) return true;
  }
  return false;
}
}  // namespace

// Draws "krw" plus 32 random characters, 35 in all, and repeats until the result is absent from
// the file bytes and the field names and values. A match there would let the receiver end a part
// too early.
std::string multipartBoundary(Random& random, const MultipartFile& file) {
  std::string boundary;
  do {
    boundary = "krw";
    for (int i = 0; i < kBoundaryLength; ++i)
      boundary += kBoundaryAlphabet[static_cast<size_t>(
          random.intInRange(0, static_cast<int64_t>(kBoundaryAlphabet.size()) - 1))];
  } while (occursIn(file, boundary));
  return boundary;
}

HttpRequest createMultiPartRequest(const std::string& url, const MultipartFile& file, const std::string& boundary) {
  const std::string dashes = "--" + boundary;
  std::string body;
  body.reserve(file.bytes.size() + 512);
  // The line break before each boundary belongs to the delimiter, not to the content before it, so
  // the file's bytes arrive unchanged.
  body += kCrLf + dashes + kCrLf;
  body += "Content-Disposition: form-data; name=\"" + file.field + "\"; filename=\"" + file.fileName + "\"" + kCrLf;
  body += "Content-Type: " + file.contentType + kCrLf;
  body += kCrLf;
  body += file.bytes;
  for (const auto& [name, value] : fieldsOf(file)) {
    body += kCrLf + dashes + kCrLf;
    body += "Content-Disposition: form-data; name=\"" + name + "\"" + kCrLf + kCrLf;
    body += value;
  }
  // The two trailing dashes mark the end of the form.
  body += kCrLf + dashes + "--";

  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.url = url;
  request.bodyKind = HttpRequest::BodyKind::Prepared;
  request.contentType = "multipart/form-data; boundary=" + boundary;
  request.body = std::move(body);
  return request;
}

}  // namespace krw
