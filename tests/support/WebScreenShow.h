#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ContentServerProcess.h"
#include "PlayerProcess.h"
#include "TempDir.h"

namespace krw::test {

// The player and the content server as executables on the private X screen, with a playlist of
// a picture, a remote web page, a remote web-video page that says "stop" two seconds into its
// 60 s item, an entertainment page of the package and another picture, each of one flat colour;
// or, in its other form, of a picture, three remote pages of 60 s that fail to load (a loopback
// port nobody listens on, a host that does not exist, a port the web engine refuses) and another
// picture. The screen is
// sampled while it plays.
class WebScreenShow {
 public:
  enum class Seen { Other, PictureA, WebPage, WebVideo, Entertainment, PictureB, FailingPage };
  enum class Playlist { WebItems, FailingPages };
  struct Sighting {
    Seen seen;
    double at;  // seconds since the player started
  };
  static const char* nameOf(Seen s);
  // The proof-of-play text of an item.
  static std::string proofOf(Seen s);
  // One round of the playlist in its order, as the server receives its proofs of play.
  const std::vector<Seen>& round() const;
  // The failing pages' addresses, in the playlist's order.
  static const std::vector<std::string>& failingPages();

  // Whether the private 1280x720 X screen is there to sample; why not, when it is not.
  static bool screenReady(std::string* why);

  explicit WebScreenShow(const TempDir& folder, Playlist playlist = Playlist::WebItems);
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
  // All the player has written so far.
  std::string playerLog() const;

 private:
  bool writeContent();

  const TempDir& folder_;
  const Playlist playlist_;
  std::unique_ptr<ContentServerProcess> server_;
  std::unique_ptr<PlayerProcess> player_;
  std::vector<Sighting> seen_;
};

}  // namespace krw::test
