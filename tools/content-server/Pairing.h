#pragma once
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>

#include "content-server/ContentServer.h"

namespace krw::server {

// The pairing side of the content server. A screen asks "generatecode" for a 5-character code,
// which the user would type into the control panel; the admin call pairs a code with the account,
// and from then on the screen's main playlist ("xml") is the content folder's "playlist.xml" in
// state "1". Until then it gets state "0" with its code, after an admin call setting "2" that
// state. Screens are told apart by their device code. Safe to call from several threads.
// Wherever the playlist file holds kOwnAddress, the list served has the server's own address
// (HOST:PORT, once it is known), so that one content folder works with a server on any port.
class Pairing {
 public:
  static constexpr const char* kPlaylistFile = "playlist.xml";
  static constexpr const char* kOwnAddress = "__SERVER__";
  static constexpr const char* kAdminPair = "/admin/pair";    // ?code=ABCDE
  static constexpr const char* kAdminState = "/admin/state";  // ?device=...&state=0|1|2

  explicit Pairing(std::filesystem::path contentDir = {}, unsigned seed = 1);

  // Routes "generatecode", "xml" and the two admin paths of the server to this object.
  void mount(ContentServer& server);
  // The address that replaces kOwnAddress, such as "127.0.0.1:8080"; until it is set, none is.
  void setOwnAddress(std::string hostPort);

  // The admin calls: false for a code that was never issued, or a state other than "0", "1", "2".
  bool pair(const std::string& code);
  bool setState(const std::string& device, const std::string& state);

  std::string codeOf(const std::string& device) const;   // "" before one was issued
  std::string stateOf(const std::string& device) const;  // "0" for a screen the server does not know

  HttpResponse generateCode(const ReceivedRequest& request);
  HttpResponse mainPlaylist(const ReceivedRequest& request) const;
  HttpResponse admin(const ReceivedRequest& request);

 private:
  struct Screen {
    std::string code;
    std::string state = "0";
  };
  std::string newCode();  // with mutex_ held
  std::string withOwnAddress(std::string text) const;

  mutable std::mutex mutex_;
  std::filesystem::path contentDir_;
  std::mt19937 random_;
  std::map<std::string, Screen> screens_;  // by device code
  std::string ownAddress_;
};

}  // namespace krw::server
