#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/loop/Clock.h"

namespace krw {

using Task = std::function<void()>;

// One thread, one queue: posted tasks run in order, then timers by deadline.
// A task that throws is handed to the uncaught-error hook (without one, written to the standard
// error) and the loop goes on.
// The loop never waits by itself: a backend drives it (sim advances virtual time
// to nextDeadlineUs(); the real backends sleep in poll or GLib until then).
//
// Threads. The loop belongs to the thread that built it, which alone drives it and alone may
// call any member, with two exceptions that any thread may call:
// - postFromAnyThread(): the one way onto the loop for another thread (the HTTP client's
//   writers, GStreamer's streaming threads, off-loop work). The task runs on the loop's thread
//   at its next round, after what was posted before; the thread-wake hook tells the backend to
//   come round now (in the sim, which has none, the task runs at the next due point);
// - setThreadWakeHook(), which waits for a wake under way to end.
// Debug and sanitizer builds assert that post, at and cancel come from the loop's thread.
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
  // Any thread.
  void postFromAnyThread(Task task);

  // Runs what is posted and every timer whose deadline has come; returns how many ran.
  size_t runDue();
  // Earliest moment something must run: now when tasks are posted, else the first deadline.
  // What other threads posted since the last round is left to the thread-wake hook.
  std::optional<int64_t> nextDeadlineUs() const;
  bool idle() const;
  // Timers waiting to fire: a figure that must not grow over a long run.
  size_t timerCount() const { return due_.size(); }

  void setErrorHook(ErrorHook hook) { errorHook_ = std::move(hook); }
  // Called on the loop's thread whenever a post or an earlier deadline may change how long the
  // backend should wait.
  void setWakeHook(Task hook) { wakeHook_ = std::move(hook); }
  // Called on the posting thread when postFromAnyThread() finds nothing else waiting: it must be
  // safe from any thread, and may not call the loop. Any thread.
  void setThreadWakeHook(Task hook);

 private:
  void runGuarded(Task& task);
  // To the hook, else to the standard error: an error is never lost.
  void uncaught(const std::string& error);
  void wake() {
    if (wakeHook_) wakeHook_();
  }
  void takeFromThreads();
  void checkThread(const char* call) const;

  // Timers. A timer's task lives in a slot that is reused once the timer has run or been
  // cancelled; the id names the slot in its low bits and, above them, a count that never
  // repeats, so ids grow in the order timers were made and a stale id matches no slot.
  // The due times form a binary min-heap ordered by (deadline, id): same-time timers run in the
  // order they were made. Nothing is allocated per timer once the tables have grown.
  struct Due {
    int64_t atUs;
    TimerId id;
    bool before(const Due& other) const { return atUs < other.atUs || (atUs == other.atUs && id < other.id); }
  };
  struct Slot {
    Task task;
    TimerId id = 0;  // 0: free
    size_t heapIndex = 0;
  };
  static constexpr int kSlotBits = 24;
  static constexpr TimerId kSlotMask = (TimerId{1} << kSlotBits) - 1;
  uint32_t takeSlot();
  Slot* slotOf(TimerId id);
  // Takes the timer at that place of the heap out of the tables and returns its task.
  Task remove(size_t heapIndex);
  void place(size_t heapIndex, const Due& due);
  void siftUp(size_t heapIndex);
  void siftDown(size_t heapIndex);

  const Clock& clock_;
  const std::thread::id owner_ = std::this_thread::get_id();
  std::deque<Task> posted_;
  std::vector<Due> due_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
  TimerId nextCount_ = 1;
  ErrorHook errorHook_;
  Task wakeHook_;
  // What other threads posted, and the hook that wakes the backend for it. The flag spares a
  // round the lock when nothing came.
  mutable std::mutex fromThreadsMutex_;
  std::deque<Task> fromThreads_;
  std::atomic<bool> anyFromThreads_{false};
  Task threadWakeHook_;
};

}  // namespace krw
