#include "content-server/Commands.h"

#include <algorithm>

namespace krw::server {

namespace {
const std::vector<std::string> kCommands = {"updatexml",       "screenshot", "restartapp", "restarttimeline",
                                            "restartall",      "restartwatchdog", "rebootpc", "update",
                                            "clearcache",      "desvincular"};

HttpResponse commandReply(const std::string& command) {
  const std::string inner = command.empty() ? "<command/>" : "<command>" + command + "</command>";
  return ContentServer::text(200, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>" + inner + "</root>", "text/xml");
}
}  // namespace

void CommandQueue::mount(ContentServer& server) {
  server.route("getonlinecommand2", [this](const ReceivedRequest& r) { return poll(r); });
  server.routePath(kAdminCommand, [this](const ReceivedRequest& r) { return admin(r); });
}

bool CommandQueue::isCommand(const std::string& command) {
  return std::find(kCommands.begin(), kCommands.end(), command) != kCommands.end();
}

std::vector<std::string> CommandQueue::commandNames() { return kCommands; }

bool CommandQueue::queue(const std::string& device, const std::string& command) {
  if (device.empty() || !isCommand(command)) return false;
  std::lock_guard lock(mutex_);
  queued_[device].push_back(command);
  return true;
}

std::vector<std::string> CommandQueue::pending(const std::string& device) const {
  std::lock_guard lock(mutex_);
  const auto it = queued_.find(device);
  return it == queued_.end() ? std::vector<std::string>{} : std::vector<std::string>(it->second.begin(), it->second.end());
}

HttpResponse CommandQueue::poll(const ReceivedRequest& request) {
  if (request.deviceCode.empty()) return ContentServer::text(400, "no device code");
  std::string next;
  {
    std::lock_guard lock(mutex_);
    auto it = queued_.find(request.deviceCode);
    if (it != queued_.end() && !it->second.empty()) {
      next = it->second.front();
      it->second.pop_front();
    }
  }
  return commandReply(next);
}

HttpResponse CommandQueue::admin(const ReceivedRequest& request) {
  if (!queue(request.queryValue("device"), request.queryValue("command")))
    return ContentServer::text(400, "needs device=CODE and command=one of the player's commands");
  return ContentServer::text(200, "queued");
}

}  // namespace krw::server
