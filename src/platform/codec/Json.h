#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace krw {

using Json = nlohmann::json;

// nlohmann's copy, compare and print recurse once per level, so deeper input is refused
// rather than risking the stack.
inline constexpr int kJsonMaxDepth = 256;

// The value of a JSON text, or nothing when it is malformed or nested too deeply. Never throws.
inline std::optional<Json> parseJson(std::string_view text) {
  bool tooDeep = false;
  auto limit = [&tooDeep](int depth, Json::parse_event_t, Json&) {
    if (depth > kJsonMaxDepth) tooDeep = true;
    return !tooDeep;
  };
  Json value = Json::parse(text.begin(), text.end(), limit, false);
  if (tooDeep || value.is_discarded()) return std::nullopt;
  return value;
}

// Compact text (no spaces). Strings that are not valid UTF-8 get U+FFFD instead of throwing.
inline std::string toJsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace krw
