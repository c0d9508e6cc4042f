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

// The Base64 form that reaches files and the server: each character counts as one byte (its
// ISO 8859-1 code), and a line break follows every 76 output characters.
std::string base64_encode(std::string_view text);

// The version text up to its last ".", with the first "." of that replaced by "_":
// 5.2.14 gives 5_2, 5.2 gives 5, a version without "." gives "".
std::string versionTag(std::string_view version);

}  // namespace krw
