#pragma once
#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include "platform/media/RuntimeVideo.h"

namespace krw {

// What a scripted media file does when a player opens it.
struct ScriptedMediaScript {
  enum class Failure {
    None,
    LoadError,   // the load ends in an error
    NeverLoads,  // no answer at all after the load starts
    NeverPlays,  // loads, then stands still at 0 s
  };

  double duration = 10;   // seconds
  double frameRate = 30;  // 0: the file gives no frame rate
  double loadSeconds = 0.2;
  Failure failure = Failure::None;
  double errorAtSeconds = -1;  // >= 0: an error when playback reaches this position
  int goodLoads = 0;           // LoadError on a runtime decoder stream: its first loads that still succeed
  int errorCode = 1;
  std::string errorText = "MEDIA_ERROR_UNKNOWN";
  VideoErrorKind errorKind = VideoErrorKind::Other;
  bool thumbnailFails = false;
};

// The scripts of the files the scripted players open, by path or file name; unscripted files play
// the default script.
class ScriptedMediaFiles {
 public:
  // key: the file's path or URL, or only its file name ("clip.mp4").
  void script(const std::string& key, ScriptedMediaScript script) { scripts_[stripScheme(key)] = std::move(script); }
  void setDefault(ScriptedMediaScript script) { default_ = std::move(script); }

  const ScriptedMediaScript& lookup(const std::string& fileUrl) const {
    const std::string path = stripScheme(fileUrl);
    if (auto it = scripts_.find(path); it != scripts_.end()) return it->second;
    if (auto it = scripts_.find(path.substr(path.find_last_of('/') + 1)); it != scripts_.end()) return it->second;
    return default_;
  }

 private:
  static std::string stripScheme(const std::string& s) {
    const std::string scheme = "file://";
    return s.rfind(scheme, 0) == 0 ? s.substr(scheme.size()) : s;
  }

  std::map<std::string, ScriptedMediaScript> scripts_;
  ScriptedMediaScript default_;
};

// A number as the scripted call logs write it: "0.5", "1", "1920".
inline std::string scriptedNumber(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// A play position that moves with virtual time while running, up to the file's duration.
class ScriptedPlayhead {
 public:
  double position(double now) const { return running_ ? std::min(duration_, base_ + (now - since_)) : base_; }
  double remaining(double now) const { return duration_ - position(now); }
  bool running() const { return running_; }
  double duration() const { return duration_; }

  void reset(double duration) {
    *this = ScriptedPlayhead{};
    duration_ = duration;
  }
  void run(double now) {
    base_ = position(now);
    since_ = now;
    running_ = true;
  }
  void stop(double now) {
    base_ = position(now);
    running_ = false;
  }
  void seek(double seconds, double now) {
    base_ = std::clamp(seconds, 0.0, duration_);
    since_ = now;
  }

 private:
  double duration_ = 0;
  double base_ = 0;
  double since_ = 0;
  bool running_ = false;
};

}  // namespace krw
