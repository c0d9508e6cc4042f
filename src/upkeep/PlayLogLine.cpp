/*
 * Builds the two text forms of a play-log entry, the plain line and the encoded status record, as
 * pure functions that keep no state.
 */
#include "upkeep/PlayLogLine.h"

#include "shell/SharedHelpers.h"

namespace krw {

namespace {
std::string onOneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}
}  // namespace

std::string playLogLine(std::string_view timestamp, std::string_view msg) {
  return onOneLine(timestamp) + "#" + onOneLine(msg) + ";";
}

std::string fromObject_toJSON_B64(const Json& record) { return base64_encode(toJsonText(record)); }

}  // namespace krw
