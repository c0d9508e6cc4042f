/*
 * Converts between plain text and its percent-encoded form, and takes URLs apart to resolve
 * redirects. formEncode() and parseForm() pass names and values through urlEncode() and
 * urlDecode(), so a "&" or "=" inside a value survives the round trip. resolveUrl() builds on
 * splitUrl(). Malformed input is not reported; it passes through or gives empty parts.
 */
#include "platform/net/UrlCoding.h"

#include <cctype>

namespace krw {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string urlEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, because isalnum() is undefined for negative values and the shift below must give an
  // index from 0 to 15.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High half first: a space, 0x20, gives the digits 2 and 0, so "%20".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string locatorAsUrl(std::string_view locator) {
  constexpr std::string_view kFileLocator = "file:///";
  if (!locator.starts_with(kFileLocator)) return std::string(locator);
  std::string_view path = locator.substr(kFileLocator.size());
  std::string url = "file://";
  if (!path.starts_with('/')) url += '/';  // a locator with three slashes only
  for (size_t slash; (slash = path.find('/')) != std::string_view::npos; path.remove_prefix(slash + 1)) {
    url += urlEncode(path.substr(0, slash));
    url += '/';
  }
  return url + urlEncode(path);
}

std::string urlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the letter A. An escape cut off by the end of the text, such
      // as "%4", fails the length test and is copied.
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string formEncode(const FormFields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // Each field writes at least its "=", so out is empty only before the first one.
    if (!out.empty()) out += '&';
    out += urlEncode(name);
    out += '=';
    out += urlEncode(value);
  }
  return out;
}

FormFields parseForm(std::string_view encoded) {
  FormFields fields;
  while (!encoded.empty()) {
    const size_t amp = encoded.find('&');
    std::string_view pair = encoded.substr(0, amp);
    encoded = amp == std::string_view::npos ? std::string_view{} : encoded.substr(amp + 1);
    // Empty pairs are dropped, so "a=1&&b" gives a with "1" and b with an empty value.
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos) {
      fields.emplace_back(urlDecode(pair), "");
    } else {
      // Only the first "=" separates: "a=b=c" is a with the value "b=c".
      fields.emplace_back(urlDecode(pair.substr(0, eq)), urlDecode(pair.substr(eq + 1)));
    }
  }
  return fields;
}

UrlParts splitUrl(std::string_view url) {
  UrlParts parts;
  const size_t hash = url.find('#');
  // The fragment goes first, so that a "?" or "/" inside it is not taken for part of the query or
  // path.
  if (hash != std::string_view::npos) url = url.substr(0, hash);
  const size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) {
    parts.scheme = std::string(url.substr(0, scheme));
    url = url.substr(scheme + 3);
    const size_t slash = url.find_first_of("/?");
    parts.authority = std::string(url.substr(0, slash));
    url = slash == std::string_view::npos ? std::string_view{} : url.substr(slash);
  }
  const size_t question = url.find('?');
  parts.path = std::string(url.substr(0, question));
  if (question != std::string_view::npos) parts.query = std::string(url.substr(question + 1));
  if (parts.path.empty()) parts.path = "/";
  return parts;
}

std::string resolveUrl(std::string_view base, std::string_view location) {
  if (location.find("://") != std::string_view::npos) return std::string(location);
  const UrlParts b = splitUrl(base);
  // Must be tested before the single slash, which would take the host for a path.
  if (location.substr(0, 2) == "//") return b.scheme + ":" + std::string(location);
  const std::string origin = b.scheme + "://" + b.authority;
  if (!location.empty() && location[0] == '/') return origin + std::string(location);
  if (!location.empty() && location[0] == '?') return origin + b.path + std::string(location);
  // Keeps the base path up to its last slash: "c" against "/a/b" gives "/a/c".
  const std::string dir = b.path.substr(0, b.path.rfind('/') + 1);
  return origin + dir + std::string(location);
}

}  // namespace krw
