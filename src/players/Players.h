#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/display/Geometry.h"
#include "platform/media/MediaPlayerView.h"
#include "players/PictureCache.h"
#include "shell/SettingConstants.h"

namespace krw {

class Loader;
class PlayerApp;
class PhotoItem;
class GifItem;
class RuntimeVideoItem;
class ComposedScreenItem;
class NativeVideoItem;
struct ItemSlot;
struct PlayRecord;

// What the dispatcher hands the template items: the play record's values and its sub-playlist's.
struct TemplateItem {
  int indexItemAtual = 0;  // the record's place in the ring of play records
  std::string subxmlname;  // the sub-playlist key
  std::string path;        // the template file's location
  std::optional<double> width;
  std::optional<double> height;
  std::optional<double> length;  // seconds
  std::string name;
  std::string title;
  std::string description;
  std::string resourcepath;  // the item's cached file
  std::string resourcepath_cachename;
  std::string numitems;
  std::optional<double> lengthtotal;  // numitems x length, rounded
};

// What stands in the native media-player field: no view, the placeholder mark of the
// recreate-on-play mode (the view is made at each play), or a view.
enum class MediaPlayerVideoField { None, Placeholder, View };

// Subsystem 5, the native item players: frame rates, cross-fade and video settings, and the
// native media player's state.
class Players {
 public:
  explicit Players(PlayerApp& app);
  ~Players();
  Players(const Players&) = delete;
  Players& operator=(const Players&) = delete;

  // ---- frame rates
  int Global_normalFramerate = 12;
  int Global_idleFramerate = 5;
  int Global_videoFramerate = 60;
  int Global_videoMediaPlayerFramerate = 30;

  // ---- settings
  bool Global_usarTransicao = true;
  bool Global_usarStageVideo = true;
  bool Global_usarReproducaoOtimizada = false;
  std::string Global_ContentScaleMode = "proportionalInside";
  // How pictures and runtime videos fit the screen: the setting's mode, inside for any other text.
  ScaleMode contentScaleMode() const;
  int Global_audioHabilitado_status = Global_audioHabilitado_status_HABILITADO;
  std::string Global_videoPlayerDecoder = Global_videoPlayerDecoder_RUNTIME;

  // ---- media-player state
  bool Global_MediaPlayer_recriarOnPlay = false;
  bool Global_MediaPlayerVideoDisponivel = false;
  MediaPlayerVideoField Global_MediaPlayerVideo = MediaPlayerVideoField::None;
  bool Global_StageVideoDisponivel = false;
  int Global_mediaplayer_ERROR_INTERNAL_count = 0;
  std::optional<double> Global_MediaPlayer_setVolumePending;  // handed to the view at its next ready or playing event
  int Global_MediaPlayerVideo_indexAtualEmExecucao = 0;       // the slot the view plays

  // ---- hardware video plane: never offered by this runtime, so both are false in every run
  bool podeUsarStageVideo() const { return Global_StageVideoDisponivel && Global_usarStageVideo; }
  bool podeUsarReproducaoVideosOtimizada() const { return podeUsarStageVideo() && Global_usarReproducaoOtimizada; }

  // The runtime-video item kind, for its hooks and the decoder stream.
  RuntimeVideoItem& runtimeVideo() { return *runtimeVideo_; }
  // The composed-screen kind: its play lists, add and change, and its template slots.
  ComposedScreenItem& composedScreen() { return *composedScreen_; }

  // ---- pictures and animations decoded for the screen, kept for their next load: room for two
  // still pictures at 1920x1080, so that two pictures taking turns are decoded once, at the cost
  // of at most one picture beside those on screen (keeping a longer playlist costs more than
  // decoding it again).
  static constexpr size_t kKeptPictureBytes = size_t{2} * 1920 * 1080 * 4;
  PictureCache pictures{kKeptPictureBytes};
  // Screen-sized copies of large pictures on disk (a few hundred kilobytes each), so that a
  // large photo is decoded in full only the first time it is shown.
  static constexpr uint64_t kScreenCopyBytes = uint64_t{64} << 20;

