#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace krw {

// Keeps secrets out of every trace line, telemetry file and log: the device key and the passwords
// of resource locators for the whole run, and the text of each file while it is being written.
// The writers of those outputs pass each line through scrub(), so no caller has to be careful.
class TraceRedactor {
 public:
  class Hold;

  // A secret that never appears in the output of this run. Empty texts are ignored.
  void addSecret(const std::string& secret);
  // Keeps a file's text out of the output until the returned hold is dropped.
  Hold holdFileText(std::string text);

  std::string scrub(std::string line) const;

  class Hold {
   public:
    Hold() = default;
    Hold(Hold&&) noexcept = default;
    Hold& operator=(Hold&&) noexcept = default;
    ~Hold();

   private:
    friend class TraceRedactor;
    Hold(std::weak_ptr<std::map<uint64_t, std::string>> texts, uint64_t id) : texts_(std::move(texts)), id_(id) {}
    std::weak_ptr<std::map<uint64_t, std::string>> texts_;
    uint64_t id_ = 0;
  };

  static constexpr const char* kMask = "***";
  // A file text shorter than this is too common a text to mask (a marker holding "1").
  static constexpr size_t kMinFileText = 8;
  // Lines that quote only the start of a file text lose that start too.
  static constexpr size_t kFileTextPrefix = 48;

 private:
  struct LongerFirst {
    bool operator()(const std::string& a, const std::string& b) const {
      return a.size() != b.size() ? a.size() > b.size() : a < b;
    }
  };
  // Longer secrets first, so that a secret holding a shorter one is masked whole.
  std::set<std::string, LongerFirst> secrets_;
  std::shared_ptr<std::map<uint64_t, std::string>> fileTexts_ = std::make_shared<std::map<uint64_t, std::string>>();
  uint64_t nextId_ = 1;
};

}  // namespace krw
