#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/loop/EventLoop.h"
#include "platform/loop/OffLoopWork.h"
#include "players/ScreenCopies.h"

namespace krw {

// Makes the screen-sized copies of pictures before they are shown: each picture is decoded
// into its box and encoded off the loop, one picture at a time (so that at most one large
// decoding is held at once), and what it made is handed back on the loop's thread, which
// alone touches the copies' folder. The loop's thread never waits for it: each finished picture
// comes back through the loop's thread-safe entry.
class PictureShrinker {
 public:
  struct Job {
    std::string path;
    int boxWidth = 0;
    int boxHeight = 0;
    bool operator==(const Job&) const = default;
  };
  // Called on the loop's thread; the copy is empty when the file is no picture we read, did not
  // decode, or is too close to the box's size for a copy to pay.
  using Done = std::function<void(const EncodedCopy& copy)>;

  PictureShrinker(EventLoop& loop, OffLoopWork& work) : loop_(loop), work_(work) {}
  // What is still queued is not made; a picture under way finishes unseen.
  ~PictureShrinker();
  PictureShrinker(const PictureShrinker&) = delete;
  PictureShrinker& operator=(const PictureShrinker&) = delete;

  void shrink(Job job, Done done);
  // When the picture is waiting or under way: it goes next, then runs after its done, and true.
  bool after(const Job& job, Task then);
  // Nothing queued or under way is kept; whatever waited with after() runs.
  void dropAll();

 private:
  struct Entry {
    Job job;
    Done done;
    std::vector<Task> waiting;
  };
  // What the off-loop jobs share with the loop's thread; it outlives the shrinker while a job
  // still holds it.
  struct Shared {
    std::mutex mutex;
    std::deque<std::pair<uint64_t, Job>> queued;
  };
  // The job's hand-back finds the shrinker through this, as long as it lives.
  using Self = std::weak_ptr<PictureShrinker*>;
  static void makeNext(Shared& shared, EventLoop& loop, const Self& self);
  void finished(uint64_t id, const EncodedCopy& copy);

  EventLoop& loop_;
  OffLoopWork& work_;
  std::map<uint64_t, Entry> entries_;  // the loop's thread only
  uint64_t nextId_ = 1;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::shared_ptr<PictureShrinker*> self_ = std::make_shared<PictureShrinker*>(this);
};

}  // namespace krw