  // ---- containers
  // Hides layers "0" to "3" at once.
  void _enviarContainers_ParaTras();
  // The cross-fade that starts a still item in the slot against the slot before it; the
  // resting rate applies once it stands alone on screen.
  void stillItemCrossFade(int slot, bool hideAllLayers, double restingRate);

  // ---- the native media-player view: one view above the display, shared by the native videos
  void _mediaplayer_criar(int x = 0, int y = 0, int width = 0, int height = 0);
  void _mediaplayer_carregar(const std::string& path, int volume = 1);
  void _mediaplayer_play();
  void _mediaplayer_pause();
  void _mediaplayer_repeat();
  void _mediaplayer_resize(int x = 0, int y = 0, int width = 0, int height = 0);
  void _mediaplayer_visibility(bool show);
  void _mediaplayer_dispose();
  bool mediaplayer_esta_reproduzindo() const;
  // A screenshot while a native video plays: a thumbnail of its file at the moment on screen.
  void mediaplayer_screenshot();
  // True when the view handle is empty: no view, and no placeholder of the recreate-on-play mode.
  bool mediaPlayerHandleEmpty() const { return Global_MediaPlayerVideo == MediaPlayerVideoField::None; }

  // ---- the view's events
  void _mediaplayer_READY();
  void _mediaplayer_PLAYINGSTATE();
  void _mediaplayer_PROGRESS(double current, double total);
  void _mediaplayer_ERROR(int code, const std::string& description);
  void _mediaplayer_COMPLETE();
  void _mediaPlayer_GENERAL(MediaPlayerEventType type);
  void _mediaplayer_ERROR_INTERNAL();

  // A fade of the layer, or at once with transitions off; then the completion.
  void fadeLayer(const std::string& key, double alpha, std::function<void()> onComplete = {});

  // ---- the movie template of a sub-playlist: one copy in the cache, downloaded when missing
  void loader_cache(const std::string& subxml_name, const std::string& cat, const std::string& cachename,
                    const std::string& resource_path);
  // ---- template items: shown in no template in this system, so passed over
  void loader_addToTimeline(const TemplateItem& item);
  void loader_changeTimeline(const TemplateItem& item);

 private:
  void setFrameRate(double fps);

  void mediaPlayerEvent(const MediaPlayerEvent& event);
  void loadIntoView(const std::string& path, int volume);
  void handPendingVolume();
  ItemSlot* mediaPlayerSlot();
  const ItemSlot* mediaPlayerSlot() const;
  PlayRecord& recordOf(const ItemSlot& slot);
  // The playback errors of the cached file: three are tolerated, the fourth deletes it.
  void countDamagedFile(const PlayRecord& record);
  void endMediaPlayerItem(ItemSlot& slot);

  struct TemplateFile {
    std::string subxml_name;
    std::string cat;
    std::string cachename;
    std::string resource_path;
  };
  void downloadTemplate(const TemplateFile& file);
  void templateDownloaded(const TemplateFile& file, const Loader& loader);
  void templateAttemptFailed(const TemplateFile& file);
  void templateReady(const std::string& subxml_name, const std::string& location);

  // Only the subsystem's own code reads and writes these.
  int Global_videoMediaPlayerFramerateIDLE = 3;
  bool Global_MediaPlayerVideoAtivo = false;
  bool Global_MediaPlayer_isPaused = false;
  bool Global_mediaplayer_AutoPlay_or_WaitToLoad = true;

  PlayerApp& app_;
  std::unique_ptr<PhotoItem> photo_;
  std::unique_ptr<GifItem> gif_;
  std::unique_ptr<RuntimeVideoItem> runtimeVideo_;
  std::unique_ptr<NativeVideoItem> nativeVideo_;
  std::unique_ptr<ComposedScreenItem> composedScreen_;
  std::unique_ptr<MediaPlayerView> mediaPlayerView_;
  int mediaPlayerLoads_ = 0;                                        // the delayed steps of an older load do nothing
  std::map<std::string, std::shared_ptr<Loader>> templateLoaders_;  // by template address
};

}  // namespace krw
