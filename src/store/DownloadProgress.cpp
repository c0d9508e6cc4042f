/*
 * Answers progress questions from the shell's counters and loader lists, for one queue or for all
 * of them together. Each query first turns its key into a list of queues, then adds up what these
 * hold.
 */
#include "platform/net/LoaderQueue.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"

namespace krw {

namespace {
constexpr const char* kQueueKeys[] = {"main", "video", "imagem", "gif"};
using Counters = std::map<std::string, Shell::DownloadProgress>;

std::vector<std::string> selectedQueues(const std::string& key) {
  // An empty key means every queue; an unknown one selects none, so the sums and the count come
  // out as 0.
  if (key.empty()) return {std::begin(kQueueKeys), std::end(kQueueKeys)};
  if (std::find(std::begin(kQueueKeys), std::end(kQueueKeys), key) != std::end(kQueueKeys)) return {key};
  return {};
}

double sumOf(const Counters& counters, const std::string& queue, double Shell::DownloadProgress::*field) {
  double sum = 0;
  for (const auto& key : selectedQueues(queue)) {
    if (const auto it = counters.find(key); it != counters.end()) sum += it->second.*field;
  }
  return sum;
}
}  // namespace

// The player's own counters, not the queues' figures: estimates stand for the sizes, so a
// queue's share may pass 1.
double Store::get_Download_Progress_OverralDownloadProgress(const std::string& queue) const {
  const auto& progress = app_.shell.downloadProgressByQueue();
  double sum = 0;
  for (const auto& key : selectedQueues(queue)) {
    const auto it = progress.find(key);
    // A queue with no counters or a zero total counts as complete, which also keeps the division
    // below from dividing by zero.
    const bool nothingToWaitFor = it == progress.end() || it->second.bytesTotal == 0;
    sum += nothingToWaitFor ? 1 : it->second.bytesLoaded / it->second.bytesTotal;
  }
  // The 4 has to match the length of kQueueKeys. With video at 50 of 200 bytes and the others
  // idle, the result is (1 + 0.25 + 1 + 1) / 4 = 0.8125.
  return sum / (queue.empty() ? 4 : 1);
}

double Store::get_Download_Progress_DownloadBytesLoaded(const std::string& queue) const {
  return sumOf(app_.shell.downloadProgressByQueue(), queue, &Shell::DownloadProgress::bytesLoaded);
}

double Store::get_Download_Progress_DownloadBytesTotal(const std::string& queue) const {
  return sumOf(app_.shell.downloadProgressByQueue(), queue, &Shell::DownloadProgress::bytesTotal);
}

int Store::getDownloadChildrens(const std::string& queue) const {
  int count = 0;
  for (const auto& key : selectedQueues(queue)) {
    if (const auto* loaders = app_.shell.downloadQueue(key)) count += static_cast<int>(loaders->size());
  }
  return count;
}

}  // namespace krw
