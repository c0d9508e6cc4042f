// The whole player on the sim backend for a week of virtual time: paired with the content
// server mounted in-process, a main playlist of eight pictures and two GIFs with cross-fades,
// the poll, the heartbeat, the connectivity checks and the play log all running.
//
//   bench_sim_week [--days N] [--picture-side PX] [--profile 0|1]
//
// Prints virtual seconds per wall second for each day and for the whole run against the goal
// (50,000 times real time: a 30-day soak in under a minute), the bare loop with the same frames
// as the floor, and, when perf is on PATH, where the time of one more simulated day goes: each
// sample of its call stacks counted for the innermost frame that belongs to a part of the player
// (decoding, files, paths, XML...).
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "GifWriter.h"
#include "app/PackageFolder.h"
#include "content-server/ContentServer.h"
#include "content-server/Pairing.h"
#include "content-server/PlayLog.h"
#include "platform/capture/ImageEncoder.h"
#include "platform/codec/Md5.h"
#include "platform/display/Bitmap.h"
#include "platform/loop/Timers.h"
#include "platform/sim/SimBackend.h"
#include "platform/sim/VirtualTime.h"
#include "shell/PlayerApp.h"
#include "store/Store.h"

namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;

namespace krw {
namespace {

struct Options {
  int days = 7;
  int pictureSide = 96;  // small: the figure is the player's own work, not the decoder's
  bool profile = true;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (arg == "--days" && value > 0) o.days = value;
    if (arg == "--picture-side" && value > 0) o.pictureSide = value;
    if (arg == "--profile") o.profile = value != 0;
  }
  return o;
}

double secondsSince(WallClock::time_point start) {
  return std::chrono::duration<double>(WallClock::now() - start).count();
}

std::string itemXml(const fs::path& dir, const std::string& file, const std::string& type) {
  const std::string md5 = md5HexOfFile((dir / file).string()).value_or("");
  return "<item><type>" + type + "</type><hash>" + md5Hex(file) + "</hash><name>" + file +
         "</name><resource>{\"host\":\"files.atena\",\"path\":\"/files/" + file + "\"}</resource><cachename>" + file +
         "</cachename><filesize>" + std::to_string(fs::file_size(dir / file)) + "</filesize><md5>" + md5 +
         "</md5><length>10</length><info>play of " + file + "</info></item>";
}

// Eight pictures of different colours and two GIFs of four frames, and the playlist naming them.
void writeContent(const fs::path& dir, int side) {
  fs::create_directories(dir);
  std::string items;
  for (int i = 0; i < 8; ++i) {
    const std::string file = "picture-" + std::to_string(i) + ".png";
    const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(0x1F3F7F * (i + 1) & 0xFFFFFF);
    std::ofstream(dir / file, std::ios::binary) << encodePng(*Bitmap::filled(side * 16 / 9, side, colour));
    items += itemXml(dir, file, "imagem");
    if (i % 4 == 3) {
      const std::string gif = "animation-" + std::to_string(i / 4) + ".gif";
      std::vector<test::GifFrame> frames;
      for (uint32_t c : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u})
        frames.push_back({std::vector<uint32_t>(static_cast<size_t>(side) * side, c), 25});
      std::ofstream(dir / gif, std::ios::binary) << test::makeGif(side, side, frames);
      items += itemXml(dir, gif, "gif");
    }
  }
  std::ofstream(dir / server::Pairing::kPlaylistFile)
      << "<playlist><hash>week</hash><uidlist>week-items</uidlist><config><transicoes>1</transicoes></config>"
         "<timeline><items>" +
             items + "</items></timeline></playlist>";
}

// The bare loop over the same span: the frame clock at the idle rate the player rests at.
double bareLoop(double virtualSeconds, double fps) {
  SimClock clock;
  EventLoop loop(clock);
  FrameClock frames(loop, fps);
  const auto start = WallClock::now();
  runVirtualUntil(clock, loop, static_cast<int64_t>(virtualSeconds * 1e6));
  return virtualSeconds / secondsSince(start);
}

// The parts of the player a stack frame (a line of `perf script`) can belong to, in the order
// they are tried.
const std::vector<std::pair<std::string, std::regex>>& parts() {
  static const std::vector<std::pair<std::string, std::regex>> table = [] {
    std::vector<std::pair<std::string, std::regex>> t;
    const auto add = [&t](const char* name, const char* pattern) { t.emplace_back(name, std::regex(pattern)); };
    add("XML", "pugi");
    add("pictures: decoding",
        "ImageDecoder|PixbufConvert|decodeImage|decodeAnimation|gdk_pixbuf|pixbufloader|libpng|libz\\.so");
    add("display: drawing", "Renderer|ScreenPainter|ScaledPicture|libcairo|libpixman|libpango");
    add("logs and trace", "Trace|PlayLog|LogFile|Logger|[a-z]Log[A-Z(]");
    add("paths (canonical forms)", "SafePath|resolveBelow|canonical|std::filesystem");
    add("files", "FileSystem|FileHelpers");
    add("HTTP (sim transport, content server)", "SimHttpTransport|ContentServer|krw::server::|Loader");
    add("timers and loop", "EventLoop|Timers|FrameClock|Tweens|Delay|runVirtual|SimClock");
    return t;
  }();
  return table;
}

