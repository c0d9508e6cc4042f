// Media cache against curl and md5sum: downloading and verifying 200 files of 1 MiB, then 5 files
// of 100 MiB, from the content server on loopback, with the download queues' parallelism
// (2 pictures and 1 video at a time) on both sides.
//
//   bench_media_cache [--small N] [--large N] [--large-mb M] [--runs R]
//
// Each of the R runs (5 by default) measures, one after the other, the player checking every MD5,
// curl fetching the same files and md5sum over what curl fetched (the player and curl take turns
// at going first), and the player checking none.
// Printed for each half: every run, then the medians of wall time and of CPU a MiB (user and
// system of every thread; the content server's own is left out on both sides) and their ratios:
// the player's CPU against curl's plus md5sum's, the player's speed against curl's (above 1 the
// player is faster). Medians of interleaved runs, so that a loaded machine slows both sides alike
// rather than deciding the result. Needs curl and md5sum on PATH and the content-server
// executable of the same build (or KRW_SERVER_BIN).
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/PackageFolder.h"
#include "platform/codec/Md5.h"
#include "platform/headless/HeadlessBackend.h"
#include "shell/PlayerApp.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  int small = 200;
  int large = 5;
  size_t largeMb = 100;
  int runs = 5;
};

struct File {
  std::string kind, name, path, md5;
  size_t size;
};

// The content-server executable (KRW_SERVER_BIN, else the one built beside this benchmark) on
// an ephemeral loopback port, so that the player and curl each meet it as a separate process.
struct ServerProcess {
  pid_t pid = -1;
  int port = 0;

