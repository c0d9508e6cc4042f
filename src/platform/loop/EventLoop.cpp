#include "platform/loop/EventLoop.h"

#include <exception>

namespace krw {

void EventLoop::post(Task task) {
  posted_.push_back(std::move(task));
  wake();
}

EventLoop::TimerId EventLoop::at(int64_t monoUs, Task task) {
  TimerId id = nextId_++;
  timers_.emplace(std::make_pair(monoUs, id), std::move(task));
  deadlines_.emplace(id, monoUs);
  wake();
  return id;
}

EventLoop::~EventLoop() {
  // Tasks may own objects that cancel their timers when destroyed: empty the tables first.
  auto timers = std::move(timers_);
  auto posted = std::move(posted_);
  timers_.clear();
  posted_.clear();
  deadlines_.clear();
}

void EventLoop::cancel(TimerId id) {
  auto it = deadlines_.find(id);
  if (it == deadlines_.end()) return;
  auto node = timers_.extract({it->second, id});
  deadlines_.erase(it);
  // node (and the task it owns) is destroyed here, after the tables are consistent again.
}

void EventLoop::runGuarded(Task& task) {
  try {
    task();
  } catch (const std::exception& e) {
    if (errorHook_) errorHook_(e.what());
  } catch (...) {
    if (errorHook_) errorHook_("unknown exception");
  }
}

size_t EventLoop::runDue() {
  size_t ran = 0;
  // Tasks posted while running wait for the next round, so a self-posting task cannot starve timers.
  for (size_t n = posted_.size(); n > 0 && !posted_.empty(); --n) {
    Task task = std::move(posted_.front());
    posted_.pop_front();
    runGuarded(task);
    ++ran;
  }
  const int64_t now = nowUs();
  while (!timers_.empty() && timers_.begin()->first.first <= now) {
    auto node = timers_.extract(timers_.begin());
    deadlines_.erase(node.key().second);
    runGuarded(node.mapped());
    ++ran;
  }
  return ran;
}

std::optional<int64_t> EventLoop::nextDeadlineUs() const {
  if (!posted_.empty()) return nowUs();
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.first;
}

}  // namespace krw
