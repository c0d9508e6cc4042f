#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/loop/EventLoop.h"
#include "platform/media/NativeView.h"

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace krw {

namespace gst {
class BusWatch;
}

// One picture of a local video file at a moment and a size, made by a pipeline of its own that
// prerolls, seeks there and takes the frame; it never blocks the loop. Exactly one of done and
// failed runs, on the loop, then finished.
class GstThumbnail {
 public:
  GstThumbnail(EventLoop& loop, const std::string& path, int width, int height, double atSeconds,
               std::function<void(const ArgbImage&)> done, std::function<void()> failed,
               std::function<void(GstThumbnail*)> finished);
  ~GstThumbnail();
  GstThumbnail(const GstThumbnail&) = delete;
  GstThumbnail& operator=(const GstThumbnail&) = delete;

 private:
  void onMessage(GstMessage* m);
  void take();
  void end(const ArgbImage* picture);

  EventLoop& loop_;
  double at_;
  std::function<void(const ArgbImage&)> done_;
  std::function<void()> failed_;
  std::function<void(GstThumbnail*)> finished_;
  GstElement* pipeline_ = nullptr;
  GstElement* sink_ = nullptr;
  std::unique_ptr<gst::BusWatch> watch_;
  EventLoop::TimerId timeout_ = 0;
  bool seeking_ = false;
  bool ended_ = false;
};

}  // namespace krw
