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

// Hashes the stretch [from, to) of the file, read back into buffer (a piece's size at least).
bool hashStretch(int fd, size_t from, size_t to, Md5& md5, char* buffer) {
  while (from < to) {
    const size_t want = std::min(to - from, BodyWriters::kPieceBytes);
    const ssize_t n = ::pread(fd, buffer, want, static_cast<off_t>(from));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    md5.update(std::string_view(buffer, static_cast<size_t>(n)));
    from += static_cast<size_t>(n);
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

// Under the mutex. The hashing lane has work once there are written bytes it has not read,
// and its end once the writing has ended and it has read them all.
bool BodyWriters::hasWork(const Lane& lane) {
  const BodyWriter& body = *lane.body;
  if (body.forgotten_) return false;
  if (!lane.hashes) return !lane.pieces.empty();
  return body.lanesEnded_ < body.laneCount_ && (body.hashed_ < body.written_ || body.writingEnded_);
}

bool BodyWriters::markReady(Lane& lane) {
  if (lane.busy || lane.ready || !hasWork(lane)) return false;
  lane.ready = true;
  ready_.push_back(&lane);
  return true;
}

// Under the mutex: the piece (none: the body's end) goes to the body's writing lane.
bool BodyWriters::push(BodyWriter& body, PiecePtr piece) {
  if (piece) {
    body.queuedBytes_ += piece->size;
    queuedBytes_ += piece->size;
  }
  body.lanes_[0].pieces.push_back(std::move(piece));
  return markReady(body.lanes_[0]);
}

void BodyWriters::queue(BodyWriter& body, PiecePtr piece) {
  bool readied = false;
  {
    std::lock_guard lock(mutex_);
    readied = push(body, std::move(piece));
  }
  if (readied) work_.notify_one();
}

void BodyWriters::queueIfIdle(BodyWriter& body, PiecePtr& piece) {
  bool readied = false;
  {
    std::lock_guard lock(mutex_);
    if (body.queuedBytes_ > 0) return;
    readied = push(body, std::exchange(piece, nullptr));
  }
  if (readied) work_.notify_one();
}

// Under the mutex: the piece is written, its room free again.
void BodyWriters::release(BodyWriter& body, const PiecePtr& piece) {
  body.queuedBytes_ -= piece->size;
  queuedBytes_ -= piece->size;
  if (spare_.size() < kSparePieces) spare_.push_back(std::move(piece->data));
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

// The body's pieces not yet written are dropped and its lanes take no more work; a lane's
// turn under way now is waited for.
void BodyWriters::forget(BodyWriter& body) {
  std::unique_lock lock(mutex_);
  body.forgotten_ = true;
  for (auto& lane : body.lanes_) {
    std::erase(ready_, &lane);
    lane.ready = false;
  }
  for (const auto& piece : body.lanes_[0].pieces)
    if (piece) release(body, piece);
  body.lanes_[0].pieces.clear();
  idle_.wait(lock, [&] { return !body.lanes_[0].busy && !body.lanes_[1].busy; });
}

void BodyWriters::run() {
  std::unique_ptr<char[]> readBack;  // what this thread hashes, read from the file
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return !ready_.empty() || stopping_; });
      if (ready_.empty()) return;
      job = take();
    }
    if (job.lane->hashes && !readBack) readBack = std::make_unique_for_overwrite<char[]>(kPieceBytes);
    perform(job, readBack.get());
    after(job);
  }
}

// Under the mutex: the first lane ready, and its next turn.
BodyWriters::Job BodyWriters::take() {
  Job job;
  job.lane = ready_.front();
  ready_.pop_front();
  Lane& lane = *job.lane;
  lane.ready = false;
  lane.busy = true;
  if (lane.hashes) {
    job.from = lane.body->hashed_;
    job.to = std::min(lane.body->written_, job.from + kPieceBytes);
  } else {
    job.piece = std::move(lane.pieces.front());
    lane.pieces.pop_front();
  }
  return job;
}

// The file is closed by the body's last lane to end: the hashing one reads it until then.
void BodyWriters::perform(const Job& job, char* readBack) {
  const Lane& lane = *job.lane;
  BodyWriter& body = *lane.body;
  if (job.ends()) {
    if (lane.hashes || body.laneCount_ == 1) {
      if (::close(body.fd_) != 0) body.failed_ = true;
      body.fd_ = -1;
    }
  } else if (body.failed_) {
    return;
  } else if (lane.hashes) {
    if (!hashStretch(body.fd_, job.from, job.to, *body.md5_, readBack)) body.failed_ = true;
  } else if (!writeAll(body.fd_, job.piece->data.get(), job.piece->size)) {
    body.failed_ = true;
  }
}

void BodyWriters::after(const Job& job) {
  bool wake = false;
  int readied = 0;
  {
    std::lock_guard lock(mutex_);
    Lane& lane = *job.lane;
    BodyWriter& body = *lane.body;
    lane.busy = false;
    if (job.ends()) {
      if (!lane.hashes) body.writingEnded_ = true;
      wake = ++body.lanesEnded_ == body.laneCount_;
      body.done_ = wake;
    } else if (lane.hashes) {
      body.hashed_ = job.to;
    } else {
      body.written_ += job.piece->size;
      release(body, job.piece);
      wake = roomAgain(body);
    }
    for (int i = 0; i < body.laneCount_; ++i) readied += markReady(body.lanes_[i]) ? 1 : 0;
  }
  idle_.notify_all();
  // This thread takes one of the lanes made ready itself.
  for (; readied > 1; --readied) work_.notify_one();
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
