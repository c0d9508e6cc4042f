#pragma once
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "content-server/ContentServer.h"

namespace krw::server {

// The remote commands of the command poll. A person queues a command for a screen (by its
// device code); the screen's next poll ("getonlinecommand2") takes the oldest one, one per reply,
// and a poll with nothing queued gets a reply without a command. Safe to call from several threads.
class CommandQueue {
 public:
  static constexpr const char* kAdminCommand = "/admin/command";  // ?device=...&command=...

  // Routes the command poll and the admin path of the server to this object.
  void mount(ContentServer& server);

  // False for an empty device code or a text that is not one of the player's commands.
  bool queue(const std::string& device, const std::string& command);
  std::vector<std::string> pending(const std::string& device) const;
  static bool isCommand(const std::string& command);
  static std::vector<std::string> commandNames();

  HttpResponse poll(const ReceivedRequest& request);
  HttpResponse admin(const ReceivedRequest& request);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<std::string>> queued_;  // by device code
};

}  // namespace krw::server
