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
// alone touches the copies' folder. The loop's thread never waits for it: it looks for finished
// pictures a few times a second while some are under way.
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
    std::vector<std::pair<uint64_t, EncodedCopy>> finished;
  };
  static void makeNext(Shared& shared);
  void collect();
  void lookLater();

  static constexpr int64_t kLookUs = 50'000;

  EventLoop& loop_;
  OffLoopWork& work_;
  std::map<uint64_t, Entry> entries_;  // the loop's thread only
  uint64_t nextId_ = 1;
  EventLoop::TimerId look_ = 0;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace krw
