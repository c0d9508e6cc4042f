#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/loop/Clock.h"

namespace krw {

using Task = std::function<void()>;

// One thread, one queue: posted tasks run in order, then timers by deadline.
// A task that throws is handed to the uncaught-error hook and the loop goes on.
// The loop never waits by itself: a backend drives it (sim advances virtual time
// to nextDeadlineUs(); the real backends sleep in poll or GLib until then).
class EventLoop {
 public:
  using TimerId = uint64_t;
  using ErrorHook = std::function<void(const std::string&)>;

  explicit EventLoop(const Clock& clock) : clock_(clock) {}
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  const Clock& clock() const { return clock_; }
  int64_t nowUs() const { return clock_.monoUs(); }

  void post(Task task);
  TimerId at(int64_t monoUs, Task task);
  TimerId after(int64_t delayUs, Task task) { return at(nowUs() + delayUs, std::move(task)); }
  void cancel(TimerId id);

  // Runs what is posted and every timer whose deadline has come; returns how many ran.
  size_t runDue();
  // Earliest moment something must run: now when tasks are posted, else the first deadline.
  std::optional<int64_t> nextDeadlineUs() const;
  bool idle() const { return posted_.empty() && timers_.empty(); }
  // Timers waiting to fire: a figure that must not grow over a long run.
  size_t timerCount() const { return timers_.size(); }

  void setErrorHook(ErrorHook hook) { errorHook_ = std::move(hook); }
  // Called whenever a post or an earlier deadline may change how long the backend should wait.
  void setWakeHook(Task hook) { wakeHook_ = std::move(hook); }

 private:
  void runGuarded(Task& task);
  void wake() {
    if (wakeHook_) wakeHook_();
  }

  const Clock& clock_;
  std::deque<Task> posted_;
  std::map<std::pair<int64_t, TimerId>, Task> timers_;
  std::map<TimerId, int64_t> deadlines_;
  TimerId nextId_ = 1;
  ErrorHook errorHook_;
  Task wakeHook_;
};

}  // namespace krw
