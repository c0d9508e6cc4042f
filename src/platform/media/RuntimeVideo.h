#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace krw {

class VideoSurfaceNode;

struct VideoStreamOptions {
  double volume = 0;  // 0 to 1
  double bufferSeconds = 10;
  // Where the frames are shown; the stream draws into it while it lives and clears it with the
  // picture. Null: the frames are decoded and shown nowhere.
  std::shared_ptr<VideoSurfaceNode> surface;
};

// What a failed load says about the file, so that damaged files can be told apart.
enum class VideoErrorKind { InvalidStructure, NoSupportedTrack, StreamNotFound, UnknownType, Other };

enum class VideoStreamEventType {
  Metadata,  // loaded: duration and frame rate are known
  Start,     // playback has begun moving
  Complete,  // played to its end; the stream is paused there
  Error,
};

struct VideoStreamEvent {
  VideoStreamEventType type = VideoStreamEventType::Metadata;
  // Metadata: the file's duration. Complete: the duration the file gave at its load, which a
  // stream whose header promises more than it holds ends well before.
  double duration = 0;
  double frameRate = 0;                              // Metadata: the file's frame-rate metadata, 0 when it gives none
  VideoErrorKind errorKind = VideoErrorKind::Other;  // Error
  std::string errorText;                             // Error
};

inline VideoStreamEvent videoStreamEvent(VideoStreamEventType type) {
  VideoStreamEvent e;
  e.type = type;
  return e;
}

inline VideoStreamEvent videoStreamError(VideoErrorKind kind, std::string text) {
  VideoStreamEvent e = videoStreamEvent(VideoStreamEventType::Error);
  e.errorKind = kind;
  e.errorText = std::move(text);
  return e;
}

// One file on the runtime's own video decoder. It stays paused at 0 s once loaded until resume().
// Every call after dispose() does nothing; events stop with it. The picture belongs to the
// display's video surface that shows this stream.
class VideoStream {
 public:
  virtual ~VideoStream() = default;

  virtual void setListener(std::function<void(const VideoStreamEvent&)> listener) = 0;
  virtual void load() = 0;                // also loads again after a failure
  virtual void seek(double seconds) = 0;  // keeps the paused state
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void clearPicture() = 0;
  virtual void setVolume(double volume) = 0;  // 0 to 1
  virtual void dispose() = 0;                 // together with its picture
  virtual bool disposed() const = 0;

  // Seconds, 0 while unknown; once the stream has ended, no more than where it ended.
  virtual double duration() const = 0;
  virtual double frameRate() const = 0;  // 0 when the file gives none
  virtual double position() const = 0;   // seconds
  virtual bool paused() const = 0;
};

class RuntimeVideo {
 public:
  virtual ~RuntimeVideo() = default;
  virtual std::unique_ptr<VideoStream> createStream(const std::string& fileUrl, const VideoStreamOptions& options) = 0;
};

}  // namespace krw
