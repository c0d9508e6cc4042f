#include "shell/SharedHelpers.h"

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
  return list[static_cast<size_t>(index)].empty() ? 0 : index;
}

std::string latin1Bytes(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    bool valid = len > 0 && i + len <= utf8.size();
    unsigned code = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; valid && k < len; ++k) {
      const auto c = static_cast<unsigned char>(utf8[i + k]);
      valid = (c >> 6) == 0x2;
      code = (code << 6) | (c & 0x3F);
    }
    if (!valid) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    out += code <= 0xFF ? static_cast<char>(code) : '?';
    i += len;
  }
  return out;
}

std::string wrapBase64Lines(std::string_view base64) {
  constexpr size_t kLine = 76;
  std::string out;
  out.reserve(base64.size() + base64.size() / kLine + 1);
  for (size_t at = 0; at < base64.size(); at += kLine) {
    const auto line = base64.substr(at, kLine);
    out += line;
    if (line.size() == kLine) out += '\n';
  }
  return out;
}

std::string versionTag(std::string_view version) {
  const auto lastDot = version.rfind('.');
  if (lastDot == std::string_view::npos) return "";
  std::string tag(version.substr(0, lastDot));
  if (const auto firstDot = tag.find('.'); firstDot != std::string::npos) tag[firstDot] = '_';
  return tag;
}

}  // namespace krw
