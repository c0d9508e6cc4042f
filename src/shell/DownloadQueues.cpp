/*
 * Creates the four loader queues and ties their events to the upkeep code, which holds the
 * reactions. The shell keeps the queues, their progress records and the count of open video
 * downloads, and all three start afresh here.
 */
#include <algorithm>

#include "platform/net/LoaderQueue.h"
#include "platform/net/RequestFailure.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {

void Shell::bootDownloadQueues() {
  auto& loop = app_.platform.loop;
  auto& upkeep = app_.upkeep;
  // Shared by the queues other than video. It passes the queue's name on, so that one handler can
  // tell them apart.
  const auto errorHandler = [&upkeep](LoaderQueue& queue, Loader& entry) {
    upkeep.Download_Queue_errorHandler(queue.name(), failedRequestText(entry.response()));
  };

  auto main = std::make_shared<LoaderQueue>(loop, "mainQueue", 2);
  main->onComplete = [&upkeep](LoaderQueue&) { upkeep.Download_Queue_main_completeHandler(); };
  main->onError = errorHandler;

  auto video = std::make_shared<LoaderQueue>(loop, "videoQueue", 1);
  video->onComplete = [&upkeep](LoaderQueue&) { upkeep.Download_Queue_video_completeHandler(); };
  // Video errors go to a handler of their own, which gets neither name nor failure text. This
  // queue also reports the opening and completion of single entries.
  video->onError = [&upkeep](LoaderQueue&, Loader&) { upkeep.Download_Queue_video_errorHandler(); };
  video->onChildOpen = [&upkeep](LoaderQueue&, Loader&) { upkeep.Download_Queue_video_childOpenHandler(); };
  video->onChildComplete = [&upkeep](LoaderQueue&, Loader&) { upkeep.Download_Queue_video_childCompleteHandler(); };

  auto imagem = std::make_shared<LoaderQueue>(loop, "imagemQueue", 2);
  imagem->onComplete = [&upkeep](LoaderQueue&) { upkeep.Download_Queue_imagem_completeHandler(); };
  imagem->onError = errorHandler;

  auto gif = std::make_shared<LoaderQueue>(loop, "gifQueue", 1);
  gif->onComplete = [&upkeep](LoaderQueue&) { upkeep.Download_Queue_gif_completeHandler(); };
  gif->onError = errorHandler;

  // Both maps use the same four keys, so a queue and its progress are found under one name; the
  // names given to the queues themselves differ, as in "mainQueue".
  Download_Queue = {{"main", main}, {"video", video}, {"imagem", imagem}, {"gif", gif}};
  Download_Progress = {{"main", {}}, {"video", {}}, {"imagem", {}}, {"gif", {}}};
  Download_Queue_video_i_internal_count_in_queue = 0;
}

// An error of an entry that never opened would drive the count below 0; it counts open
// downloads, so it stops at 0.
void Shell::videoDownloadClosed() {
  Download_Queue_video_i_internal_count_in_queue = std::max(0, Download_Queue_video_i_internal_count_in_queue - 1);
}

}  // namespace krw
