/*
 * Reacts to download queue events by updating the shell's progress and video download state. A
 * finished queue has its progress reset to the default value. Video also reports each child's
 * opening and closing.
 */
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {

void Upkeep::Download_Queue_main_completeHandler() { app_.shell.downloadProgress("main") = {}; }
void Upkeep::Download_Queue_imagem_completeHandler() { app_.shell.downloadProgress("imagem") = {}; }
void Upkeep::Download_Queue_gif_completeHandler() { app_.shell.downloadProgress("gif") = {}; }

void Upkeep::Download_Queue_video_completeHandler() {
  app_.shell.videoDownloadsDone();
  app_.shell.downloadProgress("video") = {};
  // Passing false keeps this call from scheduling a further round.
  GarbageCollection(false);
}

void Upkeep::Download_Queue_video_childOpenHandler() { app_.shell.videoDownloadOpened(); }

void Upkeep::Download_Queue_video_childCompleteHandler() {
  app_.shell.videoDownloadClosed();
  GarbageCollection(false);
}

// A failed child is closed like a completed one, but its progress entry is left alone.
void Upkeep::Download_Queue_video_errorHandler() { app_.shell.videoDownloadClosed(); }

void Upkeep::Download_Queue_errorHandler(const std::string& queue, const std::string& error) {
  app_.shell.myTrace(kTraceError, "Download_Queue_errorHandler", queue, error);
}

}  // namespace krw
