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
// whole. A body has two lanes, its writing and its hashing; any free thread takes the next
// lane that has work, so one body's writing and hashing, and the hashing of two bodies, go on
// at once. The hashing lane reads back what the writing lane has stored: it follows the
// written file rather than holding pieces, so a transfer waits only for its bytes to be
// written (much faster than MD5), the connection is free as soon as the body has arrived, and
// the digest is that of the bytes as they stand in the file. The threads start with the first
// body and live as long as the client, so a download starts no thread of its own. wake,
// called on a writer's thread, tells the loop's thread when to look again (room after a Full,
// or a body done); the loop's thread never waits.
class BodyWriters {
 public:
  explicit BodyWriters(std::function<void()> wake = {});
  // Every body must be gone by then.
  ~BodyWriters();
  BodyWriters(const BodyWriters&) = delete;
  BodyWriters& operator=(const BodyWriters&) = delete;

  // A body written into the open file descriptor fd, which it takes over and closes. With a
  // digest, fd must be open for reading too.
  std::unique_ptr<BodyWriter> open(int fd, bool digest);

  static constexpr size_t kPieceBytes = size_t{1} << 20;

 private:
  friend class BodyWriter;
  struct Piece {
    std::unique_ptr<char[]> data;
    size_t size = 0;
  };
  using PiecePtr = std::shared_ptr<Piece>;  // none: the body's end
  struct Lane {
    BodyWriter* body = nullptr;
    bool hashes = false;
    std::deque<PiecePtr> pieces;  // the writing lane's
    bool busy = false;   // a thread works on it
    bool ready = false;  // in ready_
  };
  // One turn of a lane: a piece to write (none: the end), or a stretch of the file to hash
  // (an empty one at the end).
  struct Job {
    Lane* lane = nullptr;
    PiecePtr piece;
    size_t from = 0, to = 0;
    bool ends() const { return lane->hashes ? from == to : !piece; }
  };

  void run();
  Job take();
  static void perform(const Job& job, char* readBack);
  void after(const Job& job);
  void release(BodyWriter& body, const PiecePtr& piece);
  bool roomAgain(BodyWriter& body);
  static bool hasWork(const Lane& lane);
  bool markReady(Lane& lane);
  PiecePtr newPiece();
  bool push(BodyWriter& body, PiecePtr piece);
  void queue(BodyWriter& body, PiecePtr piece);
  void queueIfIdle(BodyWriter& body, PiecePtr& piece);
  void forget(BodyWriter& body);

  static constexpr size_t kThreads = 3;
  // Bytes handed over and not yet written, over all bodies: what the writers hold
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
  BodyWriters::Lane lanes_[2];  // writing, hashing
  int laneCount_;
  int lanesEnded_ = 0;
  size_t queuedBytes_ = 0;  // handed over, not yet written
  size_t written_ = 0;      // bytes in the file
  size_t hashed_ = 0;       // of them, through the MD5
  bool writingEnded_ = false;
  bool forgotten_ = false;  // dropped: no lane takes work any more
  bool wantsRoom_ = false;  // a write was refused for want of room
  std::atomic<bool> failed_{false};
  std::atomic<bool> done_{false};
};

}  // namespace krw
