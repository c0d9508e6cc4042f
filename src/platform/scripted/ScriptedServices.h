#pragma once
#include "platform/BackendCore.h"
#include "platform/scripted/ScriptedMediaFiles.h"
#include "platform/scripted/ScriptedMediaPlayer.h"
#include "platform/scripted/ScriptedRuntimeVideo.h"
#include "platform/scripted/ScriptedTemplateHost.h"
#include "platform/scripted/ScriptedWebView.h"

namespace krw {

// The scripted web view, media players and template host, for the backends that have no real
// ones (sim and headless); a test scripts what their files and pages do.
struct ScriptedServices {
  explicit ScriptedServices(EventLoop& loop)
      : mediaPlayer(loop, mediaFiles), runtimeVideo(loop, mediaFiles), webView(loop), templates(loop) {}
  ScriptedServices(const ScriptedServices&) = delete;
  ScriptedServices& operator=(const ScriptedServices&) = delete;

  BackendMedia media() { return {webView, runtimeVideo, mediaPlayer, templates}; }

  ScriptedMediaFiles mediaFiles;
  ScriptedMediaPlayer mediaPlayer;
  ScriptedRuntimeVideo runtimeVideo;
  ScriptedWebView webView;
  ScriptedTemplateHost templates;
};

}  // namespace krw
