/*
 * Converts a page's JSON argument text into plain values, refusing it in order of cost: first by
 * length, then by a flat scan of its nesting, and only then by parsing. The first failed check
 * supplies the reason.
 */
#include "platform/web/PageArguments.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace krw {
namespace {

// The deepest nesting of arrays and objects in a JSON text, brackets in strings left out.
int nestingOf(const std::string& json) {
  // The outer array counts as a level: "[[1]]" gives 2 and passes the limit, "[[[1]]]" gives 3 and
  // is refused.
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (const char c : json) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

PageValue valueOf(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_null()) return std::monostate{};
  // Arrays and objects end here as compact text; the replace handler substitutes invalid UTF-8
  // where dump() would otherwise throw.
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::optional<std::vector<PageValue>> decodePageArguments(const std::string& json, std::string* why) {
  const auto refuse = [why](std::string reason) -> std::optional<std::vector<PageValue>> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  if (json.size() > kPageArgumentsMaxBytes)
    return refuse("longer than " + std::to_string(kPageArgumentsMaxBytes) + " bytes (" + std::to_string(json.size()) +
                  ")");
  if (nestingOf(json) > kPageArgumentsMaxDepth)
    return refuse("nested deeper than " + std::to_string(kPageArgumentsMaxDepth) + " levels");
  // With exceptions off, bad JSON yields a discarded value, which is no array and so fails the
  // next test.
  const auto parsed = nlohmann::json::parse(json, nullptr, false);
  if (!parsed.is_array()) return refuse("not a JSON array");
  std::vector<PageValue> out;
  out.reserve(parsed.size());
  for (const auto& v : parsed) out.push_back(valueOf(v));
  return out;
}

}  // namespace krw
