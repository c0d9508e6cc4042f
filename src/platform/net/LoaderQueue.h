#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/loop/EventLoop.h"
#include "platform/net/Loader.h"

namespace krw {

// A named download queue: starts loading as soon as something is appended, runs at most
// maxConnections transfers at once, in order (an entry whose body has arrived whole, while it
// is still written or checked, leaves its connection to the next). A failed entry is not skipped: the queue starts
// nothing behind it (transfers under way finish) until resume() retries that entry or it is
// removed; an entry moved in front of it may start. A completed queue stays usable for later appends. The queue counts
// its own bytes: loaded and total (announced size, else the estimate) over the entries it holds.
// Events run from the loop, never from inside append(), resume() or remove().
class LoaderQueue {
 public:
  using QueueHandler = std::function<void(LoaderQueue&)>;
  using EntryHandler = std::function<void(LoaderQueue&, Loader&)>;

  LoaderQueue(EventLoop& loop, std::string name, int maxConnections);
  ~LoaderQueue();
  LoaderQueue(const LoaderQueue&) = delete;
  LoaderQueue& operator=(const LoaderQueue&) = delete;

  const std::string& name() const { return name_; }
  int maxConnections() const { return maxConnections_; }

  void append(std::shared_ptr<Loader> loader);  // an entry already held stays where it is
  // Moves an entry to the front (or puts a new one there) without starting it.
  void moveToFront(std::shared_ptr<Loader> loader);
  void remove(const Loader& loader);  // a running transfer goes on, outside the queue
  void resume(const Loader& loader);  // that entry, when failed, is ready again; loading goes on

  bool loading() const;  // entries run, or wait in front of every failed one
  bool stopped() const;  // a failed entry holds the queue
  size_t size() const { return entries_.size(); }
  bool contains(const Loader& loader) const;
  const std::vector<std::shared_ptr<Loader>>& entries() const { return entries_; }

  int64_t bytesLoaded() const;
  int64_t bytesTotal() const;
  double progress() const;  // bytesLoaded / bytesTotal up to 1; 1 with nothing to wait for

  QueueHandler onComplete;   // every entry is completed (or removed) after some loading
  EntryHandler onError;      // an entry failed: the queue has stopped at it
  EntryHandler onChildOpen;  // an entry starts its transfer
  EntryHandler onChildComplete;

 private:
  void observe(Loader& loader);
  void onLoaderEvent(Loader& loader, Loader::Event event);
  void kick();  // posts one scheduling round
  void schedule();
  bool hasWork() const;

  EventLoop& loop_;
  std::string name_;
  int maxConnections_;
  std::vector<std::shared_ptr<Loader>> entries_;
  bool busy_ = false;  // loading happened since the last completion event
  bool kickPosted_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace krw
