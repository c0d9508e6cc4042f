// The hand-over table. Times count from the start of the incoming item, or from the end of the
// fade a step is anchored to; a fade of 0 s takes effect at once and its anchored steps with it.
#include <algorithm>

#include "engine/Engine.h"
#include "engine/ItemKinds.h"
#include "players/CrossFade.h"
#include "shell/PlayerApp.h"

namespace krw {
namespace {

using enum Act;
using enum Layer;
using enum Before;
using enum Incoming;
using enum Switch;

constexpr double kFade = 1;
// An entertainment page disposes the item before a third of its own length after the hand-over.
constexpr After kThirdOfLength{0, 1.0 / 3};

FadeStep now(Act act, Layer layer = Nothing) { return {act, layer}; }
FadeStep at(After when, Act act, Layer layer = Nothing) { return {act, layer, 0, 0, when}; }
FadeStep at(double seconds, Act act, Layer layer = Nothing) { return at(After{seconds}, act, layer); }
FadeStep fade(Layer layer, double alpha, double seconds, double start = 0) {
  return {Fade, layer, alpha, seconds, After{start}};
}
// Anchored to the end of the fade at index `fadeIndex` of the row.
FadeStep after(int fadeIndex, After when, Act act, Layer layer = Nothing) {
  return {act, layer, 0, 0, when, fadeIndex};
}
FadeStep after(int fadeIndex, double seconds, Act act, Layer layer = Nothing) {
  return after(fadeIndex, After{seconds}, act, layer);
}

const std::vector<Before> kNothingBefore{First, GonePicture, GoneVideo, GoneViewVideo, GonePage};
const std::vector<Before> kGoneOther{GonePicture, GonePage};

std::vector<CrossFadeRow> buildRows() {
  // clang-format off
  return {
      // ---- photos, GIFs and template stills
      {kNothingBefore, {Photo}, On, {now(HideAll), fade(Own, 1, kFade), after(1, 0, RestRate)}},
      {kNothingBefore, {Photo}, Off, {now(HideAll), now(Show, Own), now(RestRate)}},
      {kNothingBefore, {Gif}, On, {fade(Own, 1, kFade), after(0, 0, RestRate)}},
      {kNothingBefore, {Gif}, Off, {now(Show, Own), now(RestRate)}},
      // after a video: the new item fades in over it, the video's slot goes a second later
      {{Video}, {Photo}, On, {now(Stop), now(HideAll), fade(Own, 1, kFade), after(2, 0, RestRate), after(2, 1, Dispose)}},
      {{Video}, {Photo}, Off, {now(Stop), now(HideAll), now(Show, Own), now(RestRate), at(1, Dispose)}},
      {{Video}, {Gif}, On, {now(Stop), fade(Own, 1, kFade), after(1, 0, RestRate), after(1, 1, Dispose)}},
      {{Video}, {Gif}, Off, {now(Stop), now(Show, Own), now(RestRate), at(1, Dispose)}},
      {{Picture},
       {Photo, Gif},
       On,
       {now(Stop), now(NormalRate), fade(Own, 1, kFade), fade(Previous, 0, kFade), after(3, 0, RestRate),
        after(3, 0, Unload), after(3, 0.5, Dispose)}},
      {{Picture},
       {Photo, Gif},
       Off,
       {now(Stop), now(NormalRate), now(Show, Own), now(Hide, Previous), now(RestRate), now(Unload), at(0.5, Dispose)}},
      // after a web item the black layer "3" covers the new item until the web view has gone
      {{Page, ViewVideo},
       {Photo, Gif},
       On,
       {now(Stop), now(NormalRate), now(Show, Web), now(Show, Own), at(kFade, HideView), fade(Web, 0, kFade, kFade),
        after(5, 0, Unload), after(5, 0.5, Dispose), after(5, 1, RestRate)}},
      {{Page, ViewVideo},
       {Photo, Gif},
       Off,
       {now(Stop), now(NormalRate), now(Hide, Web), now(Show, Own), now(Unload), at(0.5, Dispose), at(1, RestRate)}},

      // ---- runtime video
      // after a picture: the picture fades out, then the video comes
      {{Picture},
       {RuntimeVideo},
       On,
       {fade(Previous, 0, kFade), after(0, 0, VideoRate), after(0, 0, ShowVideo), after(0, 0, Dispose),
        after(0, 0.15, StartVideo), after(0, 0.15, BringForward), now(Stop)}},
      {{Picture},
       {RuntimeVideo},
       Off,
       {now(Hide, Previous), now(VideoRate), now(ShowVideo), now(Dispose), now(StartVideo), now(BringForward),
        now(Stop)}},
      // after a web-view item: it goes at once, its black layer fades over the start
      {{Page},
       {RuntimeVideo},
       On,
       {now(VideoRate), now(ShowVideo), now(Dispose), fade(Previous, 0, kFade), at(kFade, StartVideo),
        at(kFade, BringForward), now(Stop)}},
      {{Page},
       {RuntimeVideo},
       Off,
       {now(VideoRate), now(ShowVideo), now(Dispose), at(0.15, StartVideo), at(0.15, BringForward), now(Stop)}},
      // after a video still loaded, or a replay: the new video fades in over it
      {{Video, ViewVideo, Replay},
       {RuntimeVideo},
       Either,
       {now(VideoRate), now(ShowVideo), at(0.175, StartVideo), fade(Own, 1, kFade, 0.333), after(3, 0, BringForward),
        now(Stop)}},
      {{First},
       {RuntimeVideo},
       Either,
       {now(VideoRate), now(ShowVideo), now(StartVideo), at(After{0, 0, 1}, BringForward)}},
      {kGoneOther,
       {RuntimeVideo},
       On,
       {now(VideoRate), fade(Previous, 0, kFade), now(ShowVideo), now(StartVideo), at(After{0, 0, 1}, BringForward)}},
      {{GonePicture, GonePage},
       {RuntimeVideo},
       Off,
       {now(VideoRate), now(Hide, Previous), now(ShowVideo), now(StartVideo), at(After{0, 0, 1}, BringForward)}},
      {{GoneVideo, GoneViewVideo},
       {RuntimeVideo},
       Either,
       {now(VideoRate), now(Hide, Previous), now(ShowVideo), now(StartVideo), at(After{0, 0, 1}, BringForward)}},

      // ---- web pages and entertainment pages: layer "3" comes over the item before
      {kNothingBefore,
       {WebPage, Entertainment},
       On,
       {now(NormalRate), fade(Web, 1, kFade), after(1, 0.25, ShowView), after(1, 0, IdleRate)}},
      {kNothingBefore, {WebPage}, Off, {now(NormalRate), now(Hide, Web), now(ShowView), now(IdleRate)}},
      {kNothingBefore, {Entertainment}, Off, {now(NormalRate), now(Hide, Web), at(0.1, ShowView), now(IdleRate)}},
      {{Video, ViewVideo},
       {WebPage},
       On,
       {fade(Web, 1, kFade), after(0, 0, IdleRate), after(0, 0.25, ShowView), after(0, 0, Hide, Web),
        after(0, 1, Dispose), now(Stop)}},
      {{Video, ViewVideo},
       {WebPage},
       Off,
       {now(IdleRate), now(ShowView), at(0.5, Hide, Previous), at(1, Dispose), now(Stop)}},
      {{Picture},
       {WebPage},
       On,
       {now(NormalRate), fade(Web, 1, kFade), fade(Previous, 0, kFade), after(2, 0.25, ShowView), after(2, 0, IdleRate),
        after(2, 0, Unload), after(2, 0, Hide, Web), after(2, 0.5, Dispose), now(Stop)}},
      {{Picture},
       {WebPage},
       Off,
       {now(NormalRate), now(ShowView), at(0.5, Hide, Previous), now(IdleRate), now(Unload), now(Hide, Web),
        at(0.5, Dispose), now(Stop)}},
      // after another web item the view stays
      {{Page},
       {WebPage},
       Either,
       {now(NormalRate), now(Hide, Web), now(ShowView), now(IdleRate), now(Unload), at(0.5, Dispose), now(Stop)}},
      {{Video, ViewVideo},
       {Entertainment},
       On,
       {fade(Web, 1, kFade), after(0, 0, IdleRate), after(0, 0.25, ShowView), after(0, kThirdOfLength, Dispose),
        now(Stop)}},
      {{Video, ViewVideo},
       {Entertainment},
       Off,
       {now(Hide, Web), now(IdleRate), at(0.1, ShowView), at(0.5, Hide, Previous), at(kThirdOfLength, Dispose),
        now(Stop)}},
      {{Picture},
       {Entertainment},
       On,
       {now(NormalRate), fade(Web, 1, kFade), fade(Previous, 0, kFade), after(2, 0.25, ShowView), after(2, 0, IdleRate),
        after(2, 0, Unload), after(2, kThirdOfLength, Dispose), now(Stop)}},
      {{Picture},
       {Entertainment},
       Off,
       {now(NormalRate), at(0.1, ShowView), now(Hide, Previous), at(0.25, Hide, Web), now(IdleRate), now(Unload),
        at(kThirdOfLength, Dispose), now(Stop)}},
      {{Page},
       {Entertainment},
       Either,
       {now(NormalRate), now(Hide, Web), at(0.1, ShowView), now(IdleRate), now(Unload), at(kThirdOfLength, Dispose),
        now(Stop)}},

      // ---- video and GIF pages: only the first of the run counts as nothing before, and a
      // video's slot counts as a video whether or not it is still loaded
      {{First}, {MediaPage}, On, {now(NormalRate), fade(Web, 1, kFade), after(1, 0, IdleRate), after(1, 0.25, ShowView)}},
      // nothing lies under the view yet: the rate stays normal
      {{First}, {MediaPage}, Off, {now(NormalRate), now(ShowView), now(Hide, Web)}},
      {{Video, GoneVideo},
       {MediaPage},
       On,
       {fade(Web, 1, kFade), after(0, 0, IdleRate), after(0, 0.25, ShowView), after(0, 1, Dispose), now(Stop)}},
      {{Video, GoneVideo},
       {MediaPage},
       Off,
       {now(Hide, Web), now(IdleRate), at(0.1, ShowView), at(0.5, Hide, Previous), at(1, Dispose), now(Stop)}},
      {{ViewVideo, GoneViewVideo},
       {MediaPage},
       Either,
       {now(Hide, Web), now(IdleRate), now(ShowView), at(1, Dispose), now(Stop)}},
      {{Picture, Page, GonePicture, GonePage},
       {MediaPage},
       On,
       {now(NormalRate), fade(Web, 1, kFade), fade(Previous, 0, kFade), after(2, 0, IdleRate), after(2, 0, Unload),
        after(2, 0.25, ShowView), after(2, 0.5, Dispose), now(Stop)}},
      {{Picture, Page, GonePicture, GonePage},
       {MediaPage},
       Off,
       {now(Hide, Web), at(0.1, ShowView), at(0.5, Hide, Previous), now(IdleRate), now(Unload), at(1, Dispose),
        now(Stop)}},
  };
  // clang-format on
}

bool applies(Switch rule, bool transitions) { return rule == Either || (rule == On) == transitions; }

template <typename T>
bool listed(const std::vector<T>& values, T value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

std::span<const CrossFadeRow> crossFadeRows() {
  static const std::vector<CrossFadeRow> rows = buildRows();
  return rows;
}

const CrossFadeRow* crossFadeRow(Before before, Incoming incoming, bool transitions) {
  for (const CrossFadeRow& row : crossFadeRows())
    if (listed(row.before, before) && listed(row.incoming, incoming) && applies(row.transitions, transitions))
      return &row;
  return nullptr;
}

Before beforeOf(const PlayerApp& app, const ItemSlot& p, bool replay) {
  if (app.engine.Global_itensExecutados == 0) return First;
  const auto kind = itemKindOf(p);
  const bool video = kind == ItemKind::RuntimeVideo || kind == ItemKind::VideoMediaPlayer;
  if (!p.carregado) {
    if (replay) return First;
    return video                              ? GoneVideo
           : kind == ItemKind::VideoInWebview ? GoneViewVideo
           : isWebKind(kind)                  ? GonePage
                                              : GonePicture;
  }
  if (replay) return Replay;
  return video ? Video : kind == ItemKind::VideoInWebview ? ViewVideo : isWebKind(kind) ? Page : Picture;
}

}  // namespace krw
