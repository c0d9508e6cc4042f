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
// device code) that has called the server before; the screen's next poll ("getonlinecommand2")
// takes the oldest one, one per reply, and a poll with nothing queued gets a reply without a
// command. Safe to call from several threads.
class CommandQueue {
 public:
  static constexpr const char* kAdminCommand = "/admin/command";  // ?device=...&command=...
  enum class Queued { Yes, NotACommand, UnknownDevice };
  // Told of each command a poll takes, outside the queue's lock.
  using TakenListener = std::function<void(const std::string& device, const std::string& command)>;

  // Routes the command poll and the admin path of the server to this object; from then on only
  // devices the server has seen get commands.
  void mount(ContentServer& server);
  void onTaken(TakenListener listener) { taken_ = std::move(listener); }

  // NotACommand also for an empty device code.
  Queued queue(const std::string& device, const std::string& command);
  std::vector<std::string> pending(const std::string& device) const;
  static bool isCommand(const std::string& command);
  static std::vector<std::string> commandNames();

  HttpResponse poll(const ReceivedRequest& request);
  HttpResponse admin(const ReceivedRequest& request);

 private:
  mutable std::mutex mutex_;
  const ContentServer* server_ = nullptr;
  TakenListener taken_;
  std::map<std::string, std::deque<std::string>> queued_;  // by device code
};

}  // namespace krw::server
