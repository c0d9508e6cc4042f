/*
 * Builds the text that crosses from the player to a page: query strings for its address and script
 * calls carrying a JSON object. Keys and values pass through percentEncode, and the object through
 * a parse and a fresh dump, so neither is inserted as raw text.
 */
#include "web/PageUrl.h"

#include <cctype>
#include <nlohmann/json.hpp>

namespace krw {

PageUrlParameters& PageUrlParameters::add(const std::string& key, const std::string& value) {
  pairs_.emplace_back(key, value);
  return *this;
}

std::string PageUrlParameters::query() const {
  std::string out;
  for (const auto& [key, value] : pairs_) {
    if (!out.empty()) out += '&';
    out += percentEncode(key) + "=" + percentEncode(value);
  }
  return out;
}

// The pairs go in before the fragment: "p.html?a=1#top" with b=2 becomes "p.html?a=1&b=2#top". An
// address ending in "?" or "&" gets no second separator.
std::string PageUrlParameters::appendTo(const std::string& address) const {
  const size_t hash = address.find('#');
  const std::string base = address.substr(0, hash);
  const std::string fragment = hash == std::string::npos ? "" : address.substr(hash);
  const std::string q = query();
  if (q.empty()) return address;
  const bool hasQuery = base.find('?') != std::string::npos;
  const bool openQuery = hasQuery && (base.back() == '?' || base.back() == '&');
  return base + (openQuery ? "" : hasQuery ? "&" : "?") + q + fragment;
}

std::string percentEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Bytes are read unsigned, since a negative char would index kHex out of range. A space becomes
  // %20, and a two-byte UTF-8 letter becomes two escapes.
  for (const unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

bool isRemotePageAddress(const std::string& address) {
  const size_t colon = address.find("://");
  if (colon == std::string::npos || address.size() == colon + 3) return false;
  std::string scheme = address.substr(0, colon);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http" || scheme == "https";
}

bool holdsJsonObject(const std::string& jsobj) { return nlohmann::json::parse(jsobj, nullptr, false).is_object(); }

std::string pageCallWithObject(const std::string& name, const std::string& jsobj) {
  // Exceptions are off, so malformed text gives a discarded value and the call goes out without an
  // argument. With the name init, {"a":1} gives init({"a":1}); and [1] gives init();
  const auto parsed = nlohmann::json::parse(jsobj, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return name + "();";
  // ASCII only: no line separator or other character of the text can end the call early.
  return name + "(" + parsed.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
}

}  // namespace krw
