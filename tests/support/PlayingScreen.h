#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "WalkRig.h"

namespace krw::test {

// What one run of the player holds that a long life must not make grow.
struct LiveCounts {
  size_t timers = 0, nodes = 0, slots = 0, queued = 0, locators = 0;
  bool operator<=(const LiveCounts& o) const {
    return timers <= o.timers && nodes <= o.nodes && slots <= o.slots && queued <= o.queued && locators <= o.locators;
  }
};

// A paired screen playing a cached main playlist of pictures served by the content server under
// SimWorld: the starting point of long runs and fault tests. Each picture is a file of the
// content folder; every item reports "play NAME" as its proof of play.
class PlayingScreen : public WalkRig {
 public:
  static constexpr int kPictures = 8;

  PlayingScreen();

  static std::string pictureName(int i) { return "pic" + std::to_string(i); }
  // A main-playlist item for a file of the content folder. Its proof of play is "play NAME", followed
  // by the tag when there is one (plays of one picture at one second then stay apart).
  static std::string item(const std::string& name, const std::string& tag = "", int length = 10,
                          const std::string& type = "imagem");
  // The main playlist of these items, with its own hash.
  void publish(const std::vector<std::string>& items, const std::string& hash);

  // From a fresh start to the first item on screen.
  bool pairLoadAndPlay();
  // After a restart on the same storage: until an item is on screen again.
  bool playsAgain(double limitSeconds);

  // Plays the running player made (its proof-of-play count); starts again at each restart.
  int playsThisRun() const;
  // The plays the content server holds for this screen: each (text, time) once, and how many
  // arrived in all.
  std::map<std::pair<std::string, std::string>, int> deliveredPlays();
  LiveCounts liveCounts() const;
  // Whether the stored configuration and cached main playlist parse (or are absent).
  std::vector<std::string> unreadableStateFiles() const;
  // Leftover temporaries of interrupted writes below the storage root; spares are kept on purpose.
  std::vector<std::string> leftoverTemporaries() const;
};

}  // namespace krw::test
