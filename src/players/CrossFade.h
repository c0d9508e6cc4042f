#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace krw {

class PlayerApp;
struct ItemSlot;

// How an item takes the screen over from the item before it: which layers fade or change at once,
// when the frame rate changes, when the web view shows or hides and when the slot before is
// disposed. Every item kind that cross-fades runs one row of one table, chosen by what stood on
// screen before, by the incoming kind and by the transition switch.

// The item before, as the hand-over sees it. "Gone" ones are no longer loaded (faded out before,
// disposed by a play-next hook, or failed); their kind still decides some hand-overs.
enum class Before : uint8_t {
  First,      // no item was started yet in this run
  Picture,    // a photo, a GIF or a template drawn by the player
  Video,      // a runtime or native-player video
  ViewVideo,  // a video shown in the web view
  Page,       // any other web-view item: web page, entertainment page, GIF page
  GonePicture,
  GoneVideo,
  GoneViewVideo,
  GonePage,
  Replay,  // the incoming slot replays itself over a loaded item before it
};
inline constexpr int kBeforeCount = 10;

enum class Incoming : uint8_t {
  Photo,  // hides every layer first when a video was on screen or nothing was
  Gif,    // a GIF or a template still: as a photo, without hiding the other layers
  RuntimeVideo,
  WebPage,
  Entertainment,
  MediaPage,  // the video and GIF pages of the package
};
inline constexpr int kIncomingCount = 6;

// Whether a row applies with transitions on, off, or either way.
enum class Switch : uint8_t { On, Off, Either };

// What one step does. Own, Previous and Web name the layer a layer step acts on.
enum class Act : uint8_t {
  Fade,     // the layer to `alpha` over `seconds`; the steps anchored to it run when it ends
  Show,     // the layer at alpha 1 and visible at once
  Hide,     // the layer at alpha 0 and hidden at once
  HideAll,  // layers "0" to "3" hidden at once
  NormalRate,
  IdleRate,
  RestRate,      // the incoming still's resting rate
  VideoRate,     // the incoming video's own rate
  ShowView,      // the web view shown
  HideView,      // the web view hidden
  ShowVideo,     // the incoming video plays and its picture shows
  StartVideo,    // the incoming video runs from 0 s
  BringForward,  // the incoming video's container comes to the front
  Stop,          // the item before stops playing
  Unload,        // the item before counts as no longer loaded
  Dispose,       // the item before is disposed
};

enum class Layer : uint8_t { Nothing, Own, Previous, Web };

// When a step runs after its anchor: seconds, plus a share of the incoming slot's length, or a
// number of display frames.
struct After {
  double seconds = 0;
  double ofLength = 0;
  int frames = 0;
};

inline constexpr int kAtStart = -1;

struct FadeStep {
  Act act;
  Layer layer = Layer::Nothing;
  double alpha = 0;
  double seconds = 0;
  After after{};
  int anchor = kAtStart;  // the index of the fade in the row whose end starts `after`
};

struct CrossFadeRow {
  std::vector<Before> before;
  std::vector<Incoming> incoming;
  Switch transitions;
  std::vector<FadeStep> steps;
};

// Every row; each (before, incoming, switch) picks at most one.
std::span<const CrossFadeRow> crossFadeRows();
const CrossFadeRow* crossFadeRow(Before before, Incoming incoming, bool transitions);

// The class of the slot p before the incoming slot; `replay` when the incoming slot repeats.
// A replay whose item before has gone counts as the first item of the run.
Before beforeOf(const PlayerApp& app, const ItemSlot& p, bool replay);

// What the incoming kind does at its own steps. A step on the incoming item (its layer, rate or
// video) runs only while `holds` says the slot still holds the item the hand-over began with.
struct CrossFadeHooks {
  std::function<bool()> holds = {};
  std::function<void()> restRate = {};
  std::function<void()> videoRate = {};
  std::function<void()> showVideo = {};
  std::function<void()> startVideo = {};
  std::function<void()> bringForward = {};
};

// Runs the row for the incoming slot and the slot p before it. Nothing runs without a row.
void runCrossFade(PlayerApp& app, int slot, int p, Incoming incoming, CrossFadeHooks hooks);

}  // namespace krw
