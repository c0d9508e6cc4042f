#pragma once
#include <functional>
#include <map>

#include "platform/linux/CurlHttpClient.h"
#include "platform/loop/EventLoop.h"

typedef struct _GSource GSource;

namespace krw {

// Runs the core's loop and curl inside GLib's default main context, on GLib's thread: one GLib
// source that falls due at the loop's next deadline (or curl's, whichever is first), moved
// whenever the loop or curl wake, one that another thread's post makes due at once, and one fd
// watch per socket curl waits on.
class GlibLoopDriver {
 public:
  GlibLoopDriver(EventLoop& loop, CurlHttpClient& http);
  ~GlibLoopDriver();
  GlibLoopDriver(const GlibLoopDriver&) = delete;
  GlibLoopDriver& operator=(const GlibLoopDriver&) = delete;

  // Runs after every round of the core's work: due tasks and timers, or curl's socket activity.
  void setRoundHook(std::function<void()> hook) { roundHook_ = std::move(hook); }

 private:
  struct Watch {
    GSource* source;
    int condition;
  };

  GSource* attachDueSource();
  void onDue();
  void onSocket(int fd, int condition);
  // Brings the GLib side in line with the loop and curl after a round (or at once outside one).
  void finishRound();
  void arm();
  void syncWatches();
  void dropWatch(std::map<int, Watch>::iterator it);
  friend struct GlibCallbacks;

  EventLoop& loop_;
  CurlHttpClient& http_;
  GSource* due_;
  GSource* threadWake_;
  std::map<int, Watch> watches_;  // by fd
  bool inRound_ = false;
  std::function<void()> roundHook_;
};

}  // namespace krw
