/*
 * Turns the playlist's type text and its player flags into one item kind, and groups kinds for
 * callers. Slots and play records share the same mapping, so an item resolves alike when added and
 * when played, provided its type and flags were carried over. Matching is exact and
 * case-sensitive; unknown or empty text gives no kind.
 */
#include "engine/ItemKinds.h"

#include "engine/EngineRecords.h"

namespace krw {

bool isMediaType(std::string_view type) { return type == "imagem" || type == "video" || type == "gif"; }
bool isWebType(std::string_view type) { return type == "webview" || type == "entretenimentowebview"; }

std::optional<ItemKind> itemKindOf(std::string_view tipo, bool video_mediaplayer, bool videoinwebview,
                                   bool gifinwebview) {
  if (tipo == "video") {
    // The order matters: with both flags set the media player wins, and with neither the runtime
    // player takes the video.
    if (video_mediaplayer) return ItemKind::VideoMediaPlayer;
    if (videoinwebview) return ItemKind::VideoInWebview;
    return ItemKind::RuntimeVideo;
  }
  if (tipo == "imagem") return ItemKind::Photo;
  if (tipo == "gif") return gifinwebview ? ItemKind::GifInWebview : ItemKind::Gif;
  if (tipo == "webview") return ItemKind::Webview;
  if (tipo == "entretenimentowebview") return ItemKind::Entertainment;
  if (tipo == "entretenimento") return ItemKind::ComposedScreen;
  return std::nullopt;
}

std::optional<ItemKind> itemKindOf(const ItemSlot& slot) {
  return itemKindOf(slot.tipo, slot.video_mediaplayer, slot.videoinwebview, slot.gifinwebview);
}

bool isWebKind(std::optional<ItemKind> kind) { return kind == ItemKind::Webview || isLocalWebKind(kind); }

// Leaves out the plain web view kind, which only the wider test above accepts.
bool isLocalWebKind(std::optional<ItemKind> kind) {
  return kind == ItemKind::Entertainment || kind == ItemKind::GifInWebview || kind == ItemKind::VideoInWebview;
}

bool isVideoKind(std::optional<ItemKind> kind) {
  return kind == ItemKind::RuntimeVideo || kind == ItemKind::VideoMediaPlayer || kind == ItemKind::VideoInWebview;
}

std::optional<ItemKind> addKindOf(const PlayRecord& record) {
  // An entertainment page carries no location; every other kind needs one. No player exists
  // for "function" items, so their records, like empty ones, lead to no add.
  if (record.type == "entretenimentowebview") return ItemKind::Entertainment;
  // Only a missing resource stops here; an empty string still counts as present.
  if (!record.resource) return std::nullopt;
  // An unset web view flag counts as false, so such a video falls to the runtime player unless the
  // media player flag is set.
  return itemKindOf(record.type, record.video_mediaplayer, record.videoinwebview.value_or(false), record.gifinwebview);
}

}  // namespace krw
