#include "platform/net/BodyWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace krw {

namespace {

// Piece buffers kept for reuse once written: enough for the next few without a
// fresh allocation (and its page faults), few enough that an idle client holds little.
constexpr size_t kSparePieces = 4;

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

BodyWriters::BodyWriters(std::function<void()> wake) : wake_(std::move(wake)) {}

BodyWriters::~BodyWriters() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (auto& thread : threads_) thread.join();
}

std::unique_ptr<BodyWriter> BodyWriters::open(int fd, bool digest) {
  while (threads_.size() < kThreads) threads_.emplace_back([this] { run(); });
  return std::unique_ptr<BodyWriter>(new BodyWriter(*this, fd, digest));
}

BodyWriters::Piece BodyWriters::newPiece() {
  Piece piece;
  {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      piece.data = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (!piece.data) piece.data = std::make_unique_for_overwrite<char[]>(kPieceBytes);
  return piece;
}

// Under the mutex.
bool BodyWriters::markReady(Lane& lane) {
  if (lane.busy || lane.ready || lane.body->forgotten_ || lane.pieces.empty()) return false;
  lane.ready = true;
  ready_.push_back(&lane);
  return true;
}

// The piece (one without data: the body's end) goes to the body's writing lane, leaving piece
// empty.
void BodyWriters::queue(BodyWriter& body, Piece& piece) {
  bool readied = false;
  {
    std::lock_guard lock(mutex_);
    body.queuedBytes_ += piece.size;
    heldBytes_ += piece.size;
    body.lanes_[0].pieces.push_back(std::exchange(piece, {}));
    readied = markReady(body.lanes_[0]);
  }
  if (readied) work_.notify_one();
}

// Under the mutex: the piece is in the file. The transfer waits only for its bytes to be
// written, much faster than MD5, so its connection is free as soon as the body has arrived.
void BodyWriters::written(BodyWriter& body, const Piece& piece) { body.queuedBytes_ -= piece.size; }

// Under the mutex: the piece is through its body's last lane, its memory free again.
void BodyWriters::release(Piece& piece) {
  heldBytes_ -= piece.size;
  if (piece.data && spare_.size() < kSparePieces) spare_.push_back(std::move(piece.data));
}

// Under the mutex, after a release: whether a paused transfer may go on. It does once half its
// room is free again, not at every piece.
bool BodyWriters::roomAgain(BodyWriter& body) {
  bool wake = false;
  if (body.wantsRoom_ && body.queuedBytes_ <= BodyWriter::kMaxQueuedBytes / 2) {
    body.wantsRoom_ = false;
    wake = true;
  }
  if (wantsRoom_ && heldBytes_ <= kMaxHeldBytes / 2) {
    wantsRoom_ = false;
    wake = true;
  }
  return wake;
}

// The body's pieces not yet through are dropped and its lanes take no more work; a piece under
// way now is waited for.
void BodyWriters::forget(BodyWriter& body) {
  std::unique_lock lock(mutex_);
  body.forgotten_ = true;
  for (auto& lane : body.lanes_) {
    std::erase(ready_, &lane);
    lane.ready = false;
    for (auto& piece : lane.pieces) {
      if (!lane.hashes) written(body, piece);
      release(piece);
    }
    lane.pieces.clear();
  }
  idle_.wait(lock, [&] { return !body.lanes_[0].busy && !body.lanes_[1].busy; });
}

void BodyWriters::run() {
  for (;;) {
    Piece piece;
    Lane* lane = nullptr;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return !ready_.empty() || stopping_; });
      if (ready_.empty()) return;
      lane = &take(piece);
    }
    perform(*lane, piece);
    after(*lane, piece);
  }
}

// Under the mutex: the first lane ready, and its next piece.
BodyWriters::Lane& BodyWriters::take(Piece& piece) {
  Lane& lane = *ready_.front();
  ready_.pop_front();
  lane.ready = false;
  lane.busy = true;
  piece = std::move(lane.pieces.front());
  lane.pieces.pop_front();
  return lane;
}

