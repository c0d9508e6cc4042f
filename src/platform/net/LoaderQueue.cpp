/*
 * Runs a list of loaders over a limited number of connections. Changes to the list and events from
 * the loaders start no transfer themselves: kick() posts a scheduling round to the loop, and
 * schedule() then walks the entries in order. What runs, waits or failed is read from the entries'
 * own status in each round, while busy_ records that a completion event is still owed.
 */
#include "platform/net/LoaderQueue.h"

#include <algorithm>

namespace krw {

LoaderQueue::LoaderQueue(EventLoop& loop, std::string name, int maxConnections)
    : loop_(loop), name_(std::move(name)), maxConnections_(std::max(1, maxConnections)) {}

LoaderQueue::~LoaderQueue() {
  // The entries are shared and may outlive the queue, while their observers hold a plain pointer
  // to it.
  for (auto& loader : entries_) loader->observer_ = nullptr;
}

void LoaderQueue::observe(Loader& loader) {
  loader.observer_ = [this](Loader& l, Loader::Event e) { onLoaderEvent(l, e); };
}

void LoaderQueue::append(std::shared_ptr<Loader> loader) {
  if (!loader || contains(*loader)) return;
  observe(*loader);
  entries_.push_back(std::move(loader));
  // Set even for a loader that has already completed: the next round then finds no work and fires
  // onComplete.
  busy_ = true;
  kick();
}

// No round is posted here, so the entry waits for the next one that another call or an event
// brings.
void LoaderQueue::moveToFront(std::shared_ptr<Loader> loader) {
  if (!loader) return;
  auto it = std::find(entries_.begin(), entries_.end(), loader);
  if (it != entries_.end()) entries_.erase(it);
  observe(*loader);
  entries_.insert(entries_.begin(), std::move(loader));
}

void LoaderQueue::remove(const Loader& loader) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& l) { return l.get() == &loader; });
  if (it == entries_.end()) return;
  (*it)->observer_ = nullptr;
  // This may drop the last reference to the loader, so the parameter must not be used afterwards.
  entries_.erase(it);
  kick();  // the entries behind it may go on, or the queue is now complete
}

void LoaderQueue::resume(const Loader& loader) {
  for (auto& entry : entries_) {
    if (entry.get() == &loader && entry->status() == Loader::Status::Failed) entry->status_ = Loader::Status::Ready;
  }
  // Without the check, a resume() on a completed queue would fire onComplete a second time.
  if (hasWork()) busy_ = true;
  kick();
}

bool LoaderQueue::contains(const Loader& loader) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const auto& l) { return l.get() == &loader; });
}

bool LoaderQueue::stopped() const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [](const auto& l) { return l->status() == Loader::Status::Failed; });
}

bool LoaderQueue::hasWork() const {
  return std::any_of(entries_.begin(), entries_.end(), [](const auto& l) {
    return l->status() == Loader::Status::Ready || l->status() == Loader::Status::Loading;
  });
}

// A running transfer counts wherever it stands, a waiting entry only in front of the first
// failure. Failed, Ready gives false; Ready, Failed and Failed, Loading both give true.
bool LoaderQueue::loading() const {
  for (const auto& l : entries_) {
    if (l->status() == Loader::Status::Loading) return true;
  }
  for (const auto& l : entries_) {
    if (l->status() == Loader::Status::Failed) return false;
    if (l->status() == Loader::Status::Ready) return true;
  }
  return false;
}

int64_t LoaderQueue::bytesLoaded() const {
  int64_t sum = 0;
  for (const auto& l : entries_) sum += l->bytesLoaded();
  return sum;
}

int64_t LoaderQueue::bytesTotal() const {
  int64_t sum = 0;
  for (const auto& l : entries_) sum += l->bytesTotal();
  return sum;
}

double LoaderQueue::progress() const {
  const int64_t total = bytesTotal();
  // Without a known size there is nothing to divide by: 0 while entries wait or have failed, 1 for
  // an empty or finished queue.
  if (total <= 0) return hasWork() || stopped() ? 0.0 : 1.0;
  return std::min(1.0, static_cast<double>(bytesLoaded()) / static_cast<double>(total));
}

void LoaderQueue::onLoaderEvent(Loader& loader, Loader::Event event) {
  switch (event) {
    case Loader::Event::Completed:
      if (onChildComplete) onChildComplete(*this, loader);
      break;
    case Loader::Event::Failed:
      if (onError) onError(*this, loader);
      break;
    case Loader::Event::Reset:
      busy_ = true;  // an unloaded entry is to be loaded again
      break;
    case Loader::Event::Progress:
      // Ordinary progress frees no connection, so it posts no round.
      if (!loader.arrived()) return;
      break;  // its connection is free for the next entry
  }
  kick();
}

void LoaderQueue::kick() {
  // Calls made before the round has run share that one round.
  if (kickPosted_) return;
  kickPosted_ = true;
  loop_.post([this, alive = std::weak_ptr<int>(alive_)] {
    // The posted task can outlive the queue; alive_ goes with it, so this test must come before
    // any member is touched.
    if (alive.expired()) return;
    // Cleared before the round, so that a change made by one of its handlers posts another.
    kickPosted_ = false;
    schedule();
  });
}

void LoaderQueue::schedule() {
  auto running = std::count_if(entries_.begin(), entries_.end(),
                               [](const auto& l) { return l->status() == Loader::Status::Loading && !l->arrived(); });
  const auto snapshot = entries_;  // open handlers may change the queue
  for (const auto& loader : snapshot) {
    // With two connections and Loading, Ready, Ready, running begins at 1, the second entry makes
    // it 2 and the third waits.
    if (running >= maxConnections_ || loader->status() == Loader::Status::Failed) break;  // nothing behind a failure
    // An entry that a handler has just removed is still in the snapshot and must not start.
    if (loader->status() != Loader::Status::Ready || !contains(*loader)) continue;
    loader->load();
    ++running;
    if (onChildOpen) onChildOpen(*this, *loader);
  }
  if (busy_ && !hasWork() && !stopped()) {
    // Cleared before the handler runs, because an append() inside it sets the flag again for the
    // next completion.
    busy_ = false;
    if (onComplete) onComplete(*this);
  }
}

}  // namespace krw
