/*
 * Hands out short pairing codes and serves each screen a playlist that fits its pairing state.
 * Records are kept by device code in one map: asking for a code fills in the code, the admin calls
 * change the state, and a playlist request reads both. The public methods that touch the map or
 * the own address take the mutex themselves. It is not recursive, so none of them may be called
 * with it held.
 */
#include "content-server/Pairing.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <pugixml.hpp>

namespace krw::server {

namespace {

// No letters or digits that read alike on a screen across a room.
constexpr const char kCodeAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// The alphabet has 32 characters, so there are 32^5 = 33,554,432 codes.
constexpr size_t kCodeLength = 5;

std::string xmlText(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
  return out.str();
}

HttpResponse xmlReply(const pugi::xml_document& doc) { return ContentServer::text(200, xmlText(doc), "text/xml"); }

// Reuses the first child of that name, so a setting already in the playlist file is overwritten
// and not doubled.
pugi::xml_node childOf(pugi::xml_node parent, const char* name) {
  auto child = parent.child(name);
  return child ? child : parent.append_child(name);
}

void setText(pugi::xml_node parent, const char* name, const std::string& value) {
  childOf(parent, name).text().set(value.c_str());
}

}  // namespace

Pairing::Pairing(std::filesystem::path contentDir, unsigned seed) : contentDir_(std::move(contentDir)), random_(seed) {}

// The handlers keep a plain pointer to this object, so it must outlive their use by the server.
void Pairing::mount(ContentServer& server) {
  server.route("generatecode", [this](const ReceivedRequest& r) { return generateCode(r); });
  server.route("xml", [this](const ReceivedRequest& r) { return mainPlaylist(r); });
  server.routePath(kAdminPair, [this](const ReceivedRequest& r) { return admin(r); });
  server.routePath(kAdminState, [this](const ReceivedRequest& r) { return admin(r); });
}

void Pairing::setOwnAddress(std::string hostPort) {
  std::lock_guard lock(mutex_);
  ownAddress_ = std::move(hostPort);
}

std::string Pairing::withOwnAddress(std::string text) const {
  std::lock_guard lock(mutex_);
  if (ownAddress_.empty()) return text;
  const std::string placeholder = kOwnAddress;
  // The search goes on behind the inserted address, so the loop ends even if the address held the
  // placeholder itself.
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + ownAddress_.size()))
    text.replace(at, placeholder.size(), ownAddress_);
  return text;
}

std::string Pairing::newCode() {
  // Both bounds are included: sizeof is 33 with the closing zero, so the last index is 31, the
  // '9'.
  std::uniform_int_distribution<size_t> pick(0, sizeof(kCodeAlphabet) - 2);
  for (;;) {
    std::string code;
    for (size_t i = 0; i < kCodeLength; ++i) code += kCodeAlphabet[pick(random_)];
    const bool taken =
        std::any_of(screens_.begin(), screens_.end(), [&](const auto& s) { return s.second.code == code; });
    if (!taken) return code;
  }
}

HttpResponse Pairing::generateCode(const ReceivedRequest& request) {
  if (request.deviceCode.empty()) return ContentServer::text(400, "no device code");
  std::string code;
  {
    std::lock_guard lock(mutex_);
    // Creates the record in state "0" on the first request; a record made earlier by setState
    // keeps its state. Asking again returns the same code.
    Screen& screen = screens_[request.deviceCode];
    if (screen.code.empty()) screen.code = newCode();
    code = screen.code;
  }
  pugi::xml_document doc;
  doc.append_child("xml").append_child("code").text().set(code.c_str());
  return xmlReply(doc);
}

bool Pairing::pair(const std::string& code) {
  std::lock_guard lock(mutex_);
  for (auto& [device, screen] : screens_) {
    // A screen known only through setState has an empty code, which an empty argument must not
    // match.
    if (!code.empty() && screen.code == code) {
      screen.state = "1";
      return true;
    }
  }
  return false;
}

bool Pairing::setState(const std::string& device, const std::string& state) {
  if (device.empty() || (state != "0" && state != "1" && state != "2")) return false;
  std::lock_guard lock(mutex_);
  // Also creates the record of a device that has not asked for a code yet.
  screens_[device].state = state;
  return true;
}

std::string Pairing::codeOf(const std::string& device) const {
  std::lock_guard lock(mutex_);
  const auto it = screens_.find(device);
  return it == screens_.end() ? "" : it->second.code;
}

std::string Pairing::stateOf(const std::string& device) const {
  std::lock_guard lock(mutex_);
  const auto it = screens_.find(device);
  return it == screens_.end() ? "0" : it->second.state;
}

// The content folder's list, in the screen's state: paired screens get its items, the others
// only its settings.
HttpResponse Pairing::mainPlaylist(const ReceivedRequest& request) const {
  if (request.deviceCode.empty()) return ContentServer::text(400, "no device code");
  const std::string state = stateOf(request.deviceCode);
  const std::string code = codeOf(request.deviceCode);
  pugi::xml_document doc;
  const auto file = contentDir_ / kPlaylistFile;
  std::error_code ec;
  // The file is read anew on each request, so edits show at the next one. Without a folder or file
  // the screen gets an empty playlist with its settings.
  if (!contentDir_.empty() && std::filesystem::is_regular_file(file, ec)) {
    if (!doc.load_file(file.c_str()) || !doc.document_element())
      return ContentServer::text(500, "unreadable playlist.xml");
  } else {
    doc.append_child("playlist");
  }
  auto root = doc.document_element();
  auto config = childOf(root, "config");
  setText(config, "ativacao", state);
  if (state == "0") {
    setText(config, "codigo_curto", code);
  } else {
    setText(config, "codigo", code);
  }
  // States "0" and "2" both lose the timeline, though "2" carries its code as "codigo".
  if (state != "1") root.remove_child("timeline");
  // The address goes in after the document has become text, so it reaches element text and
  // attributes alike.
  return ContentServer::text(200, withOwnAddress(xmlText(doc)), "text/xml");
}

HttpResponse Pairing::admin(const ReceivedRequest& request) {
  const bool done = request.path == kAdminPair ? pair(request.queryValue("code"))
                                               : setState(request.queryValue("device"), request.queryValue("state"));
  return done ? ContentServer::text(200, "ok\n") : ContentServer::text(404, "unknown code or state\n");
}

}  // namespace krw::server
