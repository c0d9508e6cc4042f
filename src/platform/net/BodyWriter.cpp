#include "platform/net/BodyWriter.h"

namespace krw {

BodyWriter::BodyWriter(FILE* file, bool digest, std::function<void()> wake)
    : file_(file), md5_(digest ? std::make_unique<Md5>() : nullptr), wake_(std::move(wake)) {
  running_ = md5_ ? 2 : 1;
  writing_.thread = std::thread([this] {
    run(writing_, [this](const std::string& chunk) {
      if (std::fwrite(chunk.data(), 1, chunk.size(), file_) != chunk.size()) failed_ = true;
    });
    if (std::fclose(file_) != 0) failed_ = true;
    laneEnded();
  });
  if (md5_) {
    hashing_.thread = std::thread([this] {
      run(hashing_, [this](const std::string& chunk) { md5_->update(chunk); });
      laneEnded();
    });
  }
}

void BodyWriter::laneEnded() {
  if (--running_ == 0 && wake_) wake_();
}

BodyWriter::~BodyWriter() { stop(true); }

bool BodyWriter::full() const {
  return writing_.queuedBytes >= kMaxQueuedBytes || (md5_ && hashing_.queuedBytes >= kMaxQueuedBytes);
}

BodyWriter::Handed BodyWriter::write(const char* data, size_t size) {
  if (failed_) return Handed::Failed;
  {
    std::lock_guard lock(mutex_);
    if (full()) {
      wantsRoom_ = true;
      return Handed::Full;
    }
    auto chunk = std::make_shared<const std::string>(data, size);
    for (Lane* lane : {&writing_, &hashing_}) {
      if (lane == &hashing_ && !md5_) continue;
      lane->queue.push_back(chunk);
      lane->queuedBytes += size;
    }
  }
  writing_.work.notify_one();
  hashing_.work.notify_one();
  return Handed::Taken;
}

bool BodyWriter::hasRoom() {
  std::lock_guard lock(mutex_);
  return !full() || failed_;
}

void BodyWriter::close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  writing_.work.notify_one();
  hashing_.work.notify_one();
}

bool BodyWriter::finish() {
  stop(false);
  return !failed_;
}

std::string BodyWriter::digestHex() { return md5_ && !failed_ ? md5_->finishHex() : ""; }

void BodyWriter::stop(bool drop) {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    dropping_ = drop;
  }
  for (Lane* lane : {&writing_, &hashing_}) {
    lane->work.notify_one();
    if (lane->thread.joinable()) lane->thread.join();
  }
}

void BodyWriter::run(Lane& lane, const std::function<void(const std::string&)>& take) {
  for (;;) {
    Chunk chunk;
    bool roomAgain = false;
    {
      std::unique_lock lock(mutex_);
      lane.work.wait(lock, [&] { return !lane.queue.empty() || closing_; });
      if (lane.queue.empty() || dropping_) break;
      chunk = std::move(lane.queue.front());
      lane.queue.pop_front();
      lane.queuedBytes -= chunk->size();
      roomAgain = wantsRoom_ && !full();
      if (roomAgain) wantsRoom_ = false;
    }
    if (roomAgain && wake_) wake_();
    if (!failed_) take(*chunk);
  }
}

}  // namespace krw
