#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace krw {

// For tests of other processes: polls done() every 20 ms until it holds; false once the limit passed.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace krw
