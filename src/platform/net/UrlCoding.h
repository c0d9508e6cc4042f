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

// A cache file's locator is "file:///" followed at once by its native path, unescaped (so four
// slashes before the first folder); removing "file:///" gives the path back. A component that
// parses URLs (the web engine, the media framework) gets it as a proper file URL instead:
// "file://" and the path percent-encoded, so that a "#", "?" or "%" in a name is part of the
// name. Any other locator is given back as it is.
std::string locatorAsUrl(std::string_view locator);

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
