#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace krw {

class Engine;
struct ItemSlot;
struct PlayRecord;

// The item kinds: the kind text of a record or slot together with the flags that choose the
// player for videos and GIFs.
enum class ItemKind {
  Photo,             // "imagem"
  Gif,               // "gif"
  GifInWebview,      // "gif" with `gifinwebview`
  VideoMediaPlayer,  // "video" with `video_mediaplayer`
  VideoInWebview,    // "video" with `videoinwebview`
  RuntimeVideo,      // "video" otherwise
  Webview,           // "webview": web page, web video, live stream
  Entertainment,     // "entretenimentowebview"
  ComposedScreen,    // "entretenimento": a movie template filled with sub-items
};
inline constexpr size_t kItemKindCount = 9;

// Playlist item types: pictures, GIFs and videos shown from the cache, and the two web types.
bool isMediaType(std::string_view type);
bool isWebType(std::string_view type);

// The kind of a slot by its `tipo` and flags; none for any other `tipo`, a free slot included.
// The native player is tested before the web view.
std::optional<ItemKind> itemKindOf(std::string_view tipo, bool video_mediaplayer, bool videoinwebview,
                                   bool gifinwebview);
std::optional<ItemKind> itemKindOf(const ItemSlot& slot);

// The kinds drawn by the web view, and among them those whose page is a local file of the
// entertainment package.
bool isWebKind(std::optional<ItemKind> kind);
bool isLocalWebKind(std::optional<ItemKind> kind);
// A video, whichever player shows it.
bool isVideoKind(std::optional<ItemKind> kind);

// The kind whose add operation takes a play record; none when the record leads to no add.
std::optional<ItemKind> addKindOf(const PlayRecord& record);

// The five operations every item kind provides. The engine calls them only through its
// dispatch table.
class ItemKindPlayer {
 public:
  virtual ~ItemKindPlayer() = default;
  // Loads the play record at that position into a new slot.
  virtual void add(int recordPosition) = 0;
  // Shows the slot's item.
  virtual void play(int slot) = 0;
  // Hands over to the loaded slot that follows the ending one.
  virtual void playNext(int slot, bool idleCheck) = 0;
  // Replays the slot in place; false when the slot was disposed.
  virtual bool repeat(int slot) = 0;
  // Releases the slot's item once.
  virtual void dispose(int slot, bool alsoClearPrevious) = 0;
  // Holds and releases the media of the item on screen with the timeline; kinds without
  // media of their own have nothing to hold.
  virtual void pause(int) {}
  virtual void resume(int) {}
};

// The rule for kinds that have no player in this build: their add passes the record over, so
// the walker goes on; they fill no slot, so their other operations have nothing to act on.
std::unique_ptr<ItemKindPlayer> passOverKind(Engine& engine);

}  // namespace krw
