#include "content-server/Commands.h"

#include <algorithm>

namespace krw::server {

namespace {
const std::vector<std::string> kCommands = {"updatexml",  "screenshot",      "restartapp", "restarttimeline",
                                            "restartall", "restartwatchdog", "rebootpc",   "update",
                                            "clearcache", "desvincular"};

HttpResponse commandReply(const std::string& command) {
  const std::string inner = command.empty() ? "<command/>" : "<command>" + command + "</command>";
  return ContentServer::text(200, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>" + inner + "</root>", "text/xml");
}
}  // namespace

void CommandQueue::mount(ContentServer& server) {
  server_ = &server;
  server.route("getonlinecommand2", [this](const ReceivedRequest& r) { return poll(r); });
  server.routePath(kAdminCommand, [this](const ReceivedRequest& r) { return admin(r); });
}

bool CommandQueue::isCommand(const std::string& command) {
  return std::find(kCommands.begin(), kCommands.end(), command) != kCommands.end();
}

std::vector<std::string> CommandQueue::commandNames() { return kCommands; }

// A mistyped device code would hold its commands for ever, unnoticed.
CommandQueue::Queued CommandQueue::queue(const std::string& device, const std::string& command) {
  if (device.empty() || !isCommand(command)) return Queued::NotACommand;
  if (server_ && !server_->knowsDevice(device)) return Queued::UnknownDevice;
  std::lock_guard lock(mutex_);
  queued_[device].push_back(command);
  return Queued::Yes;
}

std::vector<std::string> CommandQueue::pending(const std::string& device) const {
  std::lock_guard lock(mutex_);
  const auto it = queued_.find(device);
  return it == queued_.end() ? std::vector<std::string>{}
                             : std::vector<std::string>(it->second.begin(), it->second.end());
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
  if (!next.empty() && taken_) taken_(request.deviceCode, next);
  return commandReply(next);
}

HttpResponse CommandQueue::admin(const ReceivedRequest& request) {
  switch (queue(request.queryValue("device"), request.queryValue("command"))) {
    case Queued::Yes: return ContentServer::text(200, "queued");
    case Queued::UnknownDevice:
      return ContentServer::text(404, "no screen with that device code has called this server");
    case Queued::NotACommand: break;
  }
  return ContentServer::text(400, "needs device=CODE and command=one of the player's commands");
}

}  // namespace krw::server
