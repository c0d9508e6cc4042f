#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SimWorld.h"
#include "engine/Engine.h"
#include "engine/ItemKinds.h"
#include "shell/PlayerApp.h"

namespace krw::test {

// An item kind that keeps the add contract without drawing anything: an add takes the next slot
// and has loaded at once; the other operations only note that they were called.
class ScriptedKind : public ItemKindPlayer {
 public:
  explicit ScriptedKind(Engine& engine, std::string label = "") : engine_(engine), label_(std::move(label)) {}

  void add(int recordPosition) override;
  void play(int slot) override { calls.push_back(label_ + " play " + std::to_string(slot)); }
  void playNext(int slot, bool) override { calls.push_back(label_ + " next " + std::to_string(slot)); }
  bool repeat(int slot) override;
  void dispose(int slot, bool alsoClearPrevious) override;

  std::vector<std::string> added;  // the names of the records added, in order
  std::vector<std::string> calls;

 private:
  Engine& engine_;
  std::string label_;
};

// A scripted kind for each of the eight item kinds, registered with the engine, each noting its
// calls under a short label ("photo", "gif", "gifweb", "native", "videoweb", "runtime", "webview", "ent").
std::vector<std::unique_ptr<ScriptedKind>> registerScriptedKinds(Engine& engine);

// The player on the sim backend after its first frame, with every request left unanswered so
// that the online flag stays as a test sets it. The clock is confirmed; the engine counts as
// idle and the timeline as started unless a test says otherwise.
class EngineRig {
 public:
  // resumePoint: the text of the file "breakpoint" that the start-up script finds, if any.
  explicit EngineRig(int64_t wallMs = kThursdayTenOClock, uint64_t seed = 1, const std::string& resumePoint = "");

  // 2026-01-01 10:00 UTC, a Thursday.
  static constexpr int64_t kThursdayTenOClock = 1767225600000 + 10 * 3600 * 1000;

  Engine& engine() { return app->engine; }
  std::string root() const;

  // Takes the list on as the first load and its caching walk do before playback.
  void setPlaylist(const std::string& xml);
  void setSubPlaylist(const std::string& key, const std::string& xml);
  void cacheFile(const std::string& folder, const std::string& name);
  // A photo, GIF or video item: cached unless told otherwise.
  static std::string mediaItem(const std::string& name, const std::string& extra = "",
                               const std::string& type = "imagem");

  // One walker pass as the engine tick runs it once the item on screen has unlocked adding; a
  // newly added item is then put on screen and has its proof of play sent (a repeat sends it
  // again), which counts the play and writes the resume point. Gives the added item's name, "=" and the name for a
  // repeat in place, "~" and the name for a record that no kind took, "" when nothing was picked.
  std::string pick();
  std::vector<std::string> picks(int count);
  // The file "breakpoint" as the proofs of play have written it.
  std::string resumePointText() const;

  SimWorld world;
  std::unique_ptr<PlayerApp> app;
  std::unique_ptr<ScriptedKind> media;

 private:
  void showNewest();
};

}  // namespace krw::test
