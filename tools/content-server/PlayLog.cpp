/*
 * Stores what players report, under their device code, and hands out copies. A request with a file
 * is kept whole and also split into messages; one without a file must carry a message of its own.
 * Both kinds end up in the same list, under one lock.
 */
#include "content-server/PlayLog.h"

#include <optional>

namespace krw::server {

namespace {

// Cuts at the first '#', so the message may hold more of them: "12:00#a#b;" gives "12:00" and
// "a#b". Escapes stay as received, and a line without '#' is skipped.
std::optional<PlayLogMessage> parseLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const size_t hash = line.find('#');
  if (hash == std::string_view::npos) return std::nullopt;
  std::string_view msg = line.substr(hash + 1);
  if (!msg.empty() && msg.back() == ';') msg.remove_suffix(1);
  PlayLogMessage m;
  m.timestamp = std::string(line.substr(0, hash));
  m.msg = std::string(msg);
  m.fromFile = true;
  return m;
}

}  // namespace

std::vector<PlayLogMessage> PlayLog::parseLogFile(std::string_view file) {
  std::vector<PlayLogMessage> out;
  while (!file.empty()) {
    const size_t end = file.find('\n');
    // Without a line break, end is npos and substr takes the rest, so an unfinished last line
    // counts too.
    if (auto m = parseLine(file.substr(0, end))) out.push_back(std::move(*m));
    if (end == std::string_view::npos) break;
    file.remove_prefix(end + 1);
  }
  return out;
}

HttpResponse PlayLog::receive(const ReceivedRequest& r) {
  std::lock_guard lock(mutex_);
  // With a file present, the form fields are not looked at.
  if (r.file) {
    uploads_[r.deviceCode].push_back(r.file->bytes);
    for (auto& m : parseLogFile(r.file->bytes)) messages_[r.deviceCode].push_back(std::move(m));
    return ContentServer::text(200, "ok");
  }
  if (r.field("msg").empty()) return ContentServer::text(400, "no msg");
  messages_[r.deviceCode].push_back(PlayLogMessage{r.field("msg"), r.field("timestamp"), r.field("status"),
                                                   r.field("autorestarted"), r.fields, false});
  return ContentServer::text(200, "ok");
}

std::vector<PlayLogMessage> PlayLog::messages(const std::string& deviceCode) const {
  std::lock_guard lock(mutex_);
  const auto it = messages_.find(deviceCode);
  return it == messages_.end() ? std::vector<PlayLogMessage>{} : it->second;
}

std::vector<std::string> PlayLog::uploads(const std::string& deviceCode) const {
  std::lock_guard lock(mutex_);
  const auto it = uploads_.find(deviceCode);
  return it == uploads_.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace krw::server
