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
// player. The loop's thread gathers the bytes into pieces and hands each full piece over, the
// rest at the body's end. A body has two lanes: its writing lane writes each piece into the
// file and then passes it, still in memory, to its hashing lane, so each byte is read once
// after it arrives and the file is never read back. A piece enters the digest only once the
// file has taken it whole, and a body with a failed write gets no digest: the digest is that
// of the bytes the file holds. Any free thread takes the next lane that has work, so one body's
// writing and hashing, and the lanes of two bodies, go on at once, each lane's pieces in order.
// The threads start with the first body and live as long as the client, so a download starts
// no thread of its own. wake, called on a writer's thread, tells the loop's thread when to look
// again (room after a Full, or a body done); the loop's thread never waits.
class BodyWriters {
 public:
  explicit BodyWriters(std::function<void()> wake = {});
  // Every body must be gone by then.
  ~BodyWriters();
  BodyWriters(const BodyWriters&) = delete;
  BodyWriters& operator=(const BodyWriters&) = delete;

  // A body written into the open file descriptor fd, which it takes over and closes.
  std::unique_ptr<BodyWriter> open(int fd, bool digest);

  // Each hand-over wakes a thread, and what is not handed over yet waits for the body's end: a
  // quarter of a MiB keeps both small.
  static constexpr size_t kPieceBytes = size_t{256} << 10;

 private:
  friend class BodyWriter;
  // Bytes of one body; one without data marks the body's end.
  struct Piece {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    bool ends() const { return !data; }
  };
  struct Lane {
    BodyWriter* body = nullptr;
    bool hashes = false;
    std::deque<Piece> pieces;  // waiting for this lane
    bool busy = false;         // a thread works on one of its pieces
    bool ready = false;        // in ready_
  };

  void run();
  Lane& take(Piece& piece);
  static void perform(const Lane& lane, const Piece& piece);
  void after(Lane& lane, Piece& piece);
  void written(BodyWriter& body, const Piece& piece);
  void release(Piece& piece);
  bool roomAgain(BodyWriter& body);
  bool markReady(Lane& lane);
  Piece newPiece();
  void queue(BodyWriter& body, Piece& piece);
  void forget(BodyWriter& body);

  static constexpr size_t kThreads = 3;
  // Bytes handed over and not yet written and hashed, over all bodies: what the writers hold in
  // memory however many transfers end before their bodies are through.
  static constexpr size_t kMaxHeldBytes = 48 << 20;
  bool full() const { return heldBytes_ >= kMaxHeldBytes; }

  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable work_;                // a lane became ready, or stopping
  std::condition_variable idle_;                // a lane's piece is done
  std::deque<Lane*> ready_;                     // lanes with pieces and no thread on them, oldest first
  std::vector<std::unique_ptr<char[]>> spare_;  // piece buffers kept for the next bytes
  size_t heldBytes_ = 0;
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
  std::unique_ptr<Md5> md5_;      // the hashing lane's, then the loop's once done
  BodyWriters::Piece gathering_;  // bytes not yet handed over, on the loop's thread
  bool closed_ = false;
  // Under the writers' mutex:
  BodyWriters::Lane lanes_[2];  // writing, hashing
  int laneCount_;
  size_t queuedBytes_ = 0;  // handed over, not yet written
  bool forgotten_ = false;  // dropped: no lane takes work any more
  bool wantsRoom_ = false;  // a write was refused for want of room
  std::atomic<bool> failed_{false};
  std::atomic<bool> done_{false};
};

}  // namespace krw
