#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/ItemKinds.h"
#include "players/TemplateContract.h"

namespace krw {

class PlayerApp;

// Composed screens: the entries of type "multielements" of a sub-playlist, shown one after
// another inside the sub-playlist's movie template, each filling the template's element objects
// with its texts and pictures.
//
// The record model. The walker builds no play record for such entries, so the ring of 30 play
// records never holds a composed screen and the dispatcher never routes to this kind. A
// composed-screen record lives instead in a play list of this kind, `playLists`, under a play-list
// key; it carries its sub-items itself, and the add and change operations find it by that key and
// its index. The add takes its slot from the engine's ring of five like every other kind, so slot
// numbers stay 0 to 4 and "the slot before" is the ring's previous slot; the record notes the slot
// in `indexarraychildrens`, which is how a change of the same screen finds it. The keys a
// composed screen adds to its `ItemSlot` live in the slot's loader, a `ComposedSlot`; its
// `disposed` mark takes the ring's form (-1 live, 0 disposed).

struct ComposedElement {
  std::string elementname;
  std::string type;      // "texto", "imagem" or "video" (loaded as a picture)
  std::string resource;  // the text itself, or the picture's address
  std::string cachename;
  double width = 0;
  double height = 0;
  std::string h_align;
  std::string v_align;
};

struct ComposedSubItem {
  std::string cat;
  std::string name;
  std::string hash;
  std::string info;
  std::vector<ComposedElement> elements;
};

struct ComposedScreenRecord {
  std::string hash;  // the sub-playlist key: names the template
  std::string name;
  std::string info;
  std::optional<double> length;  // seconds per sub-item
  std::vector<ComposedSubItem> subitems;
  int indexarraychildrens = -1;  // the slot that shows the record
};

// One sub-item made ready inside the slot.
struct PreparedSubItem {
  std::string cat;
  std::string name;
  std::string hash;
  std::string info;
  std::vector<TemplateObject> elements;  // its pictures that loaded
  bool carregado = false;
  std::vector<TemplateObject> tweenin;
  std::vector<TemplateObject> tweenout;
};

// The composed screen's own keys of its slot, and the template it shows.
class ComposedSlot final : public SlotLoader {
 public:
  std::unique_ptr<TemplateContract> loader;
  std::string location;  // the template file's location
  std::vector<PreparedSubItem> subitems;
  bool alternador = true;                // the first set was filled last
  int total = 0;                         // elements expected in the preparation under way
  int carregados = 0;                    // elements ready in it
  std::vector<TemplateObject> incoming;  // what that preparation reveals or fades in
  bool changing_em_andamento = false;
  bool chamarproximoitem = false;
  std::string chaveItemXMLToPlay;
  int indexItemXMLToPlay = 0;
  int index_subitems = -1;
  int templateFails = 0;
  Delay poll;     // the readiness poll of the preparation under way
  Delay endPoll;  // the end-of-item poll

  // A record replaced without being disposed leaves no poll running.
  ~ComposedSlot() override { stopPolls(); }
  void dispose() override;
  bool disposed() const override { return disposed_; }

 private:
  void stopPolls();
  bool disposed_ = false;
};

// A play-list entry of the queueing steps.
struct ComposedQueueEntry {
  bool carregado = false;
  std::optional<double> length;
  std::string type = "multi";
  int index = 0;
  std::string cat;
  std::string name;
  std::string subxml_name;
  std::vector<ComposedElement> elements;
};

// The counters that the queueing steps wait for: resources of an entry, and those cached.
struct MultiElementsCount {
  int totalresources = 0;
  int carregados = 0;
};

// The composed-screen kind: slots of kind "entretenimento".
class ComposedScreenItem final : public ItemKindPlayer {
 public:
  explicit ComposedScreenItem(PlayerApp& app) : app_(app) {}

  std::map<std::string, std::vector<ComposedScreenRecord>> playLists;

  void multielements_addToTimeline(const std::string& key, int index);
  void multielements_changeTimeline(const std::string& key, int index, int position = -1,
                                    bool forcarPlayProximoItem = false);
  void playEntretenimento(int indexAtualEmExecucao, bool changeSubItem = false);
  void _entretenimento_dispose(int indexAtualEmExecucao);

  // ---- queueing steps of a list-based play list
  std::map<std::string, std::vector<ComposedQueueEntry>> queue;  // by sub-playlist key
  std::map<std::string, MultiElementsCount> Global_SubXMLMultiElementsCarregados;
  int queuedEntries = 0;
  void multielements_cacheAndAddToPlay(int position, const std::string& cat, const std::string& name,
                                       std::optional<double> length, const std::string& subxml_name,
                                       const std::vector<ComposedElement>& elements);
  void multielements_addToPlay(const std::string& key, int index);

  // ---- the kind's operations, as the engine calls them
  void add(int recordPosition) override;
  void play(int slot) override;
  void playNext(int slot, bool idleCheck) override;
  bool repeat(int slot) override;
  void dispose(int slot, bool alsoClearPrevious) override;

 private:
  enum class Fill { Add, FirstSet, SecondSet };
  ComposedScreenRecord* record(const std::string& key, int index);
  ItemSlot* slotAt(int slot);
  std::shared_ptr<ComposedSlot> composedAt(int slot);
  void loadTemplate(int slot, const std::shared_ptr<ComposedSlot>& screen, const std::string& container);
  void templateLoaded(int slot, const std::shared_ptr<ComposedSlot>& screen, std::unique_ptr<TemplateInstance> t);
  void dropSlot(int slot, bool countFailure);
  void place(const std::shared_ptr<ComposedSlot>& screen, const ComposedScreenRecord& owner, const ComposedSubItem& sub,
             Fill fill);
  void placeText(ComposedSlot& screen, const ComposedElement& e, Fill fill);
  void placePicture(const std::shared_ptr<ComposedSlot>& screen, const ComposedScreenRecord& owner,
                    const ComposedSubItem& sub, const ComposedElement& e, Fill fill);
  void loadPicture(const std::shared_ptr<ComposedSlot>& screen, TemplateObject clip, const std::string& path,
                   const PictureBox& box, bool startOpaque, size_t prepared, int attempt);
  void addReady(int slot, const std::shared_ptr<ComposedSlot>& screen);
  void changeReady(int slot, const std::shared_ptr<ComposedSlot>& screen, std::vector<TemplateObject> out, bool forcar);
  void showSwap(int slot, ComposedSlot& screen);
  void swapIn(int slot);
  void endOfItem(int slot);
  void endPollTick(int slot, int& misses);
  void queueEntry(const std::string& key, ComposedQueueEntry entry);
  bool resourcesLoaded(const std::string& key) const;
  void playLog(const std::string& info);

  PlayerApp& app_;
  std::map<std::string, Delay> queuePolls_;  // by counter key
};

}  // namespace krw
