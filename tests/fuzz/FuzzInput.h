#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace krw::fuzz {

// The fuzzer's bytes as text, and split into fields at NUL bytes, so one input can carry several
// values (a schedule text and its mode, a list of launch arguments).
inline std::string text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

inline std::vector<std::string> fields(const uint8_t* data, size_t size) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      out.emplace_back();
    else
      out.back().push_back(static_cast<char>(data[i]));
  }
  return out;
}

// A failed property: abort so that the fuzzer keeps the input as a crash.
inline void require(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace krw::fuzz
