#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ContentServerProcess.h"
#include "PlayerProcess.h"
#include "TempFolder.h"

namespace krw::test {

// The player and the content server as executables on the private X screen, with a playlist of
// a picture, a remote web page, a remote web-video page that says "stop" two seconds into its
// 60 s item, an entertainment page of the package and another picture, each of one flat colour;
// the screen is sampled while it plays.
class WebScreenShow {
 public:
  enum class Seen { Other, PictureA, WebPage, WebVideo, Entertainment, PictureB };
  struct Sighting {
    Seen seen;
    double at;  // seconds since the player started
  };
  static const char* nameOf(Seen s);
  // The proof-of-play text of an item.
  static std::string proofOf(Seen s);
  // One round of the playlist in its order.
  static const std::vector<Seen>& round();

  // Whether the private 1280x720 X screen is there to sample; why not, when it is not.
  static bool screenReady(std::string* why);

  explicit WebScreenShow(const TempFolder& folder);
  // Writes the content, starts the server and the player; false (why says) when one did not start.
  bool start(std::string* why);
  // Samples the screen until done() holds, the time passes or the player ends.
  void watch(double seconds, const std::function<bool()>& done);

  const std::vector<Sighting>& seen() const { return seen_; }
  // Items shown in full, in order (glitches between items left out).
  std::vector<Sighting> plays() const;
  // The proofs of play the server printed, as items in order.
  std::vector<Seen> proofs() const;
  bool playerRunning() { return player_ && player_->running(); }
  bool stop() { return player_ && player_->stop(); }
  std::string story() const;

 private:
  bool writeContent();

  const TempFolder& folder_;
  std::unique_ptr<ContentServerProcess> server_;
  std::unique_ptr<PlayerProcess> player_;
  std::vector<Sighting> seen_;
};

}  // namespace krw::test
