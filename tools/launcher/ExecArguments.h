#pragma once
#include <string>
#include <vector>

namespace krw {

// What exec takes for an argument or environment list: a pointer to each text, then a null. The
// texts must stay as they are while the pointers are used.
inline std::vector<char*> execPointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace krw
