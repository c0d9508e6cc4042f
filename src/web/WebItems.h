#pragma once
#include <functional>
#include <optional>
#include <string>

#include "engine/ItemKinds.h"

namespace krw {

class PlayerApp;
struct ItemSlot;

// What the item kinds shown in the web view share: their slot, the black layer "3" they fade in
// over the previous item, their timers and their hand-over to the engine.
class WebItemBase : public ItemKindPlayer {
 public:
  explicit WebItemBase(PlayerApp& app) : app_(app) {}

  void playNext(int slot, bool idleCheck) override;
  void dispose(int slot, bool alsoClearPrevious) override;

 protected:
  ItemSlot* slotAt(int slot) const;
  ItemSlot& previousOf(int slot) const;
  // A new slot in layer "3" for the record, with the keys every web kind sets; -1 when closing.
  int beginSlot(int recordPosition);
  // The add's last steps: loaded, recorded as the last added item (a web item), played when awaited.
  void finishAdd(int slot, const std::string& ent = "");
  void later(double seconds, std::function<void()> task);
  void hideLayer(const std::string& key);
  void fadeLayer(const std::string& key, double alpha, std::function<void()> then = {});
  void normalRate();
  void idleRate();
  void show();
  void disposeLater(int slot, double seconds);
  // The transition of the first item of the run or after an item that did not load: layer "3"
  // fades in and the view shows a quarter second later; without transitions the view shows after
  // showDelay.
  void firstItemTransition(double showDelay);
  // Proof of play: a second after the start for the first item of the run, else now.
  void sendProof(int slot);
  // Almost over: the quick add below 2 s, else the walker unlocked; not after a forced end when asked.
  void armAlmostOver(int slot, double seconds, bool notWhenForced);
  void armEnd(int slot, double seconds);
  // The page file below the storage root, its full path and the query; none (and an error reported)
  // when it is missing, so that the item ends early without proof of play.
  std::optional<std::string> localPage(int slot, const std::string& relative, const std::string& query);

  PlayerApp& app_;
};

// Kind "webview": a remote web page, web video or live stream.
class WebPageItem final : public WebItemBase {
 public:
  using WebItemBase::WebItemBase;
  void add(int recordPosition) override;
  void play(int slot) override;
  bool repeat(int slot) override;

  // The web-video address of the slot: the load-at-play form begins with "autoplay=1".
  std::string webVideoAddress(int slot, bool atPlay) const;

 private:
  void loadOrStart(int slot);
  void readyWait(int slot);
  void transition(int slot);
  void armPings(int slot);
};

// Kind "entretenimentowebview": a page of the installed entertainment package.
class EntertainmentItem final : public WebItemBase {
 public:
  using WebItemBase::WebItemBase;
  void add(int recordPosition) override;
  void play(int slot) override;
  bool repeat(int slot) override;

  // The page address of the slot, none when the category is no safe folder name or its page is missing.
  std::optional<std::string> pageAddress(int slot);

 private:
  void handOver(int slot);
  void loadAtPlay(int slot);
  void transition(int slot);
};

}  // namespace krw
