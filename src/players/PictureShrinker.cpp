#include "players/PictureShrinker.h"

#include <malloc.h>

#include <algorithm>
#include <exception>

namespace krw {

PictureShrinker::~PictureShrinker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (look_) loop_.cancel(look_);
}

void PictureShrinker::shrink(Job job, Done done) {
  const uint64_t id = nextId_++;
  {
    std::lock_guard lock(mutex_);
    queued_.emplace_back(id, job);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  work_.notify_one();
  entries_.emplace(id, Entry{std::move(job), std::move(done), {}});
  lookLater();
}

bool PictureShrinker::after(const Job& job, Task then) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.second.job == job; });
  if (it == entries_.end()) return false;
  it->second.waiting.push_back(std::move(then));
  std::lock_guard lock(mutex_);
  const auto queued = std::find_if(queued_.begin(), queued_.end(), [&](const auto& q) { return q.first == it->first; });
  if (queued != queued_.end()) std::rotate(queued_.begin(), queued, queued + 1);
  return true;
}

void PictureShrinker::dropAll() {
  {
    std::lock_guard lock(mutex_);
    queued_.clear();  // a picture under way finishes, and finds no entry
  }
  for (auto& [id, entry] : entries_)
    for (auto& then : entry.waiting) loop_.post(std::move(then));
  entries_.clear();
}

void PictureShrinker::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
    if (stopping_) return;
    const auto [id, job] = queued_.front();
    queued_.pop_front();
    lock.unlock();
    EncodedCopy copy;
    try {
      copy = shrinkPicture(job.path, job.boxWidth, job.boxHeight);
    } catch (const std::exception&) {
      // Out of memory for this picture: it gets no copy and is decoded from its file when shown.
    }
    // The decoding's pixels go back to the system now: this thread's own heap would keep them.
    ::malloc_trim(0);
    lock.lock();
    finished_.emplace_back(id, std::move(copy));
  }
}

void PictureShrinker::collect() {
  look_ = 0;
  std::vector<std::pair<uint64_t, EncodedCopy>> finished;
  {
    std::lock_guard lock(mutex_);
    finished.swap(finished_);
  }
  for (const auto& [id, copy] : finished) {
    auto node = entries_.extract(id);
    if (node.empty()) continue;  // dropped meanwhile
    node.mapped().done(copy);
    for (auto& then : node.mapped().waiting) then();
  }
  if (!entries_.empty()) lookLater();
}

void PictureShrinker::lookLater() {
  if (!look_) look_ = loop_.after(kLookUs, [this] { collect(); });
}

}  // namespace krw
