#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace krw {

// Playlist items are read element by element as text; an absent element reads as "".
std::string itemText(const pugi::xml_node& item, const char* element);

// A playlist text read as a number: decimal, or hexadecimal after "0x", surrounding white space
// ignored, "" as 0; anything else is not a number (NaN).
double numericValue(std::string_view text);

// The same reading, none when the text is not a number.
std::optional<double> numberValue(std::string_view text);

// The same reading where a whole number is needed: not a number gives 0, a fraction is cut off.
int integerValue(std::string_view text);

// The leading integer of a text ("12.7" gives 12, " 30s" gives 30); none when it starts with
// no digit or does not fit a whole number.
std::optional<double> leadingInteger(std::string_view text);

// The cache folder of an item's media files: its `folder`, else its `cat`, else "global". The
// caching of a sub-playlist and the walker both find an item's files through this one rule.
std::string mediaCacheFolder(const pugi::xml_node& item);

}  // namespace krw
