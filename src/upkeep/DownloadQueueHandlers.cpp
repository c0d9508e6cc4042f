#include <algorithm>

#include "shell/PlayerApp.h"

namespace krw {

namespace {
void resetCounters(Shell& shell, const char* queue) { shell.Download_Progress[queue] = {}; }
}  // namespace

void Upkeep::Download_Queue_main_completeHandler() { resetCounters(app_.shell, "main"); }
void Upkeep::Download_Queue_imagem_completeHandler() { resetCounters(app_.shell, "imagem"); }
void Upkeep::Download_Queue_gif_completeHandler() { resetCounters(app_.shell, "gif"); }

void Upkeep::Download_Queue_video_completeHandler() {
  app_.shell.Download_Queue_video_i_internal_count_in_queue = 0;
  resetCounters(app_.shell, "video");
  GarbageCollection(false);
}

void Upkeep::Download_Queue_video_childOpenHandler() { ++app_.shell.Download_Queue_video_i_internal_count_in_queue; }

// An error of an entry that never opened would drive the count below 0; it counts open
// downloads, so it stops at 0.
void Upkeep::Download_Queue_video_childCompleteHandler() {
  auto& count = app_.shell.Download_Queue_video_i_internal_count_in_queue;
  count = std::max(0, count - 1);
  GarbageCollection(false);
}

void Upkeep::Download_Queue_video_errorHandler() {
  auto& count = app_.shell.Download_Queue_video_i_internal_count_in_queue;
  count = std::max(0, count - 1);
}

void Upkeep::Download_Queue_errorHandler(const std::string& queue, const std::string& error) {
  app_.shell.myTrace(kTraceError, "Download_Queue_errorHandler", queue, error);
}

}  // namespace krw
