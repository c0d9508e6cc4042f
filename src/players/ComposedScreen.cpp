/*
 * Shows a composed screen in one of the engine's slots and prepares its later sub-items inside the
 * same template. An add takes a slot, loads the template, fills it with the first sub-item and
 * polls until carregados equals total; a change switches to the template's other element set,
 * fills that and polls in the same way. Both fill through place, whose text and picture steps move
 * the two counters and collect in incoming the objects to reveal. Callbacks that work on a screen
 * hold it weakly and do nothing once it is gone or disposed.
 */
#include "players/ComposedScreen.h"

#include "engine/Engine.h"
#include "platform/codec/Md5.h"
#include "players/PictureLoader.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

constexpr double kReadinessPollSeconds = 1;
constexpr int kReadinessMisses = 11;
constexpr double kTemplateRetrySeconds = 1.1;
constexpr int kTemplateAttempts = 3;
constexpr int kPictureAttempts = 3;
constexpr double kPictureLoadDelay = 0.25;
constexpr double kMissingPictureCacheDelay = 0.5;
constexpr double kDropSteps = 0.5;
constexpr double kRevealDelayAfterFirstSlot = 2.5;

}  // namespace

// Shared by dispose and the destructor, so a poll ends with its slot whichever way the slot goes.
void ComposedSlot::stopPolls() {
  killAndClear(poll);
  killAndClear(endPoll);
}

void ComposedSlot::dispose() {
  stopPolls();
  // The template is released but the pointer stays set, so a late callback has to test disposed()
  // and not just loader.
  if (loader) loader->release();
  disposed_ = true;
}

// Gives null for an unknown key or an index outside the list. The pointer leads into the vector in
// playLists, so it must not be kept across a change to that list.
ComposedScreenRecord* ComposedScreenItem::record(const std::string& key, int index) {
  const auto list = playLists.find(key);
  if (list == playLists.end() || index < 0 || index >= static_cast<int>(list->second.size())) return nullptr;
  return &list->second[static_cast<size_t>(index)];
}

ItemSlot* ComposedScreenItem::slotAt(int slot) { return app_.engine.slotAt(slot); }

std::shared_ptr<ComposedSlot> ComposedScreenItem::composedAt(int slot) {
  ItemSlot* s = slotAt(slot);
  // The cast gives null when the slot holds another kind's loader, so callers need one null test
  // for both an empty and a foreign slot.
  return s ? std::dynamic_pointer_cast<ComposedSlot>(s->loader) : nullptr;
}

void ComposedScreenItem::multielements_addToTimeline(const std::string& key, int index) {
  if (app_.shell.Global_appIraFechar) return;
  ComposedScreenRecord* r = record(key, index);
  // An empty record is refused here because the code below takes the front sub-item without a
  // further check.
  if (!r || r->subitems.empty()) {
    app_.shell.myTrace(kTraceError, "multielements_addToTimeline: no such record", key, index);
    app_.engine.passOverRecord();
    return;
  }
  Engine& engine = app_.engine;
  const int slot = engine.getNewIndex_to_Global_arrayChildrens();
  auto screen = std::make_shared<ComposedSlot>();
  screen->chaveItemXMLToPlay = key;
  screen->indexItemXMLToPlay = index;
  const ComposedSubItem& first = r->subitems.front();
  screen->subitems.push_back({first.cat, first.name, first.hash, first.info, {}, false, {}, {}});
  const SubPlaylistState* state = app_.playlist.subPlaylistState(r->hash);
  screen->location = state ? state->loaderpath.value_or("") : "";

  ItemSlot s;
  s.tipo = "entretenimento";
  s.id = "entretenimento" + std::to_string(slot);
  s.length = r->length;
  s.name = r->name;
  s.hash = r->hash;
  s.info = r->info;
  s.disposed = -1;
  s.id_container = engine.Global_UltimoItemExibido.nextItemContainer();
  // The slot's loader is the owner that keeps the screen alive after this method returns; the
  // callbacks have only weak pointers to it.
  s.loader = screen;
  engine.Global_arrayChildrens[static_cast<size_t>(slot)] = std::move(s);
  // Noted before the template loads, since multielements_changeTimeline finds the screen through
  // this number.
  r->indexarraychildrens = slot;
  // The container is read from the stored slot because s has been moved from by now.
  loadTemplate(slot, screen, engine.Global_arrayChildrens[static_cast<size_t>(slot)].id_container);
}

