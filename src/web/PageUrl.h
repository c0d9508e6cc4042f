#pragma once
#include <string>
#include <utility>
#include <vector>

namespace krw {

// The query the player appends to the address of a page it loads: pairs in a fixed order, each
// value percent-encoded, so that no playlist or setting text can add a key or a fragment. An
// address that already holds a query gets the pairs after "&"; a "#fragment" stays at the end.
class PageUrlParameters {
 public:
  PageUrlParameters& add(const std::string& key, const std::string& value);
  PageUrlParameters& add(const std::string& key, long long value) { return add(key, std::to_string(value)); }
  std::string appendTo(const std::string& address) const;
  std::string query() const;

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// Every byte but letters, digits and "-._~" as %XX.
std::string percentEncode(const std::string& text);

// "name(" object ");" where jsobj holds a JSON object, which reaches the page only as its own
// serialisation; "name();" for any other text (empty, malformed, an array, a number).
// Whether the address is one the view may load as a remote page: "http://" or "https://" (in any
// case) and a host. Anything else (a local file above all) is never shown.
bool isRemotePageAddress(const std::string& address);

std::string pageCallWithObject(const std::string& name, const std::string& jsobj);
bool holdsJsonObject(const std::string& jsobj);

}  // namespace krw
