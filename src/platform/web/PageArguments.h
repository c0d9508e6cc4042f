#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/web/WebView.h"

namespace krw {

// What a page may pass to a host function: a few scalars. The text is measured and its nesting
// counted before anything is parsed, so no message can make the player recurse or hold much.
constexpr size_t kPageArgumentsMaxBytes = 4096;
constexpr int kPageArgumentsMaxDepth = 2;

// The argument array a page passed as JSON text. A nested array or object becomes its own JSON
// text. None, with why, for text that is too long, nested too deep, not JSON or not an array.
std::optional<std::vector<PageValue>> decodePageArguments(const std::string& json, std::string* why);

}  // namespace krw