void ComposedScreenItem::loadTemplate(int slot, const std::shared_ptr<ComposedSlot>& screen,
                                      const std::string& container) {
  TemplateLoadOptions options;
  options.layer = container;
  const auto& layers = app_.shell.Global_Containers;
  if (const auto layer = layers.find(container); layer != layers.end()) options.container = layer->second;
  options.width = app_.upkeep.get_screen_width();
  options.height = app_.upkeep.get_screen_height();
  options.opacity = 0;
  options.visible = false;
  options.background = 0x000000;
  // If the slot is disposed while the load runs, the callback skips templateLoaded and the
  // arriving template is destroyed with the callback's argument.
  std::weak_ptr<ComposedSlot> weak = screen;
  app_.platform.templates.load(nativePathOf(screen->location), options,
                               [this, slot, weak](std::unique_ptr<TemplateInstance> t) {
                                 if (auto live = weak.lock(); live && !live->disposed())
                                   templateLoaded(slot, live, std::move(t));
                               });
}

void ComposedScreenItem::templateLoaded(int slot, const std::shared_ptr<ComposedSlot>& screen,
                                        std::unique_ptr<TemplateInstance> t) {
  if (!t) {
    app_.shell.myTrace(kTraceError, "multielements_addToTimeline: template failed to load", screen->location);
    // The first and second failures each schedule another load 1.1 seconds later; the third makes
    // templateFails 3, so the slot is dropped and the failure counted.
    if (++screen->templateFails < kTemplateAttempts) {
      std::weak_ptr<ComposedSlot> weak = screen;
      app_.platform.timers.delayedCall(kTemplateRetrySeconds, [this, slot, weak] {
        ItemSlot* s = slotAt(slot);
        // The slot is looked up again after the wait, and the container is taken from it as it
        // stands then.
        if (auto live = weak.lock(); live && !live->disposed() && s) loadTemplate(slot, live, s->id_container);
      });
      return;
    }
    dropSlot(slot, true);
    return;
  }
  screen->loader = std::make_unique<TemplateContract>(std::move(t));
  const ComposedScreenRecord* r = record(screen->chaveItemXMLToPlay, screen->indexItemXMLToPlay);
  if (!r) return;
  place(screen, *r, r->subitems.front(), Fill::Add);
  // The timer runs a copy of its task each time, so the count lives outside it.
  auto misses = std::make_shared<int>(0);
  std::weak_ptr<ComposedSlot> weak = screen;
  screen->poll = app_.platform.timers.repeatCall(kReadinessPollSeconds, [this, slot, weak, misses] {
    auto live = weak.lock();
    if (!live || live->disposed()) return;
    // A sub-item whose elements were all left out has 0 of 0 and counts as ready. Otherwise the
    // eleventh poll that finds the counters unequal, about 11 seconds in, gives the slot up.
    if (live->carregados == live->total) {
      killAndClear(live->poll);
      addReady(slot, live);
    } else if (++*misses >= kReadinessMisses) {
      killAndClear(live->poll);
      app_.shell.myTrace(kTraceError, "multielements_addToTimeline: first sub-item not ready", slot);
      dropSlot(slot, false);
    }
  });
}

