#include "platform/net/BodyWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace krw {

namespace {

// Piece buffers kept for reuse once through every lane: enough for the next few without a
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

BodyWriters::PiecePtr BodyWriters::newPiece() {
  auto piece = std::make_shared<Piece>();
  {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      piece->data = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (!piece->data) piece->data = std::make_unique_for_overwrite<char[]>(kPieceBytes);
  return piece;
}

void BodyWriters::markReady(Lane& lane) {
  if (lane.busy || lane.ready || lane.pieces.empty()) return;
  lane.ready = true;
  ready_.push_back(&lane);
}

// Under the mutex: the piece (none: the body's end) goes into each of the body's lanes.
void BodyWriters::push(BodyWriter& body, PiecePtr piece) {
  if (piece) {
    piece->lanesLeft = body.laneCount_;
    body.queuedBytes_ += piece->size;
    queuedBytes_ += piece->size;
  }
  for (int i = 0; i < body.laneCount_; ++i) {
    body.lanes_[i].pieces.push_back(piece);
    markReady(body.lanes_[i]);
  }
}

void BodyWriters::queue(BodyWriter& body, PiecePtr piece) {
  {
    std::lock_guard lock(mutex_);
    push(body, std::move(piece));
  }
  wakeThreads(body);
}

// A thread for each lane that got work; the others sleep on.
void BodyWriters::wakeThreads(const BodyWriter& body) {
  for (int i = 0; i < body.laneCount_; ++i) work_.notify_one();
}

void BodyWriters::queueIfIdle(BodyWriter& body, PiecePtr& piece) {
  {
    std::lock_guard lock(mutex_);
    if (body.queuedBytes_ > 0) return;
    push(body, std::exchange(piece, nullptr));
  }
  wakeThreads(body);
}

// Under the mutex: one lane is through with the piece. True when it was the last, so that
// there is room again.
bool BodyWriters::release(BodyWriter& body, const PiecePtr& piece) {
  if (--piece->lanesLeft > 0) return false;
  body.queuedBytes_ -= piece->size;
  queuedBytes_ -= piece->size;
  if (spare_.size() < kSparePieces) spare_.push_back(std::move(piece->data));
  return true;
}

// The body's pieces not yet taken are dropped; a lane's piece that is being worked on now is
// waited for.
void BodyWriters::forget(BodyWriter& body) {
  std::unique_lock lock(mutex_);
  for (int i = 0; i < body.laneCount_; ++i) {
    Lane& lane = body.lanes_[i];
    std::erase(ready_, &lane);
    lane.ready = false;
    for (const auto& piece : lane.pieces)
      if (piece) release(body, piece);
    lane.pieces.clear();
  }
  idle_.wait(lock, [&] { return !body.lanes_[0].busy && !body.lanes_[1].busy; });
}

void BodyWriters::run() {
  for (;;) {
    Lane* lane = nullptr;
    PiecePtr piece;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return !ready_.empty() || stopping_; });
      if (ready_.empty()) return;
      lane = ready_.front();
      ready_.pop_front();
      lane->ready = false;
      lane->busy = true;
      piece = std::move(lane->pieces.front());
      lane->pieces.pop_front();
    }
    perform(*lane, piece);
    after(*lane, piece);
  }
}

void BodyWriters::perform(const Lane& lane, const PiecePtr& piece) {
  BodyWriter& body = *lane.body;
  if (!piece) {
    if (lane.hashes) return;
    if (::close(body.fd_) != 0) body.failed_ = true;
    body.fd_ = -1;
  } else if (body.failed_) {
    return;
  } else if (lane.hashes) {
    body.md5_->update(std::string_view(piece->data.get(), piece->size));
  } else if (!writeAll(body.fd_, piece->data.get(), piece->size)) {
    body.failed_ = true;
  }
}

void BodyWriters::after(Lane& lane, const PiecePtr& piece) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    BodyWriter& body = *lane.body;
    lane.busy = false;
    if (!piece) {
      wake = ++body.lanesEnded_ == body.laneCount_;
      body.done_ = wake;
    } else if (release(body, piece)) {
      // A paused transfer goes on once half its room is free again, not at every piece.
      if (body.wantsRoom_ && body.queuedBytes_ <= BodyWriter::kMaxQueuedBytes / 2) {
        body.wantsRoom_ = false;
        wake = true;
      }
      if (wantsRoom_ && queuedBytes_ <= kMaxQueuedBytes / 2) {
        wantsRoom_ = false;
        wake = true;
      }
    }
    markReady(lane);
  }
  idle_.notify_all();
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
    if (!gathering_) gathering_ = writers_.newPiece();
    const size_t n = std::min(size, BodyWriters::kPieceBytes - gathering_->size);
    std::memcpy(gathering_->data.get() + gathering_->size, data, n);
    gathering_->size += n;
    data += n;
    size -= n;
    if (gathering_->size == BodyWriters::kPieceBytes) writers_.queue(*this, std::exchange(gathering_, nullptr));
  }
  // While the threads have nothing of this body, the bytes go at once, so that writing and
  // hashing keep pace with the transfer and little is left when it ends; behind, they gather.
  if (gathering_) writers_.queueIfIdle(*this, gathering_);
  return Handed::Taken;
}

bool BodyWriter::hasRoom() {
  std::lock_guard lock(writers_.mutex_);
  return !full() || failed_;
}

void BodyWriter::close() {
  if (closed_) return;
  closed_ = true;
  if (gathering_) writers_.queue(*this, std::exchange(gathering_, nullptr));
  writers_.queue(*this, nullptr);
}

bool BodyWriter::finish() {
  close();
  std::unique_lock lock(writers_.mutex_);
  writers_.idle_.wait(lock, [&] { return done_.load(); });
  return !failed_;
}

std::string BodyWriter::digestHex() { return md5_ && !failed_ ? md5_->finishHex() : ""; }

}  // namespace krw
