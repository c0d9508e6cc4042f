/*
 * Runs jobs one at a time on a worker thread, started by the first submit() and joined at
 * destruction; one mutex guards the queue and the stop flag.
 */
#include "platform/loop/OffLoopWork.h"

namespace krw {

ThreadWork::~ThreadWork() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ThreadWork::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  work_.notify_one();
}

void ThreadWork::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    // Released so that submit() need not wait for the running job.
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace krw
