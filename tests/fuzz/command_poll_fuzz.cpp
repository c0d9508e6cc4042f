// The reply of the command poll, as the server (or anything on the way) may send it, to a running
// player: whatever comes, the player neither crashes nor stops asking for its next command, unless
// the reply's command committed a restart or took the pairing away; then a new player is made.
#include <unistd.h>
#include <filesystem>
#include <memory>

#include "FuzzInput.h"
#include "platform/sim/SimBackend.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

using namespace krw;

namespace {

class Player {
 public:
  Player() {
    char base[] = "/tmp/krw-pollfuzz-XXXXXX";
    folder_ = mkdtemp(base);
    SimOptions options;
    options.storageBase = folder_;
    options.http = [this](const HttpRequest& request) { return answer(request); };
    backend_ = std::make_unique<SimBackend>(options);
    app_ = std::make_unique<PlayerApp>(backend_->platform());
    backend_->runFor(1);
    app_->shell.Global_EncryptionKey = "FUZZ1";
    app_->upkeep.Global_isOnline = true;
    app_->upkeep.GetPlayerOnlineCommand();
  }
  ~Player() {
    app_.reset();
    backend_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  // The poll chain is still this player's to keep going.
  bool usable() const {
    return !app_->upkeep.Global_appIraReiniciar && !app_->shell.Global_appIraFechar &&
           !app_->store.config.getCodigoParaURL().empty() && app_->upkeep.Global_isOnline;
  }

  // Serves one reply to the next poll; whether another poll followed it.
  bool pollsAgainAfter(const std::string& reply) {
    reply_ = reply;
    backend_->http.clearSent();  // the sim keeps every request for tests to read; none is read here
    const int before = polls_;
    backend_->runFor(16);  // a poll follows a reply within 15 s, a failure within 10 s
    return polls_ > before || !usable();
  }

 private:
  HttpResponse answer(const HttpRequest& request) {
    HttpResponse out;
    if (request.url.find("/getonlinecommand2/") == std::string::npos) {
      out.status = 404;
      return out;
    }
    ++polls_;
    out.status = 200;
    out.body = reply_;
    return out;
  }

  std::string folder_;
  std::unique_ptr<SimBackend> backend_;
  std::unique_ptr<PlayerApp> app_;
  std::string reply_;
  int polls_ = 0;
};

std::unique_ptr<Player> player;

}  // namespace

// One player lives across inputs and holds what it allocates meanwhile: a leak check after every
// input would find only that, and it takes most of the time. Leaks are the sanitized tests' to find.
extern "C" int __lsan_is_turned_off() { return 1; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!player || !player->usable()) player = std::make_unique<Player>();
  fuzz::require(player->pollsAgainAfter(fuzz::text(data, size)));
  return 0;
}
