/*
 * Runs tasks on one thread from three sources: a queue, a heap of deadlines whose tasks sit in
 * reusable slots, and a locked queue that other threads fill. Each round moves the locked queue
 * behind the first one, runs what then stands there, and goes on to the timers that are due. A
 * task is moved out of its table before it runs or is destroyed, so it may post, arm or cancel
 * meanwhile.
 */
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
  const uint32_t slot = takeSlot();
  // The first timer, in slot 0, gets (1 << 24) | 0 = 16777216. The count starts at 1, so that id 0
  // can mark a free slot.
  const TimerId id = (nextCount_++ << kSlotBits) | slot;
  slots_[slot].task = std::move(task);
  slots_[slot].id = id;
  due_.push_back({});
  place(due_.size() - 1, {monoUs, id});
  siftUp(due_.size() - 1);
  wake();
  return id;
}

uint32_t EventLoop::takeSlot() {
  if (!freeSlots_.empty()) {
    const uint32_t slot = freeSlots_.back();
    freeSlots_.pop_back();
    return slot;
  }
  if (slots_.size() > kSlotMask) {
    // Sixteen million timers waiting at once: a runaway that would soon exhaust the memory.
    std::fprintf(stderr, "EventLoop::at: more than %llu timers waiting\n", static_cast<unsigned long long>(kSlotMask));
    std::abort();
  }
  slots_.emplace_back();
  return static_cast<uint32_t>(slots_.size() - 1);
}

EventLoop::Slot* EventLoop::slotOf(TimerId id) {
  const auto slot = static_cast<size_t>(id & kSlotMask);
  // Without the first test, id 0 would match a free slot, whose id is 0 too. A stale id differs
  // from the slot's present one in its count.
  if (id == 0 || slot >= slots_.size() || slots_[slot].id != id) return nullptr;
  return &slots_[slot];
}

// Writes a heap entry and its slot's index together: cancel() finds the entry by that index, so
// the two must move as one.
void EventLoop::place(size_t heapIndex, const Due& due) {
  due_[heapIndex] = due;
  slots_[due.id & kSlotMask].heapIndex = heapIndex;
}

void EventLoop::siftUp(size_t heapIndex) {
  const Due moving = due_[heapIndex];
  while (heapIndex > 0) {
    const size_t parent = (heapIndex - 1) / 2;
    if (!moving.before(due_[parent])) break;
    place(heapIndex, due_[parent]);
    heapIndex = parent;
  }
  place(heapIndex, moving);
}

void EventLoop::siftDown(size_t heapIndex) {
  const Due moving = due_[heapIndex];
  const size_t n = due_.size();
  for (;;) {
    size_t child = 2 * heapIndex + 1;
    if (child >= n) break;
    if (child + 1 < n && due_[child + 1].before(due_[child])) ++child;
    if (!due_[child].before(moving)) break;
    place(heapIndex, due_[child]);
    heapIndex = child;
  }
  place(heapIndex, moving);
}

Task EventLoop::remove(size_t heapIndex) {
  Slot& slot = slots_[due_[heapIndex].id & kSlotMask];
  Task task = std::move(slot.task);
  slot.task = nullptr;
  slot.id = 0;
  freeSlots_.push_back(static_cast<uint32_t>(&slot - slots_.data()));
  const Due last = due_.back();
  due_.pop_back();
  if (heapIndex < due_.size()) {
    // The last entry fills the hole and may belong higher or lower. With deadlines 1, 10, 2, 11,
    // 12, 3, removing the 11 at index 3 puts the 3 there, which must rise above the 10 to index 1.
    place(heapIndex, last);
    siftUp(heapIndex);
    siftDown(slots_[last.id & kSlotMask].heapIndex);
  }
  return task;
}

void EventLoop::postFromAnyThread(Task task) {
  // Held until the hook has returned, so setThreadWakeHook() cannot replace it in mid-call.
  std::lock_guard lock(fromThreadsMutex_);
  fromThreads_.push_back(std::move(task));
  anyFromThreads_.store(true, std::memory_order_release);
  // One wake for what waits: the round that takes it takes all of it.
  if (fromThreads_.size() == 1 && threadWakeHook_) threadWakeHook_();
}

void EventLoop::setThreadWakeHook(Task hook) {
  std::lock_guard lock(fromThreadsMutex_);
  threadWakeHook_ = std::move(hook);
}

EventLoop::~EventLoop() {
  // Tasks may own objects that cancel their timers when destroyed: empty the tables first.
  auto slots = std::move(slots_);
  auto posted = std::move(posted_);
  // The moved tasks die with the locals, while the members still exist: a cancel() from one of
  // them finds no slot and returns.
  slots_.clear();
  posted_.clear();
  due_.clear();
  freeSlots_.clear();
  std::deque<Task> fromThreads;
  {
    std::lock_guard lock(fromThreadsMutex_);
    fromThreads.swap(fromThreads_);
  }
}

void EventLoop::cancel(TimerId id) {
  checkThread("cancel");
  Slot* slot = slotOf(id);
  if (!slot) return;
  Task task = remove(slot->heapIndex);
  // The task is destroyed here, after the tables are consistent again.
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
  if (!anyFromThreads_.load(std::memory_order_acquire)) return;
  std::deque<Task> arrived;
  {
    std::lock_guard lock(fromThreadsMutex_);
    arrived.swap(fromThreads_);
    // Cleared under the same lock as the swap: done after it, this could wipe the flag of a task
    // queued in between, which would then lie unnoticed until another post.
    anyFromThreads_.store(false, std::memory_order_relaxed);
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
  // Read once, so timers falling due while others run wait for the next round, but one that a task
  // arms for this moment or earlier still runs in this one.
  const int64_t now = nowUs();
  while (!due_.empty() && due_.front().atUs <= now) {
    Task task = remove(0);
    runGuarded(task);
    ++ran;
  }
  return ran;
}

std::optional<int64_t> EventLoop::nextDeadlineUs() const {
  if (!posted_.empty()) return nowUs();
  if (due_.empty()) return std::nullopt;
  return due_.front().atUs;
}

bool EventLoop::idle() const {
  if (!posted_.empty() || !due_.empty()) return false;
  std::lock_guard lock(fromThreadsMutex_);
  return fromThreads_.empty();
}

}  // namespace krw
