/*
 * Reads a request's form body into text fields and an uploaded file. readFormBody chooses the
 * reader by content type; for multipart, parseMultipart walks from delimiter to delimiter and
 * hands each part to addPart, which files it by its headers. A malformed multipart body gives no
 * form at all, and the request's fields and file then stay as they were.
 */
#include "content-server/Multipart.h"

namespace krw::server {

namespace {
constexpr std::string_view kCrLf = "\r\n";

// The quoted value of key="..." in a header line; nothing when absent.
std::optional<std::string> quoted(const std::string& headers, const std::string& key) {
  const std::string marker = key + "=\"";
  size_t at = headers.find(marker);
  // "name" must not match inside "filename".
  while (at != std::string::npos && at > 0 && headers[at - 1] != ' ' && headers[at - 1] != ';')
    at = headers.find(marker, at + 1);
  if (at == std::string::npos) return std::nullopt;
  const size_t from = at + marker.size();
  const size_t to = headers.find('"', from);
  if (to == std::string::npos) return std::nullopt;
  return headers.substr(from, to - from);
}

std::string headerValue(const std::string& headers, const std::string& name) {
  const size_t at = headers.find(name + ":");
  if (at == std::string::npos) return "";
  size_t from = at + name.size() + 1;
  while (from < headers.size() && headers[from] == ' ') ++from;
  const size_t to = headers.find(kCrLf, from);
  // The last header has no line end, since addPart cuts the headers off before the blank line; its
  // value runs to the end.
  return headers.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

void addPart(MultipartForm& form, const std::string& part) {
  // Parts without a blank line after their headers, or without a name, are dropped and parsing
  // goes on.
  const size_t headersEnd = part.find("\r\n\r\n");
  if (headersEnd == std::string::npos) return;
  const std::string headers = part.substr(0, headersEnd);
  std::string content = part.substr(headersEnd + 4);
  const auto name = quoted(headers, "name");
  if (!name) return;
  if (const auto fileName = quoted(headers, "filename")) {
    // There is one file slot, so a later file part replaces an earlier one.
    form.file = UploadedFile{*name, *fileName, headerValue(headers, "Content-Type"), std::move(content)};
  } else {
    form.fields.emplace_back(*name, std::move(content));
  }
}

// The boundary parameter of a multipart content type, unquoted; "" when absent.
std::string boundaryOf(const std::string& contentType) {
  const size_t at = contentType.find("boundary=");
  if (at == std::string::npos) return "";
  // In "multipart/form-data; boundary=abc; x=1" the parameter starts at 21 and the next ";" is at
  // 33, leaving 33 - 21 - 9 = 3 characters. Without a ";" the count is huge and substr stops at
  // the end.
  std::string boundary = contentType.substr(at + 9, contentType.find(';', at) - at - 9);
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
    boundary = boundary.substr(1, boundary.size() - 2);
  return boundary;
}
}  // namespace

std::optional<MultipartForm> parseMultipart(const std::string& body, const std::string& contentType) {
  const std::string boundary = boundaryOf(contentType);
  if (contentType.rfind("multipart/form-data", 0) != 0 || boundary.empty()) return std::nullopt;
  const std::string dashes = "--" + boundary;
  // The line break before a delimiter belongs to the delimiter, so it is kept out of the part's
  // content.
  const std::string separator = std::string(kCrLf) + dashes;
  size_t pos = body.find(dashes);
  if (pos == std::string::npos) return std::nullopt;
  MultipartForm form;
  for (;;) {
    const size_t after = pos + dashes.size();
    // The close delimiter ends the form, whether or not a line break follows it.
    if (body.compare(after, 2, "--") == 0) return form;
    if (body.compare(after, 2, kCrLf) != 0) return std::nullopt;
    const size_t next = body.find(separator, after);
    if (next == std::string::npos) return std::nullopt;
    addPart(form, body.substr(after + 2, next - after - 2));
    // Skips the line break so that pos is on the dashes again. With boundary X and body
    // "--X\r\nH\r\n\r\nv\r\n--X--", after is 3, next is 11, the part is the 6 bytes from 5, and
    // pos becomes 13.
    pos = next + 2;
  }
}

void readFormBody(ReceivedRequest& request) {
  // Matching only the start lets parameters such as a charset follow.
  if (request.contentType.rfind("application/x-www-form-urlencoded", 0) == 0) {
    request.fields = parseForm(request.body);
  } else if (auto form = parseMultipart(request.body, request.contentType)) {
    request.fields = std::move(form->fields);
    request.file = std::move(form->file);
  }
}

}  // namespace krw::server
