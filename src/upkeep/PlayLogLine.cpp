#include "upkeep/PlayLogLine.h"

#include "shell/SharedHelpers.h"

namespace krw {

namespace {
std::string escaped(std::string_view text, bool escapeHash) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '%': out += "%25"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      case '#':
        if (escapeHash) {
          out += "%23";
          break;
        }
        [[fallthrough]];
      default: out += c;
    }
  }
  return out;
}
}  // namespace

std::string playLogLine(std::string_view timestamp, std::string_view msg) {
  return escaped(timestamp, true) + "#" + escaped(msg, false) + ";";
}

std::string fromObject_toJSON_B64(const Json& record) { return base64_encode(toJsonText(record)); }

}  // namespace krw
