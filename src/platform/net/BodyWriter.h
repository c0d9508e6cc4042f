#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/codec/Md5.h"

namespace krw {

class BodyWriter;

// Writes reply bodies into their files, and takes their MD5 when asked, on a few threads that
// serve every body of a client: the loop's thread then only receives, where writing and
// hashing a large video would otherwise hold every other transfer and every timer of the
// player. The loop's thread gathers the bytes into large pieces and hands each piece over
// whole. A body has two lanes, its writing and its hashing, each taking the body's pieces in
// order; any free thread takes the next lane that has work, so one body's writing and hashing,
// and the hashing of two bodies, go on at once, and the slowest lane (hashing) sets the pace
// rather than the sum of them. The threads start with the first body and live as long as the
// client, so a download starts no thread of its own. wake, called on a writer's thread, tells
// the loop's thread when to look again (room after a Full, or a body done); the loop's thread
// never waits.
class BodyWriters {
 public:
  explicit BodyWriters(std::function<void()> wake = {});
  // Every body must be gone by then.
  ~BodyWriters();
  BodyWriters(const BodyWriters&) = delete;
  BodyWriters& operator=(const BodyWriters&) = delete;

  // A body written into the open file descriptor fd, which it takes over and closes.
  std::unique_ptr<BodyWriter> open(int fd, bool digest);

  static constexpr size_t kPieceBytes = size_t{1} << 20;

 private:
  friend class BodyWriter;
  struct Piece {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    int lanesLeft = 0;  // lanes that have not taken it yet
  };
  using PiecePtr = std::shared_ptr<Piece>;  // none: the body's end
  struct Lane {
    BodyWriter* body = nullptr;
    bool hashes = false;
    std::deque<PiecePtr> pieces;
    bool busy = false;   // a thread works on its first piece
    bool ready = false;  // in ready_
  };

  void run();
  static void perform(const Lane& lane, const PiecePtr& piece);
  void after(Lane& lane, const PiecePtr& piece);
  bool release(BodyWriter& body, const PiecePtr& piece);
  void markReady(Lane& lane);
  PiecePtr newPiece();
  void push(BodyWriter& body, PiecePtr piece);
  void queue(BodyWriter& body, PiecePtr piece);
  void queueIfIdle(BodyWriter& body, PiecePtr& piece);
  void wakeThreads(const BodyWriter& body);
  void forget(BodyWriter& body);

  static constexpr size_t kThreads = 3;
  // Bytes handed over and not yet through every lane, over all bodies: what the writers hold
  // in memory however many transfers end before their bodies are written.
  static constexpr size_t kMaxQueuedBytes = 48 << 20;
  bool full() const { return queuedBytes_ >= kMaxQueuedBytes; }

  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable work_;  // a lane became ready, or stopping
  std::condition_variable idle_;  // a lane's piece is done
  std::deque<Lane*> ready_;       // lanes with work and no thread on them, oldest first
  std::vector<std::unique_ptr<char[]>> spare_;  // piece buffers kept for the next bytes
  size_t queuedBytes_ = 0;
  bool wantsRoom_ = false;  // a body was refused for want of room over all bodies
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// One reply body going into its file. Used on the loop's thread only.
class BodyWriter {
 public:
  // What was handed over and not yet written is dropped; the file is closed.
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
  bool done() const { return done_; }
  // Waits for done(); false when any write failed.
  bool finish();
  // After finish(): the MD5 of everything written as lower-case hex; "" without a digest.
  std::string digestHex();

 private:
  friend class BodyWriters;
  BodyWriter(BodyWriters& writers, int fd, bool digest);

  static constexpr size_t kMaxQueuedBytes = 16 << 20;
  bool full() const { return queuedBytes_ >= kMaxQueuedBytes || writers_.full(); }

  BodyWriters& writers_;
  int fd_;
  std::unique_ptr<Md5> md5_;
  BodyWriters::PiecePtr gathering_;  // bytes not yet handed over, on the loop's thread
  bool closed_ = false;
  // Under the writers' mutex:
  BodyWriters::Lane lanes_[2];
  int laneCount_;
  int lanesEnded_ = 0;
  size_t queuedBytes_ = 0;  // handed over, not yet through every lane
  bool wantsRoom_ = false;  // a write was refused for want of room
  std::atomic<bool> failed_{false};
  std::atomic<bool> done_{false};
};

}  // namespace krw
