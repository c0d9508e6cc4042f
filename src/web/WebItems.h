#pragma once
#include <functional>
#include <optional>
#include <string>

#include "engine/ItemKinds.h"
#include "players/CrossFade.h"

namespace krw {

class PlayerApp;
struct ItemSlot;
struct PlayRecord;

// What the item kinds shown in the web view share: their slot, the black layer "3" they fade in
// over the previous item, their timers and their hand-over to the engine.
class WebItemBase : public ItemKindPlayer {
 public:
  explicit WebItemBase(PlayerApp& app) : app_(app) {}

  void playNext(int slot, bool idleCheck) override;
  void dispose(int slot, bool alsoClearPrevious) override;

 protected:
  ItemSlot* slotAt(int slot) const;
  // The slot while it holds a live item; none once it was disposed.
  ItemSlot* liveSlot(int slot) const;
  ItemSlot& previousOf(int slot) const;
  // A new slot in layer "3" for the record, with the keys every web kind sets; -1 when closing.
  int beginSlot(int recordPosition);
  // The add's last steps: loaded, recorded as the last added item (a web item), played when awaited.
  void finishAdd(int slot, const std::string& ent = "");
  // A local page's add: the page loads into the hidden view now when `ahead`, so that it is ready
  // when its item starts, else at the start; an item after the first is a second longer.
  void loadPageAheadOrAtPlay(int slot, bool ahead, const std::function<std::optional<std::string>()>& address);
  // The start of play every web kind shares: the slot plays, its page step runs and, unless it
  // repeats, its cross-fade; a repeat drops the timers of the run before. None while closing.
  ItemSlot* startPlay(int slot);
  virtual void pageStep(int slot) = 0;
  virtual Incoming crossFadeKind() const = 0;
  void later(double seconds, std::function<void()> task);
  void normalRate();
  // Proof of play: a second after the start for the first item of the run, else now.
  void sendProof(int slot);
  // Almost over: the quick add below 2 s, else the walker unlocked; not after a forced end when asked.
  void armAlmostOver(int slot, double seconds, bool notWhenForced);
  // The end call, once per arming; by default it hands over to the next item or repeats.
  void armEnd(int slot, double seconds, std::function<void(int slot)> onEnd = {});
  // The query of a package page: slot, transitions, length, language, screen and rotation. A page
  // is kept upright (no rotation) on a forced-vertical portrait screen when its item is portrait.
  std::string packagePageQuery(int slot, bool portraitItem) const;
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
  void pageStep(int slot) override { loadOrStart(slot); }
  Incoming crossFadeKind() const override { return Incoming::WebPage; }
  void loadOrStart(int slot);
  void readyWait(int slot);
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
  void pageStep(int slot) override { handOver(slot); }
  Incoming crossFadeKind() const override { return Incoming::Entertainment; }
  void handOver(int slot);
  void loadAtPlay(int slot, const std::string& address);
};

// The kinds shown by a page of the package that plays the item and says when it is over: videos
// and GIFs. Their end call lets the next item start once it has loaded, or repeats the item.
class MediaPageItem : public WebItemBase {
 public:
  using WebItemBase::WebItemBase;
  void add(int recordPosition) override;
  void play(int slot) override;
  bool repeat(int slot) override;

  // The page address of the slot; none (an error reported) when the page is missing.
  virtual std::optional<std::string> pageAddress(int slot) = 0;

 protected:
  // What the kind keeps of the record besides the keys every web kind sets.
  virtual void keepRecord(ItemSlot& slot, const PlayRecord& record) = 0;
  // Whether the page of the previous item on screen serves this slot too.
  virtual bool reusesPageOf(const ItemSlot&) const { return false; }
  // The data object for a page that was preloaded and is ready.
  virtual void initPreloadedPage(int slot) = 0;
  virtual void updatePage(int slot);

 private:
  void pageStep(int slot) override { handOver(slot); }
  Incoming crossFadeKind() const override { return Incoming::MediaPage; }
  void handOver(int slot);
  void loadAtPlay(int slot, const std::string& address);
  void endPoll(int slot);
};

// Kind "video" when the native player is missing: a video page of the package.
class VideoPageItem final : public MediaPageItem {
 public:
  using MediaPageItem::MediaPageItem;
  std::optional<std::string> pageAddress(int slot) override;

 protected:
  void keepRecord(ItemSlot& slot, const PlayRecord& record) override;
  void initPreloadedPage(int slot) override;
};

// Kind "gif" while the web view is active: the GIF page of the package, which a GIF that follows
// a GIF keeps on screen.
class GifPageItem final : public MediaPageItem {
 public:
  using MediaPageItem::MediaPageItem;
  std::optional<std::string> pageAddress(int slot) override;
  // The package's GIF page for the screen as it stands, below the storage root; whether it is there.
  std::string pageFile() const;
  bool pageInstalled() const;
  void playNext(int slot, bool idleCheck) override;
  bool repeat(int slot) override;
  void dispose(int slot, bool alsoClearPrevious) override;

 protected:
  void keepRecord(ItemSlot& slot, const PlayRecord& record) override;
  bool reusesPageOf(const ItemSlot& previous) const override;
  void initPreloadedPage(int slot) override;
  void updatePage(int slot) override;
};

}  // namespace krw
