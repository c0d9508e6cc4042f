#pragma once
#include <string>

#include "shell/SettingConstants.h"

namespace krw {

class PlayerApp;

// What stands in the native media-player field: no view, the placeholder mark of the
// recreate-on-play mode (the view is made at each play), or a view.
enum class MediaPlayerVideoField { None, Placeholder, View };

// Subsystem 5, the native item players: frame rates, cross-fade and video settings, and the
// native media player's state.
class Players {
 public:
  explicit Players(PlayerApp& app) : app_(app) {}
  Players(const Players&) = delete;
  Players& operator=(const Players&) = delete;

  // ---- frame rates
  int Global_normalFramerate = 12;
  int Global_idleFramerate = 5;
  int Global_videoFramerate = 60;
  int Global_videoMediaPlayerFramerate = 30;
  int Global_videoMediaPlayerFramerateIDLE = 3;

  // ---- settings
  bool Global_usarTransicao = true;
  bool Global_usarStageVideo = true;
  bool Global_usarReproducaoOtimizada = false;
  std::string Global_ContentScaleMode = "proportionalInside";
  int Global_audioHabilitado_status = Global_audioHabilitado_status_HABILITADO;
  std::string Global_videoPlayerDecoder = Global_videoPlayerDecoder_RUNTIME;

  // ---- media-player state
  bool Global_MediaPlayer_recriarOnPlay = false;
  bool Global_MediaPlayerVideoDisponivel = false;
  MediaPlayerVideoField Global_MediaPlayerVideo = MediaPlayerVideoField::None;
  bool Global_StageVideoDisponivel = false;
  bool Global_OneStageVideo = false;
  bool Global_MediaPlayerVideoAtivo = false;
  bool Global_MediaPlayer_isPaused = false;
  bool Global_MediaPlayer_capturaDeTela_emAndamento = false;
  bool _Global_netStream_Disponivel = true;
  bool Global_suavidade_em_transicao_de_videos = true;
  bool Global_mediaplayer_AutoPlay_or_WaitToLoad = true;
  int Global_mediaplayer_ERROR_INTERNAL_count = 0;

  void _mediaplayer_resize(int x = 0, int y = 0, int width = 0, int height = 0);

 private:
  PlayerApp& app_;
};

}  // namespace krw
