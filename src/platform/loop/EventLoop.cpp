#include "platform/loop/EventLoop.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace krw {

void EventLoop::checkThread(const char* call) const {
#if defined(KRW_LOOP_THREAD_CHECKS) || !defined(NDEBUG)
  if (std::this_thread::get_id() == owner_) return;
  std::fprintf(stderr, "EventLoop::%s called off the loop's thread: use postFromAnyThread\n", call);
  std::abort();
#else
  (void)call;
#endif
}

void EventLoop::post(Task task) {
  checkThread("post");
  posted_.push_back(std::move(task));
  wake();
}

EventLoop::TimerId EventLoop::at(int64_t monoUs, Task task) {
  checkThread("at");
  TimerId id = nextId_++;
  timers_.emplace(std::make_pair(monoUs, id), std::move(task));
  deadlines_.emplace(id, monoUs);
  wake();
  return id;
}

void EventLoop::postFromAnyThread(Task task) {
  std::lock_guard lock(fromThreadsMutex_);
  fromThreads_.push_back(std::move(task));
  // One wake for what waits: the round that takes it takes all of it.
  if (fromThreads_.size() == 1 && threadWakeHook_) threadWakeHook_();
}

void EventLoop::setThreadWakeHook(Task hook) {
  std::lock_guard lock(fromThreadsMutex_);
  threadWakeHook_ = std::move(hook);
}

EventLoop::~EventLoop() {
  // Tasks may own objects that cancel their timers when destroyed: empty the tables first.
  auto timers = std::move(timers_);
  auto posted = std::move(posted_);
  timers_.clear();
  posted_.clear();
  deadlines_.clear();
  std::deque<Task> fromThreads;
  {
    std::lock_guard lock(fromThreadsMutex_);
    fromThreads.swap(fromThreads_);
  }
}

void EventLoop::cancel(TimerId id) {
  checkThread("cancel");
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
    uncaught(e.what());
  } catch (...) {
    uncaught("unknown exception");
  }
}

void EventLoop::uncaught(const std::string& error) {
  if (errorHook_) {
    errorHook_(error);
  } else {
    std::fprintf(stderr, "event loop: a task failed: %s\n", error.c_str());
  }
}

void EventLoop::takeFromThreads() {
  std::deque<Task> arrived;
  {
    std::lock_guard lock(fromThreadsMutex_);
    arrived.swap(fromThreads_);
  }
  for (auto& task : arrived) posted_.push_back(std::move(task));
}

size_t EventLoop::runDue() {
  takeFromThreads();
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

bool EventLoop::idle() const {
  if (!posted_.empty() || !timers_.empty()) return false;
  std::lock_guard lock(fromThreadsMutex_);
  return fromThreads_.empty();
}

}  // namespace krw
