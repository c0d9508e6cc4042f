// kerrowan-content-server: serves a content folder to players on this machine, pairs them and
// keeps what they send. The HTTP server answers on its own threads; this file only wires the
// library together and talks to the person at the terminal.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "content-server/Commands.h"
#include "content-server/HttpServer.h"
#include "content-server/Inbox.h"
#include "content-server/OneLine.h"
#include "content-server/Pairing.h"

namespace {

namespace fs = std::filesystem;

const char* const kUsage =
    "usage: kerrowan-content-server --content DIR [--port N] [--auto-pair] [--keep DIR] [--rate BYTES] [--help]\n"
    "  Serves the content folder DIR on 127.0.0.1:N (N 0 or absent: any free port, printed first):\n"
    "  DIR/playlist.xml is the main playlist every paired player gets, the other files are served\n"
    "  below \"/files/\". Each new pairing code is printed; type \"pair CODE\" to pair it, or give\n"
    "  --auto-pair to pair every code at once. What players send (play logs, log files,\n"
    "  screenshots, error reports) is kept below the --keep folder (default DIR/received), one\n"
    "  folder per device, and each play-log message and screenshot is printed as it arrives.\n"
    "  Over HTTP, /admin/pair?code=CODE pairs a code and /admin/state?device=DEVICE&state=0|1|2\n"
    "  sets a screen's pairing state.\n"
    "  Type \"cmd DEVICE COMMAND\" (or call /admin/command?device=DEVICE&command=COMMAND) to\n"
    "  send a screen a remote command with its next poll, such as \"cmd DEVICE screenshot\";\n"
    "  \"desvincular\" also unpairs it here.\n"
    "  --rate BYTES serves the files at most BYTES a second (for tests of slow downloads).\n";

struct Options {
  fs::path content;
  fs::path keep;
  int port = 0;
  bool autoPair = false;
  bool help = false;
  double rate = 0;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--port" && hasValue) {
      char* end = nullptr;
      const long port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) return false;
      o.port = static_cast<int>(port);
    } else if (arg == "--content" && hasValue) {
      o.content = argv[++i];
    } else if (arg == "--keep" && hasValue) {
      o.keep = argv[++i];
    } else if (arg == "--rate" && hasValue) {
      char* end = nullptr;
      o.rate = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(o.rate > 0)) return false;
    } else if (arg == "--auto-pair") {
      o.autoPair = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
      return true;
    } else {
      return false;
    }
  }
  if (o.content.empty()) return false;
  if (o.keep.empty()) o.keep = o.content / "received";
  return true;
}

// Lines from several threads, never mixed, each flushed at once (stdout is often a pipe).
void say(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::cout << line << std::endl;
}

// The pairing-code endpoint of pairing, telling the person of each code it hands out for the
// first time, and pairing it at once with autoPair.
void announceCodes(krw::server::ContentServer& server, krw::server::Pairing& pairing, bool autoPair) {
  auto issuing = std::make_shared<std::mutex>();
  server.route("generatecode", [&pairing, autoPair, issuing](const krw::server::ReceivedRequest& r) {
    std::lock_guard lock(*issuing);
    const bool known = !pairing.codeOf(r.deviceCode).empty();
    krw::HttpResponse answer = pairing.generateCode(r);
    const std::string code = pairing.codeOf(r.deviceCode);
    if (known || code.empty()) return answer;
    const std::string device = krw::server::oneLine(r.deviceCode);
    if (autoPair && pairing.pair(code)) {
      say("pairing code " + code + " (device " + device + "): paired at once");
    } else {
      say("pairing code " + code + " (device " + device + "): type \"pair " + code + "\" to pair it");
    }
    return answer;
  });
}

// The admin call that pairs a code, telling the person as the terminal's "pair" does.
void announceAdminPairing(krw::server::ContentServer& server, krw::server::Pairing& pairing) {
  server.routePath(krw::server::Pairing::kAdminPair, [&pairing](const krw::server::ReceivedRequest& r) {
    krw::HttpResponse answer = pairing.admin(r);
    if (answer.status == 200) say("paired " + krw::server::oneLine(r.queryValue("code")));
    return answer;
  });
}

