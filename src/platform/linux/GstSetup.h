#pragma once
#include <atomic>
#include <functional>
#include <string>

#include "platform/media/RuntimeVideo.h"

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

// The one GStreamer set-up of the linux backend, shared by the runtime video (appsink into the
// display tree), the native media-player view (playbin into gtksink) and its thumbnails:
// - initialise() starts GStreamer once per process;
// - failureOf() turns a bus ERROR message into what the core reports and how it judges the file;
// - PlaybackGuard decides what the bus messages of one load mean, so that a file that ends
//   before its first frame fails instead of playing, and one failure is counted once;
// - BusWatch delivers a pipeline's bus messages on GLib's main context, the core's thread;
// - limitDecoderThreads() keeps a playbin's software decoders to a few threads.
namespace krw::gst {

// Starts GStreamer for the process; later calls return the first answer. False, with the
// reason in *error, when it cannot start.
bool initialise(std::string* error = nullptr);

// A failure in the core's terms.
struct Failure {
  VideoErrorKind kind = VideoErrorKind::Other;  // what it says about the file (the damaged-file rule)
  int code = 0;      // the error's code within its GStreamer domain; 0 when GStreamer raised none
  std::string text;  // the text the core reports and traces: the error's message
};

// The failure an ERROR message carries (any other message gives a generic failure).
Failure failureOf(GstMessage* message);

// The failure of a file that ends before its first frame: GStreamer ends a truncated MP4 with
// end-of-stream and no error.
Failure endedWithoutFrame();

// What the bus messages of one load of one file mean. Each new load starts with reset().
class PlaybackGuard {
 public:
  enum class Verdict {
    Ignore,    // nothing to report: this load has already failed
    Complete,  // played to its end
    Failed,    // report failure() once
  };

  void reset();
  // A frame reached the sink; safe from a streaming thread.
  void frameDecoded() { frame_.store(true, std::memory_order_release); }
  bool hasFrame() const { return frame_.load(std::memory_order_acquire); }
  bool failed() const { return failed_; }

  Verdict onError(GstMessage* message);
  // End of stream: complete after a frame; without one the load fails.
  Verdict onEndOfStream();
  // A failure found by the player itself (a pipeline that cannot be built, a load that stalls).
  Verdict fail(Failure failure);
  // The pipeline's start has failed at once. Its reason is taken off the bus, so that the bus
  // does not report the same failure a second time; fallback when it posted none.
  Verdict startFailed(GstElement* pipeline, Failure fallback);
  const Failure& failure() const { return failure_; }

 private:
  std::atomic<bool> frame_{false};
  bool failed_ = false;
  Failure failure_;
};

// The most threads a software video decoder in the playbin may decode with. Each frame thread
// holds pictures of its own (some 13 MB at 1080p, four times that at 4K), and a decoder left to
// choose starts one a core; a few threads decode 1080p in time with memory to spare.
constexpr int kDecoderThreads = 4;
void limitDecoderThreads(GstElement* playbin);

// Watches a pipeline's bus on GLib's default main context until destroyed. The handler runs on
// that context's thread, never from inside a call into the pipeline, and may destroy the watch.
class BusWatch {
 public:
  BusWatch(GstElement* pipeline, std::function<void(GstMessage*)> handler);
  ~BusWatch();
  BusWatch(const BusWatch&) = delete;
  BusWatch& operator=(const BusWatch&) = delete;

 private:
  std::function<void(GstMessage*)> handler_;
  unsigned sourceId_ = 0;
};

}  // namespace krw::gst
