#include "web/RefusedPageMessages.h"

#include "shell/Shell.h"

namespace krw {
namespace {
// A page that keeps changing its own address keeps adding keys: past this many they are traced.
constexpr size_t kMostKeys = 32;
}  // namespace

void RefusedPageMessages::refuse(const std::string& pageAddress, const std::string& kind, const std::string& why) {
  if (counts_.size() >= kMostKeys && !counts_.contains({pageAddress, kind})) pageChanged();
  if (++counts_[{pageAddress, kind}] > 1) return;
  shell_.myTrace(kTraceError, "jsToAsCallback: refused a message of kind", kind, "from", pageAddress, "-", why,
                 "(the page's further refusals are counted)");
}

void RefusedPageMessages::pageChanged() {
  for (const auto& [key, count] : counts_)
    if (count > 1)
      shell_.myTrace(kTraceError, "jsToAsCallback: refused", count, "messages of kind", key.second, "from", key.first);
  counts_.clear();
}

}  // namespace krw
