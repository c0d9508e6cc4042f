/*
 * Makes small video files by running gst-launch-1.0 as a child process, and can cut files short.
 * The options become an argument list, the child is waited for, and success needs a zero exit and
 * a non-empty file. Cutting by time depends on finding where the media data starts, so it suits
 * the MP4 output.
 */
#include "TestVideo.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern char** environ;

namespace krw {
namespace {

// Full opacity goes in front: 0x00ff00 becomes "0xff00ff00".
std::string hex(uint32_t rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "0xff%06x", rgb & 0xFFFFFFu);
  return text;
}

std::vector<std::string> pipeline(const std::string& path, const TestVideo& v) {
  // Adding 0.5 rounds to the nearest frame: 1.5 s at 25 fps is 37.5, so 38.
  const int frames = static_cast<int>(v.seconds * v.fps + 0.5);
  std::vector<std::string> a = {"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=" + std::to_string(frames)};
  if (v.pattern) {
    a.push_back("pattern=smpte");
  } else {
    a.insert(a.end(), {"pattern=solid-color", "foreground-color=" + hex(v.rgb)});
  }
  a.insert(a.end(), {"!",
                     "video/x-raw,width=" + std::to_string(v.width) + ",height=" + std::to_string(v.height) +
                         ",framerate=" + std::to_string(v.fps) + "/1",
                     "!", "videoconvert", "!"});
  const bool mp4 = v.format == TestVideo::Format::H264Mp4;
  if (mp4) {
    // faststart puts the index ahead of the media data, so a file cut at its end keeps it. At
    // 320x240 the bitrate is 153600.
    a.insert(a.end(), {"openh264enc", "rate-control=bitrate", "bitrate=" + std::to_string(v.width * v.height * 2), "!",
                       "h264parse", "!", "mp4mux", "faststart=true", "name=mux"});
  } else {
    a.insert(a.end(), {"vp8enc", "deadline=1", "!", "webmmux", "name=mux"});
  }
  a.insert(a.end(), {"!", "filesink", "location=" + path});
  if (v.audio) {
    // Sound comes in blocks of 1024 samples: 2 s gives 86, about as long as the picture.
    const int blocks = static_cast<int>(v.seconds * 44100 / 1024 + 0.5);
    a.insert(a.end(), {"audiotestsrc", "num-buffers=" + std::to_string(blocks), "samplesperbuffer=1024", "!",
                       "audioconvert", "!", mp4 ? "avenc_aac" : "vorbisenc", "!", "mux."});
  }
  return a;
}

}  // namespace

bool writeTestVideo(const std::string& path, const TestVideo& video) {
  std::vector<std::string> args = pipeline(path, video);
  // These pointers lead into args, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  // The encoder prints a harmless line for every file; keep the test output clean.
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  std::error_code ec;
  // file_size returns a huge value on error, so the size alone would pass; ec decides.
  return std::filesystem::file_size(path, ec) > 0 && !ec;
}

// A size beyond the present one lengthens the file with zeros.
bool truncateFile(const std::string& path, uintmax_t bytes) {
  std::error_code ec;
  std::filesystem::resize_file(path, bytes, ec);
  return !ec;
}

bool keepFirstSeconds(const std::string& path, double seconds, double fileSeconds) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  const uintmax_t media = mediaDataOffset(path);
  if (ec || media == 0 || fileSeconds <= 0) return false;
  // Takes the bytes as spread evenly over time: with 1000 bytes ahead of 100000 of media, 2 of 10
  // seconds keeps 20000, leaving 21000.
  const auto kept = static_cast<uintmax_t>(static_cast<double>(size - media) * seconds / fileSeconds);
  return truncateFile(path, media + kept);
}

// Gives the position of the first "mdat" letters; 0 means none were found.
uintmax_t mediaDataOffset(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = data.find("mdat");
  return at == std::string::npos ? 0 : at;
}

}  // namespace krw
