/*
 * Reacts to the events of the download queues and keeps the shell's progress figures and its count
 * of open video downloads in step with them. An opened video adds one to the count, a completed or
 * failed one takes one off, and the end of the whole queue sets it to zero.
 */
#include <algorithm>

#include "shell/PlayerApp.h"
#include "upkeep/FirstNonEmpty.h"

namespace krw {

// Returns an owned copy, so the result doesn't depend on the life of the viewed texts; an empty
// list gives nullopt, like a list of empty texts.
std::optional<std::string> getFirstNonEmpty(std::initializer_list<std::string_view> texts) {
  for (const auto text : texts) {
    if (!text.empty()) return std::string(text);
  }
  return std::nullopt;
}

void Upkeep::resetDownloadProgress(const std::string& queue) { app_.shell.Download_Progress[queue] = DownloadBytes{}; }

void Upkeep::Download_Queue_main_completeHandler(LoaderQueue&) { resetDownloadProgress("main"); }
void Upkeep::Download_Queue_imagem_completeHandler(LoaderQueue&) { resetDownloadProgress("imagem"); }
void Upkeep::Download_Queue_gif_completeHandler(LoaderQueue&) { resetDownloadProgress("gif"); }

void Upkeep::Download_Queue_errorHandler(LoaderQueue&, Loader&) {
  app_.shell.myTrace(kTraceError, "Download_Queue_errorHandler: a download failed");
}

void Upkeep::Download_Queue_video_completeHandler(LoaderQueue&) {
  // Zeroed outright, so a miscount from single events can't carry over into the next batch.
  app_.shell.Download_Queue_video_i_internal_count_in_queue = 0;
  resetDownloadProgress("video");
  GarbageCollection(false);
}

void Upkeep::Download_Queue_video_errorHandler(LoaderQueue&, Loader&) {
  // A failure is reported also for a download that never opened: the count stays at 0 or above.
  auto& count = app_.shell.Download_Queue_video_i_internal_count_in_queue;
  count = std::max(0, count - 1);
}

void Upkeep::Download_Queue_video_childOpenHandler(LoaderQueue&, Loader&) {
  app_.shell.Download_Queue_video_i_internal_count_in_queue += 1;
}

void Upkeep::Download_Queue_video_childCompleteHandler(LoaderQueue&, Loader&) {
  auto& count = app_.shell.Download_Queue_video_i_internal_count_in_queue;
  // A count of 2 becomes 1, and 0 stays 0.
  count = std::max(0, count - 1);
  GarbageCollection(false);
}

void Upkeep::restartAppWatchdog() {
  // No monitor program runs beside the player here: the whole restart is the player's own.
  disposeAll_and_restartApp();
}

void Upkeep::rebootPc() { app_.shell.myTrace(kTraceInfo, "rebootPc: the device is not rebooted by the player"); }

}  // namespace krw
