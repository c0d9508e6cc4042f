#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace krw {

// A plain listener list. Listeners run in the order they were added; a listener may add or
// remove listeners (itself included) while the signal is being emitted.
template <typename... Args>
class Signal {
 public:
  using Id = uint64_t;
  using Listener = std::function<void(Args...)>;

  Id connect(Listener fn) {
    const Id id = nextId_++;
    listeners_.emplace(id, std::move(fn));
    return id;
  }
  void disconnect(Id id) { auto node = listeners_.extract(id); }

  void emit(Args... args) const {
    std::vector<Id> ids;
    ids.reserve(listeners_.size());
    for (const auto& entry : listeners_) ids.push_back(entry.first);
    for (Id id : ids) {
      auto it = listeners_.find(id);
      if (it == listeners_.end()) continue;
      Listener fn = it->second;  // the listener may disconnect itself
      fn(args...);
    }
  }

 private:
  std::map<Id, Listener> listeners_;
  Id nextId_ = 1;
};

}  // namespace krw
