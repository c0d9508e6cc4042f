#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoopRig.h"
#include "platform/scripted/ScriptedMediaPlayer.h"
#include "platform/scripted/ScriptedRuntimeVideo.h"
#include "platform/scripted/ScriptedTemplateHost.h"
#include "platform/scripted/ScriptedWebView.h"

namespace krw {
namespace {

using M = MediaPlayerEventType;

// A native player view on virtual time, its events written down with their arrival times.
struct ViewRig : LoopRig {
  ScriptedMediaFiles files;
  // The player is built from the loop and the files, so both have to come before it: the loop in
  // the base class, the files in the line above.
  ScriptedMediaPlayer player{loop, files};
  std::unique_ptr<MediaPlayerView> view;
  std::vector<std::pair<double, MediaPlayerEvent>> events;

  // A separate step and not part of the constructor, so a test can script its files first. It
  // returns void because ASSERT_TRUE cannot be used in a function that returns a value.
  void create() {
    view = player.createView({{0, 0, 1920, 1080}});
    ASSERT_TRUE(view);
    view->setListener([this](const MediaPlayerEvent& e) { events.push_back({now(), e}); });
  }
  // The events other than progress, in order.
  std::vector<MediaPlayerEventType> types() const {
    std::vector<MediaPlayerEventType> out;
    for (const auto& [t, e] : events)
      if (e.type != M::Progress) out.push_back(e.type);
    return out;
  }
  // Gives the first event of the type only. A test that plays a file twice clears the events in
  // between to get the second time.
  std::optional<double> timeOf(MediaPlayerEventType type) const {
    for (const auto& [t, e] : events)
      if (e.type == type) return t;
    return std::nullopt;
  }
};

// Loading takes 0.5 s, so playback starts at 0.5 and ends at 0.5 + 12 = 12.5. At 6.5 s the
// position is therefore 6.
TEST(ScriptedMediaPlayer, FilePlaysToItsEndInVirtualTime) {
  ViewRig rig;
  rig.files.script("clip.mp4", {.duration = 12, .loadSeconds = 0.5});
  rig.create();
  rig.view->load("file:///storage/cache/video/clip.mp4");
  EXPECT_TRUE(rig.events.empty()) << "nothing arrives inside the call";
  rig.runFor(6.5);
  EXPECT_DOUBLE_EQ(rig.view->duration(), 12);
  EXPECT_DOUBLE_EQ(rig.view->position(), 6);
  rig.runFor(10);
  EXPECT_EQ(rig.types(), (std::vector<MediaPlayerEventType>{M::Loading, M::Loaded, M::Ready, M::Playing, M::Complete}));
  EXPECT_DOUBLE_EQ(*rig.timeOf(M::Playing), 0.5);
  EXPECT_DOUBLE_EQ(*rig.timeOf(M::Complete), 12.5);
  int progress = 0;
  for (const auto& [t, e] : rig.events)
    if (e.type == M::Progress) {
      ++progress;
      EXPECT_DOUBLE_EQ(e.total, 12);
      EXPECT_DOUBLE_EQ(e.current, t - 0.5);
    }
  // One report a second gives positions 1 to 11. The twelfth second is the end itself, which
  // arrives as Complete and not as progress.
  EXPECT_EQ(progress, 11);
}

// The file plays 4 s, rests 30 s and has 6 s left, so it ends at 4 + 30 + 6 = 40. The run goes on
// to 41, where the seek starts it again, and the second end comes at 41 + 10 = 51. No second
// Loading or Ready appears, because the file stays loaded.
TEST(ScriptedMediaPlayer, PauseHoldsTheFileAndASeekAfterTheEndPlaysAgain) {
  ViewRig rig;
  rig.files.setDefault({.duration = 10, .loadSeconds = 0});
  rig.create();
  rig.view->load("/a.mp4");
  rig.runFor(4);
  rig.view->pause();
  rig.runFor(30);
  EXPECT_DOUBLE_EQ(rig.view->position(), 4);
  EXPECT_FALSE(rig.timeOf(M::Complete));
  rig.view->play();
  rig.runFor(7);
  EXPECT_DOUBLE_EQ(*rig.timeOf(M::Complete), 40);

  // The repeat of a native video seeks to 0 and relies on playback going on by itself.
  rig.events.clear();
  rig.view->seek(0);
  rig.runFor(10.5);
  EXPECT_EQ(rig.types(), (std::vector<MediaPlayerEventType>{M::Playing, M::Complete}));
  EXPECT_DOUBLE_EQ(*rig.timeOf(M::Complete), 51);
}

// Apart from the two errors, the failures send no event that names them: a file that never loads
// stops after Loading, one that never plays stops after Ready. A caller can notice these only by
// the Playing that does not come.
TEST(ScriptedMediaPlayer, ScriptedFailures) {
  struct Case {
    const char* name;
    ScriptedMediaScript script;
    std::vector<MediaPlayerEventType> events;
  };
  const Case cases[] = {
      {"load error",
       {.failure = ScriptedMediaScript::Failure::LoadError, .errorCode = -38, .errorText = "bad file"},
       {M::Loading, M::Error}},
      {"loads but never plays",
       {.failure = ScriptedMediaScript::Failure::NeverPlays},
       {M::Loading, M::Loaded, M::Ready}},
      {"never loads", {.failure = ScriptedMediaScript::Failure::NeverLoads}, {M::Loading}},
      {"error while playing",
       {.duration = 30, .errorAtSeconds = 5, .errorCode = 100, .errorText = "died"},
       {M::Loading, M::Loaded, M::Ready, M::Playing, M::Error}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewRig rig;
    rig.files.script("f.mp4", c.script);
    rig.create();
    rig.view->load("file:///x/f.mp4");
    rig.runFor(60);
    rig.view->play();  // a play request does not rescue a failed file
    rig.runFor(60);
    EXPECT_EQ(rig.types(), c.events);
    for (const auto& [t, e] : rig.events)
      if (e.type == M::Error) {
        // The code and the text come from the script unchanged, so the two error cases use
        // different values to tell them apart.
        EXPECT_EQ(e.errorCode, c.script.errorCode);
        EXPECT_EQ(e.errorDescription, c.script.errorText);
      }
  }
}

TEST(ScriptedMediaPlayer, DestroyStopsEverythingAndTheCallsAreLogged) {
  ViewRig rig;
  rig.create();
  rig.view->load("/a.mp4");
  rig.view->setVolume(1);
  rig.view->resize({-1, -1, 0, 0}, false);
  rig.view->destroy();
  // This call comes too late and must not reach the log either, which ends with destroy below.
  rig.view->play();
  rig.runFor(60);
  EXPECT_TRUE(rig.events.empty());
  EXPECT_TRUE(rig.view->destroyed());
  // The view object still exists, since the rig owns it, but the player no longer counts it as
  // live.
  EXPECT_EQ(rig.player.liveView(), nullptr);
  EXPECT_EQ(rig.player.calls(),
            (ScriptedCallLog{"create", "load /a.mp4", "volume 1", "resize -1,-1,0,0 off", "destroy"}));
}

// A failed creation is a null view and not an exception, so the caller has to test the pointer.
// The two causes differ in supported(): it is false only where there is no player at all, while a
// refused view may work on a later try.
TEST(ScriptedMediaPlayer, NoViewWhileItCannotBeMadeAndNoneWhenUnsupported) {
  LoopRig rig;
  ScriptedMediaFiles files;
  ScriptedMediaPlayer player(rig.loop, files);
  player.setCanCreateViews(false);
  EXPECT_EQ(player.createView({}), nullptr);
  ScriptedMediaPlayer unsupported(rig.loop, files, false);
  EXPECT_FALSE(unsupported.supported());
  EXPECT_EQ(unsupported.createView({}), nullptr);
  EXPECT_EQ(player.viewsCreated() + unsupported.viewsCreated(), 0);
}

// The picture has the size asked for, whatever the file's own size: 640 x 360 = 230400 pixels. One
// of the two callbacks runs for each request, and not before the loop does.
TEST(ScriptedMediaPlayer, ThumbnailIsDoneAtTheAskedSizeOrFails) {
  LoopRig rig;
  ScriptedMediaFiles files;
  files.script("broken.mp4", {.thumbnailFails = true});
  ScriptedMediaPlayer player(rig.loop, files);
  std::vector<std::string> outcome;
  auto ask = [&](const std::string& path) {
    player.thumbnail(
        path, 640, 360, 3.85,
        [&](const ArgbImage& image) {
          outcome.push_back("done " + std::to_string(image.width) + "x" + std::to_string(image.height) + " " +
                            std::to_string(image.pixels.size()));
        },
        [&] { outcome.push_back("failed"); });
  };
  ask("/cache/video/ok.mp4");
  ask("/cache/video/broken.mp4");
  EXPECT_TRUE(outcome.empty());
  rig.runFor(1);
  EXPECT_EQ(outcome, (std::vector<std::string>{"done 640x360 230400", "failed"}));
  EXPECT_EQ(player.calls()[0], "thumbnail /cache/video/ok.mp4 640x360 3.85");
}

using V = VideoStreamEventType;

struct StreamRig : LoopRig {
  ScriptedMediaFiles files;
  ScriptedRuntimeVideo video{loop, files};
  std::vector<std::pair<double, VideoStreamEvent>> events;

  // The caller owns the stream, while its listener writes into this rig, so the rig has to outlive
  // it. Loading is only started here; metadata or an error comes once the loop runs.
  std::unique_ptr<VideoStream> open(const std::string& url) {
    auto s = video.createStream(url, {});
    s->setListener([this](const VideoStreamEvent& e) { events.push_back({now(), e}); });
    s->load();
    return s;
  }
};

// Loading ends in a paused stream at 0, and nothing moves until resume() at 5 s. The end comes at
// 5 + 8 = 13, and the position then stays at 8. Playing again needs a seek to 0 before the resume,
// since a resume alone stays at the end.
TEST(ScriptedRuntimeVideo, LoadsPausedThenPlaysAndPausesAtItsEnd) {
  StreamRig rig;
  rig.files.script("a.mp4", {.duration = 8, .frameRate = 0, .loadSeconds = 0.3});
  auto s = rig.open("file:///c/a.mp4");
  rig.runFor(5);
  ASSERT_EQ(rig.events.size(), 1u);
  EXPECT_EQ(rig.events[0].second.type, V::Metadata);
  EXPECT_DOUBLE_EQ(rig.events[0].second.duration, 8);
  EXPECT_DOUBLE_EQ(rig.events[0].second.frameRate, 0) << "a file without frame-rate metadata";
  EXPECT_TRUE(s->paused());
  EXPECT_DOUBLE_EQ(s->position(), 0);

  s->seek(0);
  s->resume();
  rig.runFor(3);
  EXPECT_DOUBLE_EQ(s->position(), 3);
  rig.runFor(10);
  ASSERT_EQ(rig.events.size(), 3u);
  EXPECT_EQ(rig.events[1].second.type, V::Start);
  EXPECT_EQ(rig.events[2].second.type, V::Complete);
  EXPECT_DOUBLE_EQ(rig.events[2].first, 13);
  EXPECT_TRUE(s->paused()) << "a file that played to its end reports itself paused";
  EXPECT_DOUBLE_EQ(s->position(), 8);

  s->resume();
  rig.runFor(1);
  EXPECT_DOUBLE_EQ(s->position(), 8) << "resume at the end stays there";
  s->seek(0);
  s->resume();
  rig.runFor(8.5);
  EXPECT_EQ(rig.events.back().second.type, V::Complete);
}

// The same stream can be loaded again after an error, and since the script still fails, the second
// try reports its own error: two loads, two events.
TEST(ScriptedRuntimeVideo, ErrorsCarryTheirKindAndAReloadTriesAgain) {
  StreamRig rig;
  rig.files.script("bad.mp4", {.failure = ScriptedMediaScript::Failure::LoadError,
                               .errorText = "Stream not found",
                               .errorKind = VideoErrorKind::StreamNotFound});
  auto s = rig.open("bad.mp4");
  rig.runFor(1);
  s->load();
  rig.runFor(1);
  ASSERT_EQ(rig.events.size(), 2u);
  for (const auto& [t, e] : rig.events) {
    EXPECT_EQ(e.type, V::Error);
    EXPECT_EQ(e.errorKind, VideoErrorKind::StreamNotFound);
    EXPECT_EQ(e.errorText, "Stream not found");
  }
  EXPECT_EQ(rig.video.loadedStreams(), 0) << "a failed load holds no decoder";
}

// The stream claims not to be paused and yet never sends Start. A caller that wants to detect a
// stuck file has to watch the position, because paused() looks the same as in normal playback.
TEST(ScriptedRuntimeVideo, AFileThatNeverPlaysStandsStillAtZero) {
  StreamRig rig;
  rig.files.script("stuck.mp4", {.failure = ScriptedMediaScript::Failure::NeverPlays});
  auto s = rig.open("stuck.mp4");
  rig.runFor(1);
  s->resume();
  rig.runFor(30);
  EXPECT_FALSE(s->paused());
  EXPECT_DOUBLE_EQ(s->position(), 0);
  ASSERT_EQ(rig.events.size(), 1u);
  EXPECT_EQ(rig.events[0].second.type, V::Metadata);
}

TEST(ScriptedRuntimeVideo, CountsTheStreamsHoldingTheDecoder) {
  StreamRig rig;
  auto first = rig.open("one.mp4");
  rig.runFor(1);
  // The stream is given up while its object lives on, so the count below shows that disposing is
  // enough to free the decoder and deletion is not needed.
  first->clearPicture();
  first->dispose();
  EXPECT_TRUE(first->disposed());
  auto second = rig.open("two.mp4");
  rig.runFor(1);
  EXPECT_EQ(rig.video.peakLoadedStreams(), 1) << "handed over one after the other";
  auto third = rig.open("three.mp4");
  rig.runFor(1);
  // The second stream was not disposed before the third was opened, so both are loaded. The peak
  // keeps the highest count and does not fall when a stream goes.
  EXPECT_EQ(rig.video.loadedStreams(), 2);
  EXPECT_EQ(rig.video.peakLoadedStreams(), 2) << "two files loaded at once shows";
  EXPECT_EQ(rig.video.liveStream("three.mp4"), third.get());
  third.reset();
  EXPECT_EQ(rig.video.loadedStreams(), 1) << "deleting a stream releases its decoder";
  EXPECT_EQ(rig.video.liveStream("one.mp4"), nullptr);
}

TEST(ScriptedRuntimeVideo, DisposedStreamIsSilent) {
  StreamRig rig;
  auto s = rig.open("a.mp4");
  // Loading has begun but the loop has not run yet, so the metadata still to come must be dropped
  // as well as the later resume.
  s->dispose();
  s->resume();
  rig.runFor(30);
  EXPECT_TRUE(rig.events.empty());
}

// The web view on virtual time, with the host function "js_to_as" and the failure listener recording.
struct WebRig : LoopRig {
  ScriptedWebView web{loop};
  std::vector<std::pair<double, HostCall>> calls;
  std::vector<LoadFailure> failures;

  // Both listeners capture this, so the rig has to stay where it was built.
  WebRig() {
    web.setHostFunction("js_to_as", [this](const HostCall& c) { calls.push_back({now(), c}); });
    web.init({0, 0, 1920, 1080}, WebViewSettings{}, 1, 0xFF000000);
    web.setLoadFailureListener([this](const LoadFailure& f) { failures.push_back(f); });
  }
};

// An entertainment page that answers with its slot as its query gives it.
ScriptedPageBehaviour readyPage(const ScriptedLoadedPage& page) {
  // The message leaves 1.5 s after the load. The index is read from the page's query as a number,
  // so index=3 arrives as the double 3 and not as text.
  return {.messages = {{1.5, {std::string("entretenimento"), std::string("pronto"), page.number("index")}}}};
}

// The script is registered under part of the address, and the page is found although its address
// has a root in front and a query behind. The host function gets the full address, query included.
TEST(ScriptedWebView, ScriptedPagePostsItsMessagesThroughTheHostFunction) {
  WebRig rig;
  rig.web.scriptPage("entretenimentos/quiz/h.html", readyPage);
  rig.web.loadLocalFile("/root/cache/entretenimentos/quiz/h.html?windows=0&index=3&lang=pt_BR", {"/root"});
  rig.runFor(1);
  EXPECT_TRUE(rig.calls.empty());
  rig.runFor(1);
  ASSERT_EQ(rig.calls.size(), 1u);
  EXPECT_DOUBLE_EQ(rig.calls[0].first, 1.5);
  const HostCall& c = rig.calls[0].second;
  EXPECT_EQ(c.functionName, "js_to_as");
  // Stops here if the arguments are too few, since the lines below index into them. std::get
  // throws if an argument holds another type than the one asked for.
  ASSERT_EQ(c.arguments.size(), 3u);
  EXPECT_EQ(std::get<std::string>(c.arguments[1]), "pronto");
  EXPECT_DOUBLE_EQ(std::get<double>(c.arguments[2]), 3);
  EXPECT_EQ(rig.web.page().param("lang"), "pt_BR");
  ASSERT_EQ(rig.web.loads().size(), 1u);
  EXPECT_EQ(rig.web.loads()[0].access.root, "/root");
  EXPECT_EQ(c.pageAddress, "/root/cache/entretenimentos/quiz/h.html?windows=0&index=3&lang=pt_BR");
}

TEST(ScriptedWebView, ANewPageDropsWhatTheOldOneStillHadToDo) {
  WebRig rig;
  rig.web.scriptPage("h.html", readyPage);
  rig.web.loadLocalFile("/r/h.html?index=1", {"/r"});
  // At 1 s the message of the old page is still half a second away, so the blank page arrives in
  // time to cancel it.
  rig.runFor(1);
  rig.web.loadHtml("");  // hiding blanks the page
  rig.runFor(10);
  EXPECT_TRUE(rig.calls.empty());
}

TEST(ScriptedWebView, LoadFailuresOfThePageAndOfItsParts) {
  WebRig rig;
  // The second failure names no address and is reported with that of the page itself, query
  // included. A listener can thus tell a failed icon from a failed page by comparing addresses.
  rig.web.scriptPage("example.com/news", [](const ScriptedLoadedPage&) {
    return ScriptedPageBehaviour{.failures = {{0.2, -2, "net::ERR_FAILED", "https://example.com/favicon.ico"},
                                              {0.5, -106, "net::ERR_INTERNET_DISCONNECTED"}}};
  });
  rig.web.loadUrl("https://example.com/news?autoplay=1");
  rig.runFor(1);
  ASSERT_EQ(rig.failures.size(), 2u);
  EXPECT_EQ(rig.failures[0].url, "https://example.com/favicon.ico");
  EXPECT_EQ(rig.failures[1].url, "https://example.com/news?autoplay=1");
  EXPECT_EQ(rig.failures[1].errorCode, -106);
}

TEST(ScriptedWebView, PageAnswersEvaluatedScriptsAndResultsComeLater) {
  WebRig rig;
  rig.web.scriptPage("video.html", [](const ScriptedLoadedPage& page) {
    ScriptedPageBehaviour b;
    b.messages = {{0.5, {std::string("webvideo"), std::string("pronto"), page.number("index")}}};
    // The index is copied into the handler, which runs on a later evaluate() and so must not
    // depend on the page reference.
    b.onScript = [index = page.number("index")](const std::string& script) -> std::vector<ScriptedPageMessage> {
      // With 0 as the start, rfind looks only at the beginning, so this asks whether the script
      // starts with the call. Other scripts get no messages.
      if (script.rfind("playTheVideo(", 0) != 0) return {};
      return {{1, {std::string("webvideo"), std::string("play"), index, 42.0, std::string("0")}},
              {43, {std::string("webvideo"), std::string("stop"), index}}};
    };
    return b;
  });
  rig.web.loadUrl("https://cdn.example.com/video.html?index=2");
  rig.runFor(1);
  int results = 0;
  rig.web.evaluate("playTheVideo(2,false);", [&](const ScriptResult& r) {
    EXPECT_TRUE(r.success);
    ++results;
  });
  EXPECT_EQ(results, 0);
  // The script ran at 1 s, and its messages count from there: play at 1 + 1 = 2, stop at 1 + 43 =
  // 44. The ready message at 0.5 s is the first of the three calls.
  rig.runFor(50);
  EXPECT_EQ(results, 1);
  ASSERT_EQ(rig.calls.size(), 3u);
  EXPECT_EQ(std::get<std::string>(rig.calls[1].second.arguments[1]), "play");
  EXPECT_DOUBLE_EQ(std::get<double>(rig.calls[1].second.arguments[3]), 42);
  EXPECT_DOUBLE_EQ(rig.calls[1].first, 2);
  EXPECT_DOUBLE_EQ(rig.calls[2].first, 44);
  EXPECT_EQ(rig.web.evaluated(), (std::vector<std::string>{"playTheVideo(2,false);"}));
}

TEST(ScriptedWebView, NothingHappensBeforeInitOrAfterDispose) {
  LoopRig rig;
  ScriptedWebView web(rig.loop);
  int calls = 0;
  web.setHostFunction("js_to_as", [&](const HostCall&) { ++calls; });
  web.scriptPage("p.html", [](const ScriptedLoadedPage&) {
    return ScriptedPageBehaviour{.messages = {{0, {std::string("x")}}}};
  });
  web.loadUrl("http://h/p.html");
  web.evaluate("1");
  // Calls before init() are not kept for later: they are missing from the records, and the page
  // has to be loaded again after init().
  EXPECT_TRUE(web.loads().empty() && web.evaluated().empty());
  web.init({}, {}, 1, 0);
  web.loadUrl("http://h/p.html");
  web.setVisible(true);
  // The message has a delay of 0 but still goes through the loop, so disposing right after the
  // load comes before it.
  web.dispose();
  rig.runFor(5);
  EXPECT_EQ(calls, 0) << "a message due after dispose is dropped";
  EXPECT_FALSE(web.visible());
  // The outer optional tells whether the callback ran, the inner one whether it brought a picture.
  // A single optional could not tell a failed capture from no answer.
  std::optional<std::optional<ArgbImage>> captured;
  web.capture([&](const std::optional<ArgbImage>& image) { captured = image; });
  rig.runFor(1);
  EXPECT_FALSE(captured) << "a disposed view captures nothing";
}

TEST(ScriptedWebView, CaptureGivesThePictureOfTheViewportOrNothing) {
  WebRig rig;
  rig.web.setViewport({0, 0, 320, 180});
  std::vector<std::optional<ArgbImage>> images;
  rig.web.capture([&](const std::optional<ArgbImage>& image) { images.push_back(image); });
  // The first capture has been asked for but not delivered when failing is switched on, and it
  // still gives a picture. Whether a capture fails is thus settled when it is asked for.
  rig.web.setCaptureFails(true);
  rig.web.capture([&](const std::optional<ArgbImage>& image) { images.push_back(image); });
  EXPECT_TRUE(images.empty());
  rig.runFor(0);
  ASSERT_EQ(images.size(), 2u);
  ASSERT_TRUE(images[0]);
  EXPECT_EQ(images[0]->width, 320);
  EXPECT_EQ(images[0]->pixels.size(), 320u * 180u);
  EXPECT_FALSE(images[1]);
}

// Template objects are handles, and 0 means there is none: an unknown child or an empty holder
// gives 0. A template that cannot be loaded still answers, with a null instance, so a caller is
// not left waiting.
TEST(ScriptedTemplateHost, LoadsAScriptedTemplateAndRecordsWhatIsDoneToIt) {
  LoopRig rig;
  ScriptedTemplateHost host(rig.loop);
  host.scriptTemplate("/c/t.tpl", {{"news", "news_1", "logo"}, {{"get_staticos", {"news_1"}}, {"dispose", {}}}});
  host.failLoading("/c/broken.tpl");
  std::unique_ptr<TemplateInstance> t;
  bool brokenAnswered = false;
  // The callback receives ownership of the instance, which is moved out so that it outlives the
  // callback.
  host.load("/c/t.tpl", {.layer = "2"}, [&](std::unique_ptr<TemplateInstance> i) { t = std::move(i); });
  host.load("/c/broken.tpl", {.layer = "2"}, [&](std::unique_ptr<TemplateInstance> i) {
    brokenAnswered = true;
    EXPECT_EQ(i, nullptr);
  });
  rig.runFor(0);
  ASSERT_TRUE(t);
  EXPECT_TRUE(brokenAnswered);
  EXPECT_EQ(t->child("missing"), 0);
  const TemplateObject news = t->child("news_1");
  ASSERT_NE(news, 0);
  t->setText(news, "hello");
  EXPECT_EQ(t->call("get_staticos"), (std::vector<std::string>{"news_1"}));
  EXPECT_FALSE(t->hasFunction("get_resources"));
  const TemplateObject clip = t->child("logo");
  EXPECT_EQ(t->topChild(clip), 0);
  TemplateObject picture = 0;
  t->loadPicture(clip, "/c/pic.png", {0, 0, 300, 200}, false, [&](TemplateObject p) { picture = p; });
  rig.runFor(0);
  EXPECT_NE(picture, 0);
  EXPECT_EQ(t->topChild(clip), picture);
  // The picture is already in its holder but fully transparent, so whoever loads it has to raise
  // the opacity before it shows.
  EXPECT_DOUBLE_EQ(t->opacity(picture), 0);
  t->call("dispose");
  t->unload();
  t->setText(news, "after");
  // Only loads and calls that act on the template are logged; lookups such as child, hasFunction
  // and topChild are not. The text set after unload() is missing, because an unloaded instance
  // ignores it.
  EXPECT_EQ(host.calls(), (std::vector<std::string>{"load /c/t.tpl 2", "load /c/broken.tpl 2", "setText news_1 hello",
                                                    "call get_staticos", "loadPicture logo /c/pic.png at 0,0 300x200",
                                                    "call dispose", "unload"}));
}

}  // namespace
}  // namespace krw
