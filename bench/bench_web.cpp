// The web view on WebKitGTK: how long a local page takes from the load call to its first message
// through the host function, and the memory of the player's processes (web processes included)
// while one local page stays on screen. Needs an X display: ./dev bench gives it a virtual one.
#include <gtkmm/main.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/GtkBackend.h"
#include "platform/linux/LinuxDeviceSetup.h"

namespace {

using Clock = std::chrono::steady_clock;

// Resident kilobytes of this process and every process below it.
long treeRssKb(pid_t top) {
  // The pairs are a snapshot of the whole process table, read once before the walk, so the search
  // for descendants below needs no further directory reads.
  std::vector<std::pair<pid_t, pid_t>> parents;  // pid, ppid
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The second field of stat is the program's name in brackets and may itself hold spaces or
    // brackets, so the last ')' ends it. From "812 (a (b) c) S 640 ..." the rest is "S 640 ...",
    // which gives state S and parent 640.
    const size_t close = line.rfind(')');
    // A process that ends between the listing and the read leaves an empty line, which has no
    // bracket and is passed over.
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t ppid;
    rest >> state >> ppid;
    parents.emplace_back(std::stoi(name), ppid);
  }
  std::vector<pid_t> tree{top};
  // The list grows while it is walked, so the loop goes by index and reads the size anew: an
  // iterator would be invalid after push_back. With top 100 and the pairs (101, 100) and (102,
  // 101), the first round adds 101 and the second adds 102.
  for (size_t i = 0; i < tree.size(); ++i)
    for (const auto& [pid, ppid] : parents)
      if (ppid == tree[i]) tree.push_back(pid);
  long total = 0;
  for (pid_t pid : tree) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The 6 skips the label "VmRSS:"; atol then passes the blanks and stops before " kB". A
    // process that has gone gives no lines and adds nothing. Pages shared between processes count
    // once in each of them.
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("VmRSS:")) total += std::atol(line.c_str() + 6);
  }
  return total;
}

bool runUntil(krw::GtkBackend& backend, const std::function<bool()>& done, double seconds) {
  // The iteration sleeps until an event source is ready, so waiting uses little processor time.
  // The condition and the end time are both tested again after each iteration.
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && Clock::now() < end) g_main_context_iteration(nullptr, TRUE);
  return done();
}

}  // namespace

int main(int argc, char** argv) {
  double holdSeconds = 60;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--seconds") holdSeconds = std::atof(argv[i + 1]);
  // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/krw-bench-web-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path base = pattern;
  const auto page = base / "root/cache/entretenimentos/bench/h.html";
  std::filesystem::create_directories(page.parent_path());
  // The temporary stream closes at the end of this statement, so the page is complete on disk
  // before the first load.
  std::ofstream(page) << "<html><body style='margin:0;background:#208040'><h1>bench</h1><script>"
                         "js_to_as('entretenimento','pronto',0);</script></body></html>";
  krw::LinuxDeviceSetup setup;
  setup.storageBase = base.string();
  std::string error;
  auto backend = krw::GtkBackend::create(setup, krw::DeviceProfile{}, &error);
  if (!backend) {
    std::cout << "bench_web: skipped, " << error << "\n";
    return 0;
  }
  auto& view = backend->pageView;
  int messages = 0;
  // Registered before any load, because the page calls it as soon as its script is parsed.
  view.setHostFunction("js_to_as", [&](const krw::HostCall&) { ++messages; });
  krw::WebViewSettings settings;
  settings.engineCacheFolder = (base / "root/cache/web").string();
  view.init({0, 0, 1920, 1080}, settings, 1, 0xFF000000);
  view.setVisible(true);
  const krw::LocalReadAccess access{base / "root", {"cache/"}, {"cache/web/"}, {"empty.html"}};
  std::vector<double> ms;
  for (int i = 0; i < 6; ++i) {
    // The count before the load is the mark: only a message that arrives after it ends the wait.
    const int before = messages;
    const auto start = Clock::now();
    view.loadLocalFile(page.string() + "?index=0&run=" + std::to_string(i), access);
    if (!runUntil(
            *backend, [&] { return messages > before; }, 30)) {
      std::cout << "bench_web: the page never answered\n";
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  // The first load is kept out because it also starts the web process. Five times remain, so index
  // 5 / 2 = 2 of the sorted list is the median.
  std::vector<double> later(ms.begin() + 1, ms.end());
  std::sort(later.begin(), later.end());
  std::printf(
      "bench_web: load to first page message: first %.0f ms (web process start included), then median %.0f ms\n", ms[0],
      later[later.size() / 2]);
  long peak = 0, last = 0;
  const auto end = Clock::now() + std::chrono::duration<double>(holdSeconds);
  while (Clock::now() < end) {
    // The condition is never true, so this handles events for the whole interval and the page
    // stays live between samples. A hold of 60 seconds gives about twelve samples.
    runUntil(
        *backend, [] { return false; }, std::min(5.0, holdSeconds));
    last = treeRssKb(getpid());
    peak = std::max(peak, last);
  }
  std::printf(
      "bench_web: one local page shown for %.0f s: RSS of the player and its web processes %ld MB at the end, "
      "%ld MB at most\n",
      holdSeconds, last / 1024, peak / 1024);
  // The view lets go of the page before the folder with its files is removed.
  view.dispose();
  std::filesystem::remove_all(base);
  return 0;
}
