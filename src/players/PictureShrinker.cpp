#include "players/PictureShrinker.h"

#include <malloc.h>

#include <algorithm>
#include <exception>

namespace krw {

PictureShrinker::~PictureShrinker() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->queued.clear();
  }
}

void PictureShrinker::shrink(Job job, Done done) {
  const uint64_t id = nextId_++;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->queued.emplace_back(id, job);
  }
  entries_.emplace(id, Entry{std::move(job), std::move(done), {}});
  // One job a picture: each makes whichever picture is first in the queue by then.
  work_.submit([shared = shared_, &loop = loop_, self = Self(self_)] { makeNext(*shared, loop, self); });
}

bool PictureShrinker::after(const Job& job, Task then) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.second.job == job; });
  if (it == entries_.end()) return false;
  it->second.waiting.push_back(std::move(then));
  std::lock_guard lock(shared_->mutex);
  auto& queued = shared_->queued;
  const auto at = std::find_if(queued.begin(), queued.end(), [&](const auto& q) { return q.first == it->first; });
  if (at != queued.end()) std::rotate(queued.begin(), at, at + 1);
  return true;
}

void PictureShrinker::dropAll() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->queued.clear();  // a picture under way finishes, and finds no entry
  }
  for (auto& [id, entry] : entries_)
    for (auto& then : entry.waiting) loop_.post(std::move(then));
  entries_.clear();
}

void PictureShrinker::makeNext(Shared& shared, EventLoop& loop, const Self& self) {
  std::unique_lock lock(shared.mutex);
  if (shared.queued.empty()) return;  // dropped
  const auto [id, job] = shared.queued.front();
  shared.queued.pop_front();
  lock.unlock();
  EncodedCopy copy;
  try {
    copy = shrinkPicture(job.path, job.boxWidth, job.boxHeight);
  } catch (const std::exception&) {
    // Out of memory for this picture: it gets no copy and is decoded from its file when shown.
  }
  // The decoding's pixels go back to the system now: a worker thread's own heap would keep them.
  ::malloc_trim(0);
  loop.postFromAnyThread([self, done = id, copy = std::move(copy)] {
    if (const auto shrinker = self.lock()) (*shrinker)->finished(done, copy);
  });
}

void PictureShrinker::finished(uint64_t id, const EncodedCopy& copy) {
  auto node = entries_.extract(id);
  if (node.empty()) return;  // dropped meanwhile
  node.mapped().done(copy);
  for (auto& then : node.mapped().waiting) then();
}

}  // namespace krw
