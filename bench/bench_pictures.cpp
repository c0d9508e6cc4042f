// Large photos against screen-sized ones: the time from a picture item's load to its picture
// being ready on a 1920x1080 screen, and the memory the decoding takes, for five 6000x4000
// JPEGs and one 4000x4000 PNG against the same six pictures at 1920x1080.
//
//   bench_pictures [--rounds N]
//
// Each round loads every picture of both sets once, the two sets interleaved, through the
// player's picture loader on a real event loop; a second load of the same file in a round is a
// picture that comes back soon, found among the pictures kept from their last load. The first
// round decodes from the files; later rounds start with nothing in memory and read the large
// pictures' screen-sized copies on disk. A last round is the first showing of pictures whose
// copies were made when their download was accepted, off the loop's thread. Peak memory is the resident high-water mark
// of a child that decodes one set, so that each set is measured from the same start.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "demo/SampleContent.h"
#include "platform/loop/SystemClock.h"
#include "players/PictureCache.h"
#include "players/PictureLoader.h"

namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;

namespace krw {
namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

struct Picture {
  std::string path;
  int width, height;
};

std::vector<Picture> makeSet(const fs::path& dir, bool large) {
  std::vector<Picture> set;
  fs::create_directories(dir);
  for (int i = 0; i < 6; ++i) {
    const bool png = i == 5;
    const int w = large ? (png ? 4000 : 6000) : kScreenWidth;
    const int h = large ? 4000 : kScreenHeight;
    Picture p{(dir / ("photo-" + std::to_string(i) + (png ? ".png" : ".jpg"))).string(), w, h};
    std::string error;
    if (!demo::writePhoto(p.path, w, h, static_cast<unsigned>(i + 1), &error))
      std::fprintf(stderr, "%s\n", error.c_str());
    set.push_back(p);
  }
  return set;
}

// Loads the picture as a picture item does, on a real loop; seconds from load() to done.
double loadToReady(EventLoop& loop, const Picture& p, PictureCache* cache = nullptr) {
  PictureLoader::Options options;
  options.cache = cache;
  options.name = p.path;
  options.path = p.path;
  options.width = kScreenWidth;
  options.height = kScreenHeight;
  auto loader = std::make_shared<PictureLoader>(loop, options);
  bool ready = false;
  const auto start = WallClock::now();
  loader->load([&](bool ok, ImageError, const std::string& message) {
    if (!ok) std::fprintf(stderr, "%s: %s\n", p.path.c_str(), message.c_str());
    ready = true;
  });
  while (!ready) loop.runDue();
  const double seconds = std::chrono::duration<double>(WallClock::now() - start).count();
  loader->dispose();
  return seconds;
}

// The resident high-water mark, in MB, of a child that loads each picture of the set twice.
double peakMb(const std::vector<Picture>& set) {
  const pid_t child = ::fork();
  if (child == 0) {
    SystemClock clock;
    EventLoop loop(clock);
    for (int pass = 0; pass < 2; ++pass)
      for (const auto& p : set) loadToReady(loop, p);
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

// The first showing of each picture after its copy was made ahead, as on a download's
// acceptance; also gives how long making the copies took.
std::vector<double> firstAfterPrepared(EventLoop& loop, const std::vector<Picture>& set, const fs::path& copies,
                                       double& makingSeconds) {
  PictureCache cache(size_t{64} << 20);
  cache.keepCopiesIn(copies.string(), uint64_t{64} << 20, &loop);
  const auto start = WallClock::now();
  for (const auto& p : set) cache.prepare(p.path, kScreenWidth, kScreenHeight);
  const auto pending = [&] {
    return std::any_of(set.begin(), set.end(), [&](const Picture& p) {
      return cache.afterPrepared(p.path, kScreenWidth, kScreenHeight, [] {});
    });
  };
  while (pending()) {
    loop.runDue();
    ::usleep(1000);
  }
  makingSeconds = std::chrono::duration<double>(WallClock::now() - start).count();
  std::vector<double> out;
  for (const auto& p : set) out.push_back(loadToReady(loop, p, &cache));
  return out;
}

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

}  // namespace
}  // namespace krw

int main(int argc, char** argv) {
  using namespace krw;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
  std::string pattern = (fs::temp_directory_path() / "krw-bench-pictures-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path root = pattern;
  std::printf("making five 6000x4000 JPEGs, a 4000x4000 PNG and the same at 1920x1080 ...\n");
  const auto large = makeSet(root / "large", true);
  const auto screen = makeSet(root / "screen", false);

  SystemClock clock;
  EventLoop loop(clock);
  // The first round decodes every picture from its file; the later ones start with nothing in
  // memory (a player started again, or pictures pushed out by others) and find the large
  // pictures' screen-sized copies that the first round left.
  std::vector<double> largeFirst, screenFirst, largeAgain, screenAgain, largeKept, screenKept;
  for (int r = 0; r < rounds; ++r) {
    PictureCache kept(size_t{64} << 20);
    kept.keepCopiesIn((root / "copies").string(), uint64_t{64} << 20);
    for (size_t i = 0; i < large.size(); ++i) {
      (r == 0 ? largeFirst : largeAgain).push_back(loadToReady(loop, large[i], &kept));
      (r == 0 ? screenFirst : screenAgain).push_back(loadToReady(loop, screen[i], &kept));
      largeKept.push_back(loadToReady(loop, large[i], &kept));
      screenKept.push_back(loadToReady(loop, screen[i], &kept));
    }
  }
  const double largePeak = peakMb(large), screenPeak = peakMb(screen);
  double largeMaking = 0, screenMaking = 0;
  const auto largePrepared = firstAfterPrepared(loop, large, root / "copies-ahead", largeMaking);
  const auto screenPrepared = firstAfterPrepared(loop, screen, root / "copies-ahead", screenMaking);
  std::printf("pictures, %d rounds, a 1920x1080 screen:\n", rounds);
  for (size_t i = 0; i < large.size(); ++i) {
    std::printf("  %s: %.1f MB, first %.0f ms    at 1920x1080: %.1f MB, first %.0f ms\n",
                fs::path(large[i].path).filename().c_str(), static_cast<double>(fs::file_size(large[i].path)) / 1e6,
                largeFirst[i] * 1000, static_cast<double>(fs::file_size(screen[i].path)) / 1e6, screenFirst[i] * 1000);
  }
  std::printf("  coming back, kept in memory from its last load: large %.2f ms, screen-sized %.2f ms\n",
              mean(largeKept) * 1000, mean(screenKept) * 1000);
  std::printf("  peak resident memory decoding each set: large %.0f MB, screen-sized %.0f MB\n", largePeak, screenPeak);
  const auto ratio = [](const char* what, const std::vector<double>& l, const std::vector<double>& s) {
    if (l.empty()) return;
    std::printf("load to ready, %s: large %.1f ms   screen-sized %.1f ms   ratio %.2f (goal at most 2)\n", what,
                mean(l) * 1000, mean(s) * 1000, mean(l) / mean(s));
  };
  ratio("first showing, from the file", largeFirst, screenFirst);
  ratio("shown again, nothing in memory (from the screen-sized copy)", largeAgain, screenAgain);
  ratio("first showing, copy made at the download", largePrepared, screenPrepared);
  std::printf("  making the copies ahead, off the loop's thread: large set %.0f ms, screen-sized set %.0f ms\n",
              largeMaking * 1000, screenMaking * 1000);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
