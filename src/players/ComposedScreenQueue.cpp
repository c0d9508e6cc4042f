/*
 * Holds back entries of a list-based play list until their resources are cached, then queues them
 * under their sub-playlist key. An entry that is ready goes straight to queueEntry; any other gets
 * a repeating poll that ends there too. queueEntry appends it and passes its index to
 * multielements_addToPlay, which marks it loaded and starts the timeline for the first entry
 * queued.
 */
#include "engine/Engine.h"
#include "players/ComposedScreen.h"
#include "shell/PlayerApp.h"

namespace krw {
namespace {

constexpr double kQueuePollSeconds = 1.3;
constexpr int kQueuePolls = 5;

ComposedQueueEntry entryOf(int position, const std::string& cat, const std::string& name, std::optional<double> length,
                           const std::string& subxml_name, const std::vector<ComposedElement>& elements) {
  ComposedQueueEntry entry;
  entry.length = length;
  entry.index = position;
  entry.cat = cat;
  entry.name = name;
  entry.subxml_name = subxml_name;
  entry.elements = elements;
  return entry;
}

}  // namespace

// The counters of an entry live under the sub-playlist key followed by the entry's name.
bool ComposedScreenItem::resourcesLoaded(const std::string& key) const {
  const auto it = Global_SubXMLMultiElementsCarregados.find(key);
  // A key without counters reads as 0 of 0, so an entry with nothing to load is ready at once.
  const MultiElementsCount count = it == Global_SubXMLMultiElementsCarregados.end() ? MultiElementsCount{} : it->second;
  return count.totalresources == count.carregados;
}

void ComposedScreenItem::multielements_cacheAndAddToPlay(int position, const std::string& cat, const std::string& name,
                                                         std::optional<double> length, const std::string& subxml_name,
                                                         const std::vector<ComposedElement>& elements) {
  const std::string key = subxml_name + name;
  ComposedQueueEntry entry = entryOf(position, cat, name, length, subxml_name, elements);
  if (resourcesLoaded(key)) {
    queueEntry(subxml_name, std::move(entry));
    return;
  }
  if (isLive(queuePolls_[key])) return;   // one wait per entry at a time
  auto polls = std::make_shared<int>(0);  // the timer runs a copy of its task each time
  queuePolls_[key] = app_.platform.timers.repeatCall(kQueuePollSeconds, [this, key, entry, polls] {
    // The first four unsuccessful polls return; the fifth falls through, so after about 6.5
    // seconds the entry is queued even with resources outstanding.
    if (!resourcesLoaded(key) && ++*polls < kQueuePolls) return;
    killAndClear(queuePolls_[key]);
    queueEntry(entry.subxml_name, entry);
  });
}

void ComposedScreenItem::queueEntry(const std::string& key, ComposedQueueEntry entry) {
  auto& list = queue[key];
  list.push_back(std::move(entry));
  multielements_addToPlay(key, static_cast<int>(list.size()) - 1);
}

void ComposedScreenItem::multielements_addToPlay(const std::string& key, int index) {
  auto& list = queue[key];
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  list[static_cast<size_t>(index)].carregado = true;
  // The count runs across all keys, so a second sub-playlist does not create the timeline again.
  if (++queuedEntries == 1) app_.engine.createTimeline();
}

}  // namespace krw
