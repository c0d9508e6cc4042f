#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace krw {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// A yes-or-no form value as the server reads it.
inline const char* formFlag(bool b) { return b ? "1" : "0"; }

// Percent-encoding of one form value or name (unreserved characters stay, everything else is %XX).
std::string urlEncode(std::string_view text);
// Decodes %XX and '+' (a space in forms); a malformed escape is kept as written.
std::string urlDecode(std::string_view text);

// application/x-www-form-urlencoded: "a=1&b=two%20words".
std::string formEncode(const FormFields& fields);
FormFields parseForm(std::string_view encoded);

// The parts of an absolute URL that routing and redirects need.
struct UrlParts {
  std::string scheme;     // "http"
  std::string authority;  // "host:port"
  std::string path;       // "/a/b", "/" when absent
  std::string query;      // without the '?'
};
UrlParts splitUrl(std::string_view url);
// A redirect's Location resolved against the URL that answered it.
std::string resolveUrl(std::string_view base, std::string_view location);

}  // namespace krw
