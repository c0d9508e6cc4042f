#pragma once
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace krw {

class PlayerApp;
struct SubPlaylistState;

// One pass of the playlist walker: the gates of the whole player, then the main items from the
// remembered position, each tested for its requirements, schedule, play limit and cached file,
// with sub-playlist blocks walked one sub-item per pass. The positions, lock and counts it
// works on are fields of the engine.
class PlaylistWalker {
 public:
  explicit PlaylistWalker(PlayerApp& app) : app_(app) {}

  void pass();

 private:
  enum class Outcome {
    Continue,        // this item gave nothing: the walk goes on
    Refused,         // paused, or outside the working hours
    NothingFound,    // no valid playlist, or one without items
    WalkedToEnd,     // the walk reached the end of the list without a pick
    Written,         // a record was written at the write position
    RepeatInPlace,   // the pick is the item on screen
    AlreadyWaiting,  // the pick already waits loaded in the next slot
    LeaveBlock,      // a sub-playlist block gives nothing in this pass
  };

  Outcome walk(int& w);
  bool gatesOpen(const pugi::xml_node& root);
  void switchWorkingHours(bool inside);
  void restartWalkIfNeeded(const pugi::xml_node& root, int itemCount);
  Outcome examine(const pugi::xml_node& item, int i, int w);
  Outcome examineShown(const pugi::xml_node& item, int i, int w);
  Outcome subPlaylistBlock(const pugi::xml_node& item, int i, int w);
  Outcome mediaSubItem(const std::string& key, const pugi::xml_node& sub, SubPlaylistState& state, int w);
  Outcome entertainmentSubItem(const pugi::xml_node& main, const pugi::xml_node& sub, SubPlaylistState& state, int w);
  int chooseSubItem(const pugi::xml_node& main, SubPlaylistState& state, const std::string& key);
  void finish(Outcome outcome, int w);

  bool requirementsPass(const pugi::xml_node& item, bool mainItem);
  bool scheduleAndLimitPass(const pugi::xml_node& item, const std::string& countKey);
  bool nextSlotLoaded() const;
  void write(const pugi::xml_node& item, int w, const std::string& hash, const std::string& subHash,
             const std::optional<std::string>& cachedFile = std::nullopt);
  void countOne(SubPlaylistState& state);
  void endBlockPick(SubPlaylistState& state, int i, int k);
  int random(int min, int max);

  PlayerApp& app_;
  std::vector<pugi::xml_node> items_;     // the main items of this pass
  std::vector<pugi::xml_node> subItems_;  // the sub-items of the block being walked
};

}  // namespace krw
