/*
 * Small text, list and version helpers that keep no state and work only from their arguments.
 */
#include "shell/SharedHelpers.h"

#include "platform/codec/Base64.h"

namespace krw {

bool text_exists_in(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool text_exists_in_array(std::string_view text, const std::vector<std::string>& parts) {
  for (const auto& part : parts) {
    if (text_exists_in(text, part)) return true;
  }
  return false;
}

int get_new_array_key_from_array(const std::vector<std::string>& list, int index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return 0;
  // An empty entry counts as missing. An empty list gives 0 as well, so a result of 0 does not
  // prove that an entry exists.
  return list[static_cast<size_t>(index)].empty() ? 0 : index;
}

std::string base64_encode(std::string_view text) { return base64Encode(oneBytePerChar(text), kBase64LineWidth); }

std::string versionTag(std::string_view version) {
  const auto lastDot = version.rfind('.');
  if (lastDot == std::string_view::npos) return "";
  std::string tag(version.substr(0, lastDot));
  if (const auto firstDot = tag.find('.'); firstDot != std::string::npos) tag[firstDot] = '_';
  return tag;
}

}  // namespace krw