// A screen that takes "desvincular" forgets its pairing, and so does the server: otherwise its
// next start would be paired again at once. Its code stays, for the person to pair it again.
void unpairOnCommand(krw::server::CommandQueue& commands, krw::server::Pairing& pairing) {
  commands.onTaken([&pairing](const std::string& device, const std::string& command) {
    if (command != "desvincular" || !pairing.setState(device, "0")) return;
    const std::string code = pairing.codeOf(device);
    say("unpaired device " + krw::server::oneLine(device) +
        (code.empty() ? "" : ": type \"pair " + code + "\" to pair it again"));
  });
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& word : words) out += (out.empty() ? "" : " ") + word;
  return out;
}

// The people at the terminal: pairing a code, queueing a remote command for a screen.
struct Terminal {
  krw::server::Pairing& pairing;
  krw::server::CommandQueue& commands;

  void pair(std::string code) const {
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    say(pairing.pair(code) ? "paired " + code : "no screen has asked for the code " + code);
  }
  void queue(const std::string& device, const std::string& command) const {
    using krw::server::CommandQueue;
    switch (commands.queue(device, command)) {
      case CommandQueue::Queued::Yes:
        say("queued " + command + " for " + krw::server::oneLine(device) + ": it goes with the screen's next poll");
        break;
      case CommandQueue::Queued::UnknownDevice:
        say("no screen with the device code " + krw::server::oneLine(device) + " has called this server");
        break;
      case CommandQueue::Queued::NotACommand: say("commands are: " + joined(CommandQueue::commandNames())); break;
    }
  }
  // One line typed by the person.
  void line(const std::string& text) const {
    std::istringstream words(text);
    std::string verb, first, second;
    words >> verb >> first >> second;
    if (verb.empty()) return;
    if (verb == "pair" && !first.empty()) {
      pair(first);
    } else if (verb == "cmd" && !first.empty() && !second.empty()) {
      queue(first, second);
    } else {
      say("commands: pair CODE | cmd DEVICE COMMAND");
    }
  }
};

// Reads commands from stdin until it ends or stop is set; polls so that it can be joined.
void readCommands(const Terminal& terminal, const std::atomic<bool>& stop) {
  std::string pending;
  char buffer[512];
  pollfd in{STDIN_FILENO, POLLIN, 0};
  while (!stop) {
    if (::poll(&in, 1, 200) <= 0) continue;
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return;
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      terminal.line(pending.substr(0, end));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace krw::server;
  Options options;
  if (!parse(argc, argv, options)) {
    std::cerr << kUsage;
    return 2;
  }
  if (options.help) {
    std::cout << kUsage;
    return 0;
  }
  // The stop signals are taken by one thread, which stops the server; every other thread has
  // them blocked (they are blocked before any thread starts).
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

  ContentServer server(options.content);
  Pairing pairing(options.content, std::random_device{}());
  pairing.mount(server);
  announceCodes(server, pairing, options.autoPair);
  announceAdminPairing(server, pairing);
  CommandQueue commands;
  commands.mount(server);
  unpairOnCommand(commands, pairing);
  Inbox inbox(options.keep, say);
  inbox.attachTo(server);
  server.hideFromFiles(options.keep);
  HttpServer http(server);
  http.setFileRate(options.rate);
  const int bound = http.bind("127.0.0.1", options.port);
  if (bound < 0) {
    std::cerr << "cannot listen on 127.0.0.1:" << options.port << "\n";
    return 1;
  }
  pairing.setOwnAddress("127.0.0.1:" + std::to_string(bound));
  say("listening on 127.0.0.1:" + std::to_string(bound));
  say("keeping what players send in " + fs::absolute(options.keep).string());

  std::atomic<bool> stop{false}, served{false}, done{false};
  std::thread signals([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    stop = true;
    // A signal that comes before the server has started listening would be lost on it.
    while (!done) {
      http.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::thread reader([&] { readCommands(Terminal{pairing, commands}, stop); });
  served = http.run();
  done = true;
  if (!stop) ::kill(::getpid(), SIGTERM);  // the server ended by itself: release the signal thread
  signals.join();
  reader.join();
  return served ? 0 : 1;
}
