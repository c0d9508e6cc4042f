#pragma once
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace krw {

// The first text that is not empty, in argument order; nothing when all are empty or none is given.
// getFirstNonEmpty({folder, cat, "global"}) is the cache folder of an item.
std::optional<std::string> getFirstNonEmpty(std::initializer_list<std::string_view> texts);

}  // namespace krw
