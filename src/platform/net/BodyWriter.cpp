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
bool BodyWriters::markReady(BodyWriter& body) {
  if (body.busy_ || body.ready_ || body.forgotten_ || body.pieces_.empty()) return false;
  body.ready_ = true;
  ready_.push_back(&body);
  return true;
}

// The piece (one without data: the body's end) goes to the body's queue, leaving piece empty.
void BodyWriters::queue(BodyWriter& body, Piece& piece) {
  bool readied = false;
  {
    std::lock_guard lock(mutex_);
    body.queuedBytes_ += piece.size;
    queuedBytes_ += piece.size;
    body.pieces_.push_back(std::exchange(piece, {}));
    readied = markReady(body);
  }
  if (readied) work_.notify_one();
}

// Under the mutex: the piece is written, its room free again.
void BodyWriters::release(BodyWriter& body, Piece& piece) {
  body.queuedBytes_ -= piece.size;
  queuedBytes_ -= piece.size;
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
  if (wantsRoom_ && queuedBytes_ <= kMaxQueuedBytes / 2) {
    wantsRoom_ = false;
    wake = true;
  }
  return wake;
}

// The body's pieces not yet written are dropped and no thread takes more of them; a piece under
// way now is waited for.
void BodyWriters::forget(BodyWriter& body) {
  std::unique_lock lock(mutex_);
  body.forgotten_ = true;
  std::erase(ready_, &body);
  body.ready_ = false;
  for (auto& piece : body.pieces_) release(body, piece);
  body.pieces_.clear();
  idle_.wait(lock, [&] { return !body.busy_; });
}

void BodyWriters::run() {
  for (;;) {
    Piece piece;
    BodyWriter* body = nullptr;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return !ready_.empty() || stopping_; });
      if (ready_.empty()) return;
      body = &take(piece);
    }
    perform(*body, piece);
    after(*body, piece);
  }
}

// Under the mutex: the first body ready, and its next piece.
BodyWriter& BodyWriters::take(Piece& piece) {
  BodyWriter& body = *ready_.front();
  ready_.pop_front();
  body.ready_ = false;
  body.busy_ = true;
  piece = std::move(body.pieces_.front());
  body.pieces_.pop_front();
  return body;
}

// The digest takes a piece only once the file has taken it whole.
void BodyWriters::perform(BodyWriter& body, const Piece& piece) {
  if (piece.ends()) {
    if (::close(body.fd_) != 0) body.failed_ = true;
    body.fd_ = -1;
  } else if (body.failed_) {
    return;
  } else if (!writeAll(body.fd_, piece.data.get(), piece.size)) {
    body.failed_ = true;
  } else if (body.md5_) {
    body.md5_->update(std::string_view(piece.data.get(), piece.size));
  }
}

// This thread comes back for the body's next piece itself, so none is woken for it.
void BodyWriters::after(BodyWriter& body, Piece& piece) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    body.busy_ = false;
    if (piece.ends()) {
      body.done_ = true;
      wake = true;
    } else {
      release(body, piece);
      wake = roomAgain(body);
    }
    markReady(body);
  }
  idle_.notify_all();
  if (wake && wake_) wake_();
}

BodyWriter::BodyWriter(BodyWriters& writers, int fd, bool digest)
    : writers_(writers), fd_(fd), md5_(digest ? std::make_unique<Md5>() : nullptr) {}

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