std::string partOf(const std::vector<std::string>& stack) {
  for (const auto& frame : stack)
    for (const auto& [name, pattern] : parts())
      if (std::regex_search(frame, pattern)) return name;
  return "other";
}

// One more day of this benchmark under perf, its samples counted by part.
void whereTheTimeGoes(const fs::path& root, const char* self) {
  if (std::system("perf --version >/dev/null 2>&1") != 0) {
    std::printf("  (perf is not on PATH: no profile)\n");
    return;
  }
  const std::string data = (root / "perf.data").string();
  const std::string record = "perf record -q --call-graph dwarf,16384 -F 299 -o " + data + " -- " + self +
                             " --days 1 --profile 0 >/dev/null 2>&1";
  if (std::system(record.c_str()) != 0) {
    std::printf("  (perf record failed: no profile)\n");
    return;
  }
  FILE* script = ::popen(("perf script -F ip,sym,dso -i " + data + " 2>/dev/null").c_str(), "r");
  if (!script) return;
  std::map<std::string, int> counts;
  int total = 0;
  std::vector<std::string> stack;
  char line[4096];
  const auto endSample = [&] {
    if (stack.empty()) return;
    ++counts[partOf(stack)];
    ++total;
    stack.clear();
  };
  while (std::fgets(line, sizeof line, script)) {
    if (line[0] == '\n') {
      endSample();
    } else {
      stack.emplace_back(line);
    }
  }
  endSample();
  ::pclose(script);
  std::vector<std::pair<int, std::string>> sorted;
  for (const auto& [name, n] : counts) sorted.emplace_back(n, name);
  std::sort(sorted.rbegin(), sorted.rend());
  std::printf("  where the time of one simulated day goes (%d samples):\n", total);
  for (const auto& [n, name] : sorted) std::printf("    %5.1f %%  %s\n", 100.0 * n / std::max(1, total), name.c_str());
}

}  // namespace
}  // namespace krw

int main(int argc, char** argv) {
  using namespace krw;
  const Options o = parse(argc, argv);
  setenv("TZ", "UTC", 1);
  std::string pattern = (fs::temp_directory_path() / "krw-bench-week-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path root = pattern;
  writeContent(root / "content", o.pictureSide);
  fs::create_directories(root / "storage");

  server::ContentServer server(root / "content");
  server::Pairing pairing(root / "content");
  pairing.mount(server);
  server.reply("ping", server::ContentServer::text(200, server::kPingPage));
  server.route("generatecode", [&pairing](const server::ReceivedRequest& r) {
    HttpResponse answer = pairing.generateCode(r);
    pairing.pair(pairing.codeOf(r.deviceCode));  // paired as soon as the screen shows its code
    return answer;
  });

  SimOptions options;
  options.storageBase = (root / "storage").string();
  options.http = [&server](const HttpRequest& request) { return server.handle(request); };
  SimBackend backend(std::move(options));
  PlayerSettings settings;
  settings.packageBase = configuredPackageFolder().string();
  PlayerApp app(backend.platform(), settings);

  // From the start to the first play: pairing, the first load and caching every file.
  auto start = WallClock::now();
  const auto plays = [&] { return server.playLog().messages(app.store.config.getCodigoParaURL()).size(); };
  while (plays() == 0 && backend.now() < 3600) backend.runFor(1);
  std::printf("sim week: start to first play: %.0f virtual s in %.3f wall s\n", backend.now(), secondsSince(start));
  if (plays() == 0) {
    std::fprintf(stderr, "the player never played (is the package folder %s?)\n", settings.packageBase.c_str());
    return 1;
  }

  const double day = 24 * 3600.0;
  double wallTotal = 0;
  size_t played = plays(), requests = 0;
  const uint64_t framesBefore = backend.frames.frames();
  for (int d = 1; d <= o.days; ++d) {
    start = WallClock::now();
    for (int hour = 0; hour < 24; ++hour) {
      backend.runFor(3600);
      requests += server.receivedCount();
      server.clearReceived();  // the server's record of a week would only measure the server
    }
    const double wall = secondsSince(start);
    wallTotal += wall;
    std::printf("  day %d: %.3f wall s, %.0f virtual s per wall s, %zu play-log messages\n", d, wall, day / wall,
                plays() - played);
    played = plays();
  }
  const double span = day * o.days;
  const uint64_t frames = backend.frames.frames() - framesBefore;
  const double bare = bareLoop(span, static_cast<double>(frames) / span);
  std::printf("  %zu requests served, %llu frames, %.0f play-log messages per virtual hour\n", requests,
              static_cast<unsigned long long>(frames), static_cast<double>(plays()) / (span / 3600));
  constexpr double kGoal = 50000;
  const double speed = span / wallTotal;
  std::printf("  the bare loop with the same frames: %.0f virtual s per wall s\n", bare);
  std::printf("sim week: player %.0f virtual s per wall s (%.1f wall s a week)   goal %.0f   ratio %.2f\n", speed,
              wallTotal * 7 / o.days, kGoal, speed / kGoal);
  if (o.profile) whereTheTimeGoes(root, argv[0]);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