// The writing lane closes the file at the body's end: the hashing lane never reads it.
void BodyWriters::perform(const Lane& lane, const Piece& piece) {
  BodyWriter& body = *lane.body;
  if (lane.hashes) {
    if (!piece.ends() && !body.failed_) body.md5_->update(std::string_view(piece.data.get(), piece.size));
  } else if (piece.ends()) {
    if (::close(body.fd_) != 0) body.failed_ = true;
    body.fd_ = -1;
  } else if (!body.failed_ && !writeAll(body.fd_, piece.data.get(), piece.size)) {
    body.failed_ = true;
  }
}

// A written piece goes on to the hashing lane; one through its body's last lane, or of a body
// dropped meanwhile, is released.
void BodyWriters::after(Lane& lane, Piece& piece) {
  BodyWriter& body = *lane.body;
  bool wake = false;
  int readied = 0;
  {
    std::lock_guard lock(mutex_);
    lane.busy = false;
    if (!lane.hashes) written(body, piece);
    if (body.forgotten_) {
      release(piece);
    } else if (!lane.hashes && body.laneCount_ == 2) {
      body.lanes_[1].pieces.push_back(std::move(piece));
      readied += markReady(body.lanes_[1]) ? 1 : 0;
    } else if (piece.ends()) {
      body.done_ = true;
      wake = true;
    } else {
      release(piece);
    }
    wake = roomAgain(body) || wake;
    readied += markReady(lane) ? 1 : 0;
  }
  idle_.notify_all();
  // This thread takes one of the lanes made ready itself.
  if (readied > 1) work_.notify_one();
  if (wake && wake_) wake_();
}

BodyWriter::BodyWriter(BodyWriters& writers, int fd, bool digest)
    : writers_(writers), fd_(fd), md5_(digest ? std::make_unique<Md5>() : nullptr), laneCount_(digest ? 2 : 1) {
  for (auto& lane : lanes_) lane.body = this;
  lanes_[1].hashes = true;
}

BodyWriter::~BodyWriter() {
  writers_.forget(*this);
  if (fd_ >= 0) ::close(fd_);
}

BodyWriter::Handed BodyWriter::write(const char* data, size_t size) {
  if (failed_) return Handed::Failed;
  {
    // Checked and noted at once, so that the threads cannot make room unseen in between.
    std::lock_guard lock(writers_.mutex_);
    if (full()) {
      wantsRoom_ = wantsRoom_ || queuedBytes_ >= kMaxQueuedBytes;
      writers_.wantsRoom_ = writers_.wantsRoom_ || writers_.full();
      return Handed::Full;
    }
  }
  while (size > 0) {
    if (!gathering_.data) gathering_ = writers_.newPiece();
    const size_t n = std::min(size, BodyWriters::kPieceBytes - gathering_.size);
    std::memcpy(gathering_.data.get() + gathering_.size, data, n);
    gathering_.size += n;
    data += n;
    size -= n;
    if (gathering_.size == BodyWriters::kPieceBytes) writers_.queue(*this, gathering_);
  }
  return Handed::Taken;
}

bool BodyWriter::hasRoom() {
  std::lock_guard lock(writers_.mutex_);
  return !full() || failed_;
}

void BodyWriter::close() {
  if (closed_) return;
  closed_ = true;
  if (gathering_.data) writers_.queue(*this, gathering_);
  BodyWriters::Piece end;
  writers_.queue(*this, end);
}

bool BodyWriter::finish() {
  close();
  std::unique_lock lock(writers_.mutex_);
  writers_.idle_.wait(lock, [&] { return done_.load(); });
  return !failed_;
}

std::string BodyWriter::digestHex() { return md5_ && !failed_ ? md5_->finishHex() : ""; }

}  // namespace krw
