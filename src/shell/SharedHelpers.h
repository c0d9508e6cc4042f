#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace krw {

// The number of keys of a record or entries of a list; 0 for a missing one.
template <class C>
unsigned getObjectLength(const C* record) {
  return record ? static_cast<unsigned>(record->size()) : 0u;
}
template <class C>
unsigned getObjectLength(const C& record) {
  return getObjectLength(&record);
}

// Case-sensitive; an empty part always occurs.
bool text_exists_in(std::string_view text, std::string_view part);
// At least one of the parts occurs; false for no parts.
bool text_exists_in_array(std::string_view text, const std::vector<std::string>& parts);

// The wrap-around step of a host rotation: index when that entry exists and is set, else 0.
int get_new_array_key_from_array(const std::vector<std::string>& list, int index);

// The text's characters as bytes of ISO 8859-1 (the text is read as UTF-8; a character beyond
// that set becomes "?", a byte that is not UTF-8 stands for itself).
std::string latin1Bytes(std::string_view utf8);

// A line break after every 76 characters of a Base64 text, also after the last full line.
std::string wrapBase64Lines(std::string_view base64);

// The version text up to its last ".", with the first "." of that replaced by "_":
// 5.2.14 gives 5_2, 5.2 gives 5, a version without "." gives "".
std::string versionTag(std::string_view version);

}  // namespace krw
