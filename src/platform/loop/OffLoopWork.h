#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace krw {

// Work that would hold the loop up (decoding a large picture), done in order away from it. A
// job touches only what it owns; its result goes back through EventLoop::postFromAnyThread.
class OffLoopWork {
 public:
  virtual ~OffLoopWork() = default;
  virtual void submit(std::function<void()> job) = 0;
};

// At once, on the submitter's thread: the sim backend's, whose virtual time must not depend on
// how fast another thread runs.
class InlineWork final : public OffLoopWork {
 public:
  void submit(std::function<void()> job) override { job(); }
};

// One thread of its own, started with the first job. At destruction the job under way
// finishes and the ones still waiting are dropped.
class ThreadWork final : public OffLoopWork {
 public:
  ThreadWork() = default;
  ~ThreadWork() override;
  ThreadWork(const ThreadWork&) = delete;
  ThreadWork& operator=(const ThreadWork&) = delete;

  void submit(std::function<void()> job) override;

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace krw