// The slot goes at once; adding is unlocked and the walker runs a moment later.
void ComposedScreenItem::dropSlot(int slot, bool countFailure) {
  // The template is released right away, while the slot itself stays in the ring until the first
  // delay below has run.
  if (auto screen = composedAt(slot); screen && screen->loader) screen->loader->release();
  if (countFailure) ++app_.store.Global_FalhasLoaders;
  // The delays are nested: the slot is cleared and adding unlocked after 0.5 seconds, and
  // addDinamicItem runs 0.5 seconds after that, about 1 second from the call. The order matters,
  // as the walker should find the slot cleared and adding allowed.
  app_.platform.timers.delayedCall(kDropSteps, [this, slot] {
    app_.engine._limparTudo_Global_arrayChildrens(slot, true);
    app_.engine.setGlobal_podeAddItem(1);
    app_.platform.timers.delayedCall(kDropSteps, [this] { app_.engine.addDinamicItem(); });
  });
}

void ComposedScreenItem::addReady(int slot, const std::shared_ptr<ComposedSlot>& screen) {
  ItemSlot* s = slotAt(slot);
  if (!s) return;
  // The list is copied because the next place call clears incoming, which may happen before a
  // delayed reveal runs.
  const auto reveal = [weak = std::weak_ptr<ComposedSlot>(screen), list = screen->incoming] {
    auto live = weak.lock();
    if (!live || live->disposed() || !live->loader) return;
    for (TemplateObject o : list) live->loader->instance().setOpacity(o, 1);
  };
  // Slot 0 is revealed at once; the other slots wait 2.5 seconds, although the slot is marked
  // loaded below without waiting for that.
  if (slot == 0) {
    reveal();
  } else {
    app_.platform.timers.delayedCall(kRevealDelayAfterFirstSlot, reveal);
  }
  s->playing = 0;
  s->carregado = true;
  LastAddedItem& last = app_.engine.Global_UltimoItemExibido;
  // The swap happens only once the screen is ready, so a screen that was dropped leaves the two
  // layer ids as they were.
  std::swap(last.id_alternador, last.id_antialternador);
  last.tipo = "entretenimento";
  last.nome = s->name;
  last.hash = s->hash;
  last.id = s->id;
  last.parent = screen->location;
  if (ItemSlot* before = slotAt(app_.engine.getPreviousIndex_of_Global_arrayChildrens(slot))) before->repetir = false;
  screen->changing_em_andamento = false;
}

void ComposedScreenItem::multielements_changeTimeline(const std::string& key, int index, int position,
                                                      bool forcarPlayProximoItem) {
  if (app_.shell.Global_appIraFechar) return;
  ComposedScreenRecord* r = record(key, index);
  if (!r) return;
  const int slot = r->indexarraychildrens;
  auto screen = composedAt(slot);
  if (!screen || screen->disposed() || !screen->loader) return;
  // A sub-item without a name cannot be shown, so it is treated like a position outside the list.
  const auto usable = [r](int p) {
    return p >= 0 && p < static_cast<int>(r->subitems.size()) && !r->subitems[static_cast<size_t>(p)].name.empty();
  };
  // A negative position means the last sub-item. With four sub-items, -1 chooses 3 and falls back
  // to 2 if 3 has no name; position 1 moves on to 2 instead. Just one neighbour is tried.
  int chosen = position < 0 ? static_cast<int>(r->subitems.size()) - 1 : position;
  if (!usable(chosen)) {
    chosen = position < 0 ? chosen - 1 : chosen + 1;
    if (position >= 0) ++screen->index_subitems;
  }
  if (!usable(chosen)) {
    app_.shell.myTrace(kTraceDebug, "multielements_changeTimeline: no sub-item to prepare", key, position);
    return;
  }
  screen->changing_em_andamento = true;
  const ComposedSubItem& sub = r->subitems[static_cast<size_t>(chosen)];
  // Must come before place: placePicture files its pictures under the last entry of subitems, and
  // changeReady completes that same entry.
  screen->subitems.push_back({sub.cat, sub.name, sub.hash, sub.info, {}, false, {}, {}});
  LastAddedItem& last = app_.engine.Global_UltimoItemExibido;
  last.tipo = "entretenimento";
  last.nome = r->name;
  last.hash = r->hash;
  last.id = "entretenimento" + std::to_string(slot);
  last.parent = screen->location;

  // Has to be read before alternador flips, as it asks for the objects of the set filled last,
  // which are the ones to fade out.
  std::vector<TemplateObject> out = screen->loader->leaving(screen->alternador);
  screen->alternador = !screen->alternador;
  // The add leaves alternador true, so the first change flips it to false and fills the second
  // set, the next one fills the first set, and so on in turn.
  place(screen, *r, sub, screen->alternador ? Fill::FirstSet : Fill::SecondSet);
  auto misses = std::make_shared<int>(0);
  std::weak_ptr<ComposedSlot> weak = screen;
  // Ends the poll of an earlier preparation, which would otherwise go on comparing counters that
  // place has just reset.
  killAndClear(screen->poll);
  screen->poll =
      app_.platform.timers.repeatCall(kReadinessPollSeconds, [this, slot, weak, out, forcarPlayProximoItem, misses] {
        auto live = weak.lock();
        if (!live || live->disposed()) return;
        if (live->carregados == live->total) {
          killAndClear(live->poll);
          changeReady(slot, live, out, forcarPlayProximoItem);
        } else if (++*misses >= kReadinessMisses) {
          killAndClear(live->poll);
          // Giving up keeps the slot and what it shows. The entry pushed for this change remains
          // in subitems with carregado false, which tells it apart from a finished one.
          live->changing_em_andamento = false;
        }
      });
}

