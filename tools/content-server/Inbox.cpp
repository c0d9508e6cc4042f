/*
 * Turns requests from three server routes into files on disk and reports arrivals through an
 * optional callback. The route handlers write whole payloads with keepNumbered and single play-log
 * messages with keepMessage, then pass a line to tell. One mutex covers both the numbering
 * counters and the file writes, and it is released before the callback runs. The handlers
 * registered by attachTo hold a pointer to the inbox, so it must outlive their use by the server.
 */
#include "content-server/Inbox.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "content-server/OneLine.h"
#include "content-server/PlayLog.h"
#include "platform/codec/Base64.h"
#include "platform/codec/Json.h"
#include "platform/codec/Md5.h"
#include "platform/fs/FileSystem.h"

namespace krw::server {

namespace {

// An empty code or one over 64 characters also fails, so deviceFolder hashes it. The unsigned char
// parameter matters because isalnum is undefined for negative values.
bool isPlainName(const std::string& text) {
  return !text.empty() && text.size() <= 64 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

// Pads to at least four digits: "error", 7 and ".json" give "error-0007.json". Numbers above 9999
// simply get longer, and 16 bytes still hold them.
std::string numbered(const std::string& stem, int n, const std::string& extension) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", n);
  return stem + "-" + digits + extension;
}

// The file helpers take absolute paths only.
std::filesystem::path absoluteOf(const std::filesystem::path& path) {
  // The error_code overload does not throw for a path that cannot be resolved; the path is then
  // used as given.
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute;
}

}  // namespace

Inbox::Inbox(std::filesystem::path keepDir, Notice notice)
    : keepDir_(absoluteOf(keepDir)), notice_(std::move(notice)) {}

void Inbox::attachTo(ContentServer& server) {
  // server is captured by reference because its play log is needed on each call.
  server.route("putonlinelog", [this, &server](const ReceivedRequest& r) { return receivePlayLog(server, r); });
  server.route("putscreenshot", [this](const ReceivedRequest& r) { return receiveScreenshot(r); });
  server.route("error", [this](const ReceivedRequest& r) { return receiveError(r); });
}

std::filesystem::path Inbox::deviceFolder(const std::string& deviceCode) const {
  return keepDir_ / (isPlainName(deviceCode) ? deviceCode : "device-" + md5Hex(deviceCode));
}

std::string Inbox::readable(const std::string& msg) {
  // Each step may fail on ordinary text: the Base64, the JSON, or a missing or non-string MSG. In
  // all those cases the message comes back unchanged.
  const auto bytes = base64Decode(msg);
  const auto json = bytes ? parseJson(*bytes) : std::nullopt;
  if (json && json->is_object() && json->contains("MSG") && (*json)["MSG"].is_string())
    return (*json)["MSG"].get<std::string>();
  return msg;
}

HttpResponse Inbox::receivePlayLog(ContentServer& server, const ReceivedRequest& r) {
  HttpResponse answer = server.playLog().receive(r);
  // A message the play log turned down is neither kept nor announced.
  if (answer.status != 200) return answer;
  // An uploaded file is stored whole first, then each message in it also gets its own line in
  // playlog.jsonl.
  if (r.file) {
    keepNumbered(r.deviceCode, "analytics", ".log", r.file->bytes);
    for (const auto& m : PlayLog::parseLogFile(r.file->bytes)) keepMessage(r.deviceCode, m);
  } else {
    keepMessage(r.deviceCode, PlayLogMessage{r.field("msg"), r.field("timestamp"), r.field("status"),
                                             r.field("autorestarted"), r.fields, false});
  }
  return answer;
}

HttpResponse Inbox::receiveScreenshot(const ReceivedRequest& r) {
  // Failures here are told by the body "error" with status 200, unlike receiveError, which answers
  // 500 when nothing was written.
  if (!r.file || r.file->bytes.empty()) return ContentServer::text(200, "error");
  const auto path = keepNumbered(r.deviceCode, "screenshot", ".jpg", r.file->bytes);
  if (path.empty()) return ContentServer::text(200, "error");
  tell("screenshot " + oneLine(r.deviceCode) + ": " + path.string());
  return ContentServer::text(200, "ok");
}

HttpResponse Inbox::receiveError(const ReceivedRequest& r) {
  if (r.file) {
    const auto path = keepNumbered(r.deviceCode, "errorlog", ".log", r.file->bytes);
    tell("exception log " + oneLine(r.deviceCode) + ": " + path.string());
    return ContentServer::text(path.empty() ? 500 : 200, path.empty() ? "not kept" : "ok");
  }
  Json fields = Json::object();
  // When a field name repeats, the last value wins.
  for (const auto& [name, value] : r.fields) fields[name] = value;
  const auto path = keepNumbered(r.deviceCode, "error", ".json", toJsonText(fields) + "\n");
  tell("error report " + oneLine(r.deviceCode) + ": " + oneLine(r.field("msg")));
  return ContentServer::text(path.empty() ? 500 : 200, path.empty() ? "not kept" : "ok");
}

void Inbox::keepMessage(const std::string& deviceCode, const PlayLogMessage& m) {
  const std::string text = readable(m.msg);
  const Json line = {{"timestamp", m.timestamp},
                     {"status", m.status},
                     {"autorestarted", m.autorestarted},
                     {"msg", m.msg},
                     {"text", text},
                     {"fromFile", m.fromFile}};
  {
    // The lock ends with this block, so lines from several threads do not mix and the notice goes
    // out without the mutex held.
    std::lock_guard lock(mutex_);
    FileSystem::append((deviceFolder(deviceCode) / "playlog.jsonl").string(), toJsonText(line) + "\n");
  }
  tell("play-log " + oneLine(deviceCode) + " [" + oneLine(m.timestamp) + "]" + (m.fromFile ? " (from log file)" : "") +
       ": " + oneLine(text));
}

// The bytes under stem-NNNN.extension in the device's folder, at the first number not taken;
// the path, or empty when it could not be written.
std::filesystem::path Inbox::keepNumbered(const std::string& deviceCode, const std::string& stem,
                                          const std::string& extension, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  const auto folder = deviceFolder(deviceCode);
  // A new key starts at 0, so the first number tried is 0001.
  int& n = nextNumber_[folder.string() + "/" + stem];
  std::filesystem::path path;
  // Counters live only in memory, so after a restart the loop steps past existing files: with 0001
  // and 0002 present it stops at 0003. The lock spans search and write, so two threads cannot pick
  // the same number.
  do path = folder / numbered(stem, ++n, extension);
  while (FileSystem::exists(path.string()));
  return FileSystem::atomicReplace(path.string(), bytes) ? path : std::filesystem::path{};
}

// Calling an empty std::function would throw, hence the test.
void Inbox::tell(const std::string& line) const {
  if (notice_) notice_(line);
}

}  // namespace krw::server
