/*
 * Checks host and port text, percent-encodes URL parts and masks credentials, working on bytes
 * without touching shared state. The checks scan the whole text against a character class, so one
 * foreign byte refuses it; both encoders write their escapes through appendEscaped.
 */
#include "shell/UrlText.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace krw {
namespace {

// The bound of 128 keeps the C locale from counting high bytes as letters.
bool isAsciiAlnum(unsigned char c) { return c < 128 && std::isalnum(c); }
bool isHexDigit(unsigned char c) { return c < 128 && std::isxdigit(c); }

bool allOf(std::string_view s, bool (*ok)(unsigned char)) {
  for (unsigned char c : s)
    if (!ok(c)) return false;
  return true;
}

bool isHostNameChar(unsigned char c) { return isAsciiAlnum(c) || c == '.' || c == '-' || c == '_'; }
bool isIPv6Char(unsigned char c) { return isHexDigit(c) || c == ':' || c == '.'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

void appendEscaped(std::string& out, unsigned char c) {
  static const char* hex = "0123456789ABCDEF";
  out += '%';
  out += hex[c >> 4];
  out += hex[c & 15];
}

}  // namespace

bool isPortText(const std::string& text) {
  // Five digits at most keep std::stoi within int, and the digit check keeps it from throwing.
  // "00080" passes as 80, "0" and "65536" fail the range.
  if (text.empty() || text.size() > 5 || !allOf(text, isDigit)) return false;
  const int value = std::stoi(text);
  return value >= 1 && value <= 65535;
}

bool isHostPortText(const std::string& text) {
  std::string_view s = text;
  std::string_view host = s, rest;
  if (!s.empty() && s.front() == '[') {
    const auto close = s.find(']');
    // A close at 1 means empty brackets, "[]". For "[::1]:80" the inner text is "::1" and rest
    // becomes ":80".
    if (close == std::string_view::npos || close == 1 || !allOf(s.substr(1, close - 1), isIPv6Char)) return false;
    rest = s.substr(close + 1);
  } else {
    const auto colon = s.find(':');
    host = s.substr(0, colon);
    if (host.empty() || !allOf(host, isHostNameChar)) return false;
    rest = colon == std::string_view::npos ? std::string_view() : s.substr(colon);
  }
  return rest.empty() || (rest.front() == ':' && isPortText(std::string(rest.substr(1))));
}

std::string escapeUserInfo(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (isAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
      out += static_cast<char>(c);
    else
      appendEscaped(out, c);
  }
  return out;
}

std::string escapeUrlPart(const std::string& text, const std::string& alsoEscape) {
  static const std::string_view never = "#\\\"<>^`{|}";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = text[i];
    // An existing escape stays as it is, so "%41" is not encoded twice, while "100%" becomes
    // "100%25".
    const bool startsEscape = c == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
    const bool escape = c <= ' ' || c >= 127 || never.find(c) != std::string_view::npos ||
                        alsoEscape.find(c) != std::string::npos || (c == '%' && !startsEscape);
    if (escape)
      appendEscaped(out, c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

std::string redactUrlForTrace(const std::string& url) {
  const auto schemeEnd = url.find("://");
  const size_t start = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
  const size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const auto at = url.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start || at >= end) return url;
  return url.substr(0, start) + "***" + url.substr(at);
}

}  // namespace krw