void ComposedScreenItem::changeReady(int slot, const std::shared_ptr<ComposedSlot>& screen,
                                     std::vector<TemplateObject> out, bool forcar) {
  // The entry is completed before swapIn, which with forcar set runs in the same call;
  // changing_em_andamento falls only after that.
  PreparedSubItem& prepared = screen->subitems.back();
  prepared.tweenin = screen->incoming;
  prepared.tweenout = std::move(out);
  prepared.carregado = true;
  if (forcar) swapIn(slot);
  screen->changing_em_andamento = false;
}

// Element by element: what the template has no place for is left out of this showing, so it
// never holds the sub-item back.
void ComposedScreenItem::place(const std::shared_ptr<ComposedSlot>& screen, const ComposedScreenRecord& owner,
                               const ComposedSubItem& sub, Fill fill) {
  // Every element is expected at first, then counted ready or taken off total. With a text, a
  // cached picture and an uncached one, total starts at 3; the text makes carregados 1, the
  // uncached picture lowers total to 2, and the loaded picture brings carregados to 2, so the poll
  // sees them equal.
  screen->carregados = 0;
  screen->total = static_cast<int>(sub.elements.size());
  screen->incoming.clear();
  for (const ComposedElement& e : sub.elements) {
    const TemplateContract& t = *screen->loader;
    const bool hasClip = t.find(e.elementname) != 0, hasText = t.find(e.elementname + "_1") != 0;
    // An entry of type "video" is handled as a picture, and one without a resource is left out
    // even if the template has its clip.
    const bool picture = (e.type == "imagem" || e.type == "video") && !e.resource.empty();
    if (e.type == "texto" && hasText) {
      placeText(*screen, e, fill);
    } else if (picture && hasClip) {
      placePicture(screen, owner, sub, e, fill);
    } else {
      app_.shell.myTrace(kTraceDebug, "composed screen: element left out", e.elementname, e.type);
      --screen->total;
    }
  }
}

