#pragma once
#include <cstdint>
#include <string>

namespace krw {

// A video written at test time by gst-launch-1.0: one solid colour (or the test pattern), so
// that captures can tell its frames by their pixels.
struct TestVideo {
  enum class Format { H264Mp4, Vp8WebM };
  int width = 320;
  int height = 180;
  int fps = 30;
  double seconds = 1;
  uint32_t rgb = 0xFF0000;  // the frames' colour
  bool pattern = false;     // the moving test pattern instead of one colour
  bool audio = false;       // a tone beside the picture
  Format format = Format::H264Mp4;
};

// Writes the video to path; false when gst-launch-1.0 failed. MP4 files carry their index
// before the media data, as files made for streaming do.
bool writeTestVideo(const std::string& path, const TestVideo& video);

// Keeps only the first bytes of a file, as a download cut short leaves it.
bool truncateFile(const std::string& path, uintmax_t bytes);

// Keeps about the first `seconds` of an MP4 file of `fileSeconds` in one colour (its pictures
// of about one size each) and its whole index, so that its header claims far more than it holds.
bool keepFirstSeconds(const std::string& path, double seconds, double fileSeconds);

// Where an MP4 file's media data begins (its "mdat" box); 0 when it has none.
uintmax_t mediaDataOffset(const std::string& path);

}  // namespace krw