  explicit ServerProcess(const std::string& contentDir) {
    const char* env = std::getenv("KRW_SERVER_BIN");
    const std::string bin =
        env ? env
            : (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "kerrowan-content-server").string();
    int out[2];
    if (::pipe(out) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(bin.c_str(), bin.c_str(), "--port", "0", "--content", contentDir.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c = 0;
    pollfd p{out[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) == 0) port = std::atoi(line.c_str() + prefix.size());
  }
  ~ServerProcess() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
};

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

template <class F>
double timed(F&& f) {
  const auto start = Clock::now();
  f();
  return secondsSince(start);
}

void writeFile(const std::string& path, size_t size, uint64_t seed) {
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  std::ofstream out(path, std::ios::binary);
  for (size_t written = 0; written < size;) {
    for (auto& v : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      v = x;
    }
    const size_t n = std::min(size - written, block.size() * sizeof(uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    written += n;
  }
}

std::vector<File> makeContent(const std::string& dir, const Options& o) {
  std::vector<File> files;
  fs::create_directories(dir + "/media");
  // Appended rather than concatenated: GCC 12 warns falsely on a literal + std::to_string.
  const auto named = [](char kind, int i, const char* extension) {
    return (kind + std::to_string(i)).append(extension);
  };
  for (int i = 0; i < o.small; ++i) files.push_back({"imagem", named('s', i, ".jpg"), "", "", 1 << 20});
  for (int i = 0; i < o.large; ++i) files.push_back({"video", named('l', i, ".mp4"), "", "", o.largeMb << 20});
  uint64_t seed = 1;
  for (auto& f : files) {
    f.path = dir + "/media/" + f.name;
    writeFile(f.path, f.size, seed++);
  }
  return files;
}

// The player on the real clock and libcurl, driven until the condition holds.
void drive(krw::HeadlessBackend& backend, const std::function<bool()>& done) {
  while (!done()) {
    backend.loop.runDue();
    int waitMs = 5;
    if (auto next = backend.loop.nextDeadlineUs()) {
      waitMs = static_cast<int>(std::clamp<int64_t>((*next - backend.loop.nowUs() + 999) / 1000, 0, waitMs));
    }
    backend.http.pump(waitMs);
  }
}

// A side's run: its wall time and the CPU time (user and system, every thread) it took.
struct Run {
  double wall = 0;
  double cpu = 0;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Every run of one side, and their medians.
struct Runs {
  std::vector<Run> runs;
  double wall() const { return medianOf(&Run::wall); }
  double cpu() const { return medianOf(&Run::cpu); }
  double medianOf(double Run::*field) const {
    std::vector<double> values;
    for (const Run& r : runs) values.push_back(r.*field);
    return median(values);
  }
};

double cpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <class F>
Run measured(int who, F&& f) {
  const double before = cpuSeconds(who);
  Run run;
  run.wall = timed(f);
  run.cpu = cpuSeconds(who) - before;
  return run;
}

void report(const char* side, const Run& run, double mb) {
  std::printf("    %-18s %.3f s wall, %.3f s CPU (%.2f ms a MiB)\n", side, run.wall, run.cpu, run.cpu * 1000 / mb);
}

// The player's whole process (its loop and its writer), from the request to the last file kept.
Run playerRun(const std::vector<File>& files, int port, const std::string& storage, bool verify) {
  fs::remove_all(storage);
  fs::create_directories(storage);
  krw::LinuxDeviceSetup setup;
  setup.storageBase = storage;
  krw::HeadlessBackend backend(setup, {});
  krw::PlayerSettings settings;
  settings.server = "127.0.0.1:" + std::to_string(port);
  settings.packageBase = krw::configuredPackageFolder().string();
  krw::PlayerApp app(backend.platform(), settings);
  drive(backend, [&app] { return app.upkeep.Global_isOnline; });

  auto& records = app.store.cacheFiles.Global_cacheResources_Status;
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/files/media/";
  return measured(RUSAGE_SELF, [&] {
    for (const auto& f : files) {
      app.store.mediaCache.photo_video_cache(f.kind, f.name, base + f.name, "", "", "", f.kind, false, f.size,
                                             verify ? f.md5 : "");
    }
    // Files are mostly kept in the order asked: each round looks on from the first not yet kept.
    std::vector<krw::CacheStatusRecord*> kept;
    for (const auto& f : files) kept.push_back(&records[base + f.name]);
    size_t first = 0;
    drive(backend, [&] {
      while (first < kept.size() && kept[first]->cached) ++first;
      return first == kept.size();
    });
  });
}

// curl with the same parallelism: two pictures at a time beside one video at a time; its CPU
// time is that of the processes the shell waited for.
Run curlRun(const std::vector<File>& files, int port, const std::string& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream pictures(dir + "/pictures.cfg"), videos(dir + "/videos.cfg");
  for (const auto& f : files) {
    auto& cfg = f.kind == "video" ? videos : pictures;
    cfg << "url = \"http://127.0.0.1:" << port << "/files/media/" << f.name << "\"\n";
    cfg << "output = \"" << dir << "/" << f.name << "\"\n";
  }
  pictures.close();
  videos.close();
  const std::string quiet = " -s -f --no-progress-meter 2>/dev/null";
  const std::string command = "curl --parallel --parallel-max 2 -K " + dir + "/pictures.cfg" + quiet + " & curl -K " +
                              dir + "/videos.cfg" + quiet + " & wait";
  return measured(RUSAGE_CHILDREN, [&] {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "curl failed\n");
  });
}

// md5sum over the files curl fetched; its CPU time is that of the processes the shell waited for.
Run md5sumRun(const std::vector<File>& files, const std::string& dir) {
  std::ofstream list(dir + "/files.txt");
  for (const auto& f : files) list << dir << "/" << f.name << "\n";
  list.close();
  const std::string command = "xargs -a " + dir + "/files.txt md5sum > /dev/null";
  return measured(RUSAGE_CHILDREN, [&] {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "md5sum failed\n");
  });
}

void fillDigests(std::vector<File>& files) {
  for (auto& f : files) f.md5 = krw::md5HexOfFile(f.path).value_or("");
}

// One half (the small files or the large ones), every side once a run.
void measureHalf(const std::vector<File>& half, int port, const std::string& root, int runs) {
  double mb = 0;
  for (const auto& f : half) mb += static_cast<double>(f.size) / (1 << 20);
  std::printf("%zu files of %.0f MiB:\n", half.size(), mb / static_cast<double>(half.size()));
  // Each side starts with no dirty pages left by the other, which the kernel would make it flush.
  const auto settle = [] {
    if (std::system("sync") != 0) std::fprintf(stderr, "sync failed\n");
  };
  Runs player, curl, md5sum, unchecked;
  for (int run = 0; run < runs; ++run) {
    std::printf("  run %d:\n", run + 1);
    const auto side = [&](const char* name, Runs& all, const std::function<Run()>& f) {
      settle();
      all.runs.push_back(f());
      report(name, all.runs.back(), mb);
    };
    const auto checkedPlayer = [&] {
      side("player:", player, [&] { return playerRun(half, port, root + "/player", true); });
    };
    // The player and curl take turns at going first, so that neither always meets the machine
    // the other has just left.
    if (run % 2 == 0) checkedPlayer();
    side("curl:", curl, [&] { return curlRun(half, port, root + "/curl"); });
    side("md5sum:", md5sum, [&] { return md5sumRun(half, root + "/curl"); });
    if (run % 2 == 1) checkedPlayer();
    side("player (no check):", unchecked, [&] { return playerRun(half, port, root + "/player", false); });
  }
  const auto msPerMb = [mb](double seconds) { return seconds * 1000 / mb; };
  const double reference = curl.cpu() + md5sum.cpu();
  std::printf("  medians of %d runs:\n", runs);
  std::printf(
      "    CPU a MiB:  player %.2f ms   curl %.2f + md5sum %.2f = %.2f ms   ratio %.2f"
      "   (unchecked: %.2f ms, against curl %.2f)\n",
      msPerMb(player.cpu()), msPerMb(curl.cpu()), msPerMb(md5sum.cpu()), msPerMb(reference), reference / player.cpu(),
      msPerMb(unchecked.cpu()), curl.cpu() / unchecked.cpu());
  std::printf(
      "    wall:       player %.3f s (%.0f MiB/s)   curl %.3f s (%.0f MiB/s)   speed ratio %.2f"
      "   (unchecked: %.2f)\n",
      player.wall(), mb / player.wall(), curl.wall(), mb / curl.wall(), curl.wall() / player.wall(),
      curl.wall() / unchecked.wall());
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (arg == "--small") o.small = value;
    if (arg == "--large") o.large = value;
    if (arg == "--large-mb") o.largeMb = static_cast<size_t>(value);
    if (arg == "--runs") o.runs = std::max(1, value);
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  // Beside the benchmark, in its build folder: 2 GB of media stay off a shared or in-memory /tmp.
  std::string pattern = (fs::read_symlink("/proc/self/exe").parent_path() / "krw-bench-media-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const std::string root = pattern;

  std::printf("making %d files of 1 MiB and %d of %zu MiB ...\n", o.small, o.large, o.largeMb);
  std::vector<File> files = makeContent(root + "/content", o);
  fillDigests(files);

  ServerProcess server(root + "/content");
  if (server.port <= 0) {
    std::fprintf(stderr, "the content server did not start (set KRW_SERVER_BIN)\n");
    return 1;
  }
  for (const char* kind : {"imagem", "video"}) {
    std::vector<File> half;
    for (const auto& f : files)
      if (f.kind == kind) half.push_back(f);
    if (!half.empty()) measureHalf(half, server.port, root, o.runs);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