void ComposedScreenItem::placeText(ComposedSlot& screen, const ComposedElement& e, Fill fill) {
  TemplateContract& t = *screen.loader;
  TemplateInstance& host = t.instance();
  const TemplateObject first = t.find(e.elementname + "_1"), second = t.find(e.elementname + "_2");
  const auto push = [&screen](TemplateObject o) {
    if (o) screen.incoming.push_back(o);
  };
  // Text needs no loading, so it counts as ready as soon as it is placed.
  ++screen.carregados;
  if (fill == Fill::Add) {
    host.setText(first, e.resource);
    const TemplateObject mask = t.find(e.elementname + "_mask");
    // On an add only the first field is to be seen, so the second field and the mask start at
    // opacity 0; the mask comes back through incoming when addReady reveals the list.
    if (second) host.setOpacity(second, 0);
    if (mask) host.setOpacity(mask, 0);
    push(first);
    push(mask ? mask : t.find(e.elementname + "_1_mask"));
    return;
  }
  const bool secondSet = fill == Fill::SecondSet;
  // A template without a second field gets the text written into the first. Nothing is then
  // pushed, since that field is already the one on show and has nothing to fade in.
  host.setText(secondSet && second ? second : first, e.resource);
  const std::string field = e.elementname + (secondSet ? "_2" : "_1");
  if (!secondSet || second) {
    push(t.find(field));
    push(t.find(field + "_mask"));
  }
}

void ComposedScreenItem::placePicture(const std::shared_ptr<ComposedSlot>& screen, const ComposedScreenRecord& owner,
                                      const ComposedSubItem& sub, const ComposedElement& e, Fill fill) {
  // The media cache names a file without a cache name by the digest of its address.
  const std::string cachename = e.cachename.empty() ? md5Hex(e.resource) : e.cachename;
  const std::string location = app_.store.cacheFiles.resourceExistsInCache(sub.cat, cachename);
  auto& timers = app_.platform.timers;
  if (location.empty()) {
    // The picture is dropped from this showing so that the poll does not wait for it; the caching
    // asked for below can only serve a later one.
    --screen->total;
    timers.delayedCall(kMissingPictureCacheDelay,
                       [this, cat = sub.cat, cachename, resource = e.resource, key = owner.hash, item = sub.hash] {
                         app_.store.mediaCache.photo_video_cache(cat, cachename, resource, "", key, item, "", true);
                       });
    return;
  }
  const TemplateObject clip = screen->loader->find(e.elementname);
  const PictureBox box{horizontalOffset(e.h_align, e.width), verticalOffset(e.v_align, e.height), e.width, e.height};
  // Fixed now, so that a picture arriving after another sub-item was pushed is still filed under
  // its own.
  const size_t prepared = screen->subitems.size() - 1;
  std::weak_ptr<ComposedSlot> weak = screen;
  timers.delayedCall(kPictureLoadDelay,
                     [this, weak, clip, path = nativePathOf(location), box, opaque = fill == Fill::Add, prepared] {
                       if (auto live = weak.lock()) loadPicture(live, clip, path, box, opaque, prepared, 1);
                     });
}

void ComposedScreenItem::loadPicture(const std::shared_ptr<ComposedSlot>& screen, TemplateObject clip,
                                     const std::string& path, const PictureBox& box, bool startOpaque, size_t prepared,
                                     int attempt) {
  // Repeated here because the slot may have been disposed during the start delay or between two
  // attempts.
  if (screen->disposed() || !screen->loader) return;
  std::weak_ptr<ComposedSlot> weak = screen;
  screen->loader->instance().loadPicture(
      clip, path, box, startOpaque, [this, weak, clip, path, box, startOpaque, prepared, attempt](TemplateObject p) {
        auto live = weak.lock();
        if (!live || live->disposed() || !live->loader) return;
        if (p) {
          if (prepared < live->subitems.size()) live->subitems[prepared].elements.push_back(p);
          ++live->carregados;
          // The clip's top child goes into incoming, not the clip, so a reveal or fade acts on
          // that child alone.
          live->incoming.push_back(live->loader->instance().topChild(clip));
        } else if (attempt < kPictureAttempts) {
          loadPicture(live, clip, path, box, startOpaque, prepared, attempt + 1);
        } else {
          app_.shell.myTrace(kTraceError, "composed screen: picture failed to load", path);
          --live->total;
        }
      });
}

}  // namespace krw
