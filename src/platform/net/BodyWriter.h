#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/codec/Md5.h"

namespace krw {

// Writes a reply body into its file, and takes its MD5 when asked, on threads of its own (one
// writes, one hashes): the loop's thread then only receives, where writing and hashing a large
// video would otherwise hold every other transfer and every timer of the player. The loop's
// thread hands the bytes over as they arrive; when the writer is far behind, the transfer
// pauses (the others go on) until it has caught up, and a finished transfer is reported once
// the writer is done with it. The loop's thread never waits for the writer: wake, called on a
// writer's thread, tells it when to look again (room after a Full, or done).
class BodyWriter {
 public:
  // Takes the open file over; it is closed by the writer.
  BodyWriter(FILE* file, bool digest, std::function<void()> wake = {});
  // Stops the writer; what was handed over and not yet written is dropped.
  ~BodyWriter();
  BodyWriter(const BodyWriter&) = delete;
  BodyWriter& operator=(const BodyWriter&) = delete;

  enum class Handed { Taken, Full, Failed };
  // Full: nothing taken, hand it over again once there is room. Failed: a write failed, the
  // transfer should end.
  Handed write(const char* data, size_t size);
  bool hasRoom();
  // Nothing more comes: the writer finishes what it has and closes the file.
  void close();
  // After close(): everything is written and hashed and the file closed.
  bool done() const { return running_ == 0; }
  // Waits for done(); false when any write failed.
  bool finish();
  // After finish(): the MD5 of everything written as lower-case hex; "" without a digest.
  std::string digestHex();

 private:
  using Chunk = std::shared_ptr<const std::string>;
  // One consumer of the handed-over bytes, on its own thread.
  struct Lane {
    std::deque<Chunk> queue;
    size_t queuedBytes = 0;
    std::condition_variable work;
    std::thread thread;
  };

  void run(Lane& lane, const std::function<void(const std::string&)>& take);
  void laneEnded();
  void stop(bool drop);
  bool full() const;

  static constexpr size_t kMaxQueuedBytes = 16 << 20;

  FILE* file_;
  std::unique_ptr<Md5> md5_;
  std::function<void()> wake_;
  bool wantsRoom_ = false;  // a write was refused for want of room
  std::mutex mutex_;
  bool closing_ = false;
  bool dropping_ = false;
  std::atomic<bool> failed_{false};
  std::atomic<int> running_{0};  // lane threads that have not ended
  Lane writing_;
  Lane hashing_;
};

}  // namespace krw
