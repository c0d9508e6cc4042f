// The gtk backend for real, on a private X server: the window, its pixels on the X screen, the
// core's timers and libcurl on GLib's loop, input and the quiet of a still picture.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "ContentServerProcess.h"
#include "GtkRun.h"
#include "TempDir.h"
#include "TestDisplay.h"
#include "platform/display/RectNode.h"
#include "platform/linux/GtkBackend.h"

namespace krw {
namespace {

// Plain 0xRRGGBB without alpha, as RectNode takes it; the captured window reads the same colour
// back as 0xFFFF0000, with the opaque alpha in the top byte.
constexpr uint32_t kRed = 0xFF0000;

// Every test gets a new backend with its own storage directory. A skip or a failed assertion in
// SetUp keeps the test body from running, so the bodies use backend without checking it.
class GtkBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!ensureTestDisplay(&why)) GTEST_SKIP() << why;
    setup.storageBase = storage.path();
    std::string error;
    backend = GtkBackend::create(setup, DeviceProfile{}, &error);
    ASSERT_TRUE(backend) << error;
  }

  // Runs the backend until done() holds (checked every 10 ms of GLib time) or the limit passes.
  bool runUntil(const std::function<bool()>& done, double seconds = 3) { return runGtkUntil(*backend, done, seconds); }

  // Lets the window system settle for a while, whatever happens.
  void runFor(double seconds) {
    // The condition never holds, so the run lasts the whole time given; the false that runUntil
    // then returns is no failure and is dropped.
    runUntil([] { return false; }, seconds);
  }

  // True once the window has drawn at least once. Tests wait for it before they use the GDK
  // window, which does not exist until the widget is realised.
  bool shown() { return backend->drawCount() > 0; }

  // The node is handed back so that a test can move it later. A test may also drop it and leave
  // the stage's root to hold it.
  std::shared_ptr<RectNode> addRect(double x, double y, double w, double h, uint32_t rgb) {
    auto rect = std::make_shared<RectNode>(w, h, rgb);
    rect->setPosition(x, y);
    backend->stage.root()->addChild(rect);
    return rect;
  }

  // Members go in reverse order, so the backend is destroyed before the directory it stores into.
  // Keep backend declared last.
  TempDir storage;
  // Kept as a member so that a test can change it and create the backend anew.
  LinuxDeviceSetup setup;
  std::unique_ptr<GtkBackend> backend;
};

TEST_F(GtkBackendTest, WindowCoversTheScreenAndTheStageHasItsSize) {
  ASSERT_TRUE(runUntil([&] { return shown(); }));
  GdkWindow* root = gdk_get_default_root_window();
  const int screenW = gdk_window_get_width(root);
  const int screenH = gdk_window_get_height(root);
  auto window = backend->window().get_window();
  ASSERT_TRUE(window);
  // Starting at -1 keeps an origin that was never written from passing as 0.
  int x = -1, y = -1;
  window->get_origin(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(window->get_width(), screenW);
  EXPECT_EQ(window->get_height(), screenH);
  EXPECT_EQ(backend->stage.screenWidth(), screenW);
  EXPECT_EQ(backend->stage.screenHeight(), screenH);
  const DisplayMetrics metrics = backend->device.app().displayMetrics();
  EXPECT_EQ(metrics.widthPx, screenW);
  EXPECT_EQ(metrics.heightPx, screenH);
}

TEST_F(GtkBackendTest, RedRectangleReachesTheXScreenWhereTheStageTurnsIt) {
  // It covers x 100 to 299 and y 50 to 149: (200, 100) is its centre, (50, 25) lies above and left
  // of it, and (310, 100) lies just past its right edge.
  addRect(100, 50, 200, 100, kRed);
  ASSERT_TRUE(runUntil([] { return isRed(screenPixel(200, 100)); })) << "the rectangle never reached the screen";
  EXPECT_TRUE(isBlack(screenPixel(50, 25)));
  EXPECT_TRUE(isBlack(screenPixel(310, 100)));

  // Turned right, the stage's top edge runs down the screen's right edge: (x, y) shows at (W - y, x).
  const int w = backend->stage.screenWidth();
  backend->stage.setOrientation(Stage::Orientation::RotatedRight);
  // The stage point (200, 100) now shows at (w - 100, 200). The rectangle spans x from w - 150 to
  // w - 50, so the old probe point turns black as long as the screen is wider than 350 pixels.
  ASSERT_TRUE(runUntil([&] { return isRed(screenPixel(w - 100, 200)); })) << "the turned stage never showed";
  EXPECT_TRUE(isBlack(screenPixel(200, 100)));

  // The window capture is what the X screen shows.
  BitmapPtr capture = backend->captureWindow();
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->width(), w);
  EXPECT_EQ(capture->pixel(w - 100, 200), 0xFFFF0000u);
  EXPECT_EQ(capture->pixel(200, 100), 0xFF000000u);
}

TEST_F(GtkBackendTest, CoreTimersAndFrameDelaysFireOnTheGlibLoop) {
  // At 120 frames a second, 12 frames take 0.1 s; at the default 12 they would take a whole second.
  backend->stage.setFrameRate(120);
  const int64_t start = backend->clock.monoUs();
  const uint64_t startFrames = backend->frames.frames();
  // Zero means "not fired yet" for both times; the wait below ends when neither is zero.
  int64_t timerAt = 0;
  int64_t frameDelayAt = 0;
  uint64_t framesCounted = 0;
  backend->timers.delayedCall(0.2, [&] { timerAt = backend->clock.monoUs(); });
  backend->timers.delayedCallFrames(12, [&] {
    frameDelayAt = backend->clock.monoUs();
    // Taken inside the callback, so frames that pass while the other timer is still pending are
    // not counted.
    framesCounted = backend->frames.frames() - startFrames;
  });
  ASSERT_TRUE(runUntil([&] { return timerAt && frameDelayAt; }));
  // 0.2 s is 200000 us. A timer must not fire early, while the upper bound leaves room for a slow
  // machine.
  EXPECT_GE(timerAt - start, 200000);
  EXPECT_LT(timerAt - start, 1000000);
  EXPECT_EQ(framesCounted, 12u);
  // 12 frames take 100000 us at 120 a second and 1000000 us at 12 a second; the limit lies between
  // the two, so it tells which rate was followed.
  EXPECT_LT(frameDelayAt - start, 600000) << "frames did not follow the stage frame rate";
}

TEST_F(GtkBackendTest, HttpRequestsCompleteInsideTheGtkLoop) {
  TempDir content;
  content.write("a.txt", "hello, player\n");
  const std::string big(4 * 1024 * 1024, 'B');
  content.write("big.bin", big);
  ContentServerProcess server(content.path());
  ASSERT_GT(server.port(), 0) << "content server did not start (KRW_SERVER_BIN)";

  // Two transfers at once, one of them many reads long, each ending the run when it is the last.
  std::optional<HttpResponse> small, large;
  int progressReports = 0;
  // Requests are only started here; their callbacks run later, inside run(), and write into locals
  // of this test, which therefore have to outlive the run.
  auto fetch = [&](const std::string& path, std::optional<HttpResponse>& into, HttpProgress progress) {
    HttpRequest request;
    request.url = server.url(path);
    backend->http.send(
        request,
        [&](HttpResponse r) {
          // Stored before the check below, so whichever transfer finishes second finds both
          // results filled and quits, in either order.
          into = std::move(r);
          if (small && large) backend->quit(3);
        },
        std::move(progress));
  };
  fetch("/files/a.txt", small, {});
  fetch("/files/big.bin", large, [&](int64_t, std::optional<int64_t>) { ++progressReports; });
  RunLimit limit(*backend, 5, -1);
  EXPECT_EQ(backend->run(), 3);  // ended by the last completion itself
  // Fatal, because the lines below dereference both results.
  ASSERT_TRUE(small && large);
  EXPECT_TRUE(small->ok()) << small->errorText;
  EXPECT_EQ(small->body, "hello, player\n");
  EXPECT_TRUE(large->ok()) << large->errorText;
  EXPECT_EQ(large->body.size(), big.size());
  EXPECT_EQ(large->body, big);
  EXPECT_GT(progressReports, 0);
}

TEST_F(GtkBackendTest, StillStageIsNotRedrawnAndAChangeIsDrawnOnce) {
  auto rect = addRect(10, 10, 50, 50, kRed);
  ASSERT_TRUE(runUntil([&] { return shown(); }));
  runFor(0.3);  // the first exposures of a new window
  // Counted only after the new window has settled, so its first exposures do not weigh on the
  // result.
  const uint64_t before = backend->drawCount();
  runFor(1.0);
  // A redraw on each frame would add about 12 draws in this second at the default frame rate, far
  // above the 2 allowed.
  EXPECT_LE(backend->drawCount() - before, 2u) << "redrawn while nothing changed";

  const uint64_t beforeChange = backend->drawCount();
  rect->setX(400);
  // The moved square covers x 400 to 449, so (420, 30) lies inside it and outside its old place:
  // red there proves that the move was drawn.
  ASSERT_TRUE(runUntil([&] { return isRed(screenPixel(420, 30)); }));
  // Keeps running after the change has shown, so that any needless repeat draws are counted too.
  runFor(0.3);
  EXPECT_GE(backend->drawCount() - beforeChange, 1u);
  EXPECT_LE(backend->drawCount() - beforeChange, 2u);
}

TEST_F(GtkBackendTest, BusyCoreStillLetsTheWindowDraw) {
  auto rect = addRect(10, 10, 50, 50, kRed);
  ASSERT_TRUE(runUntil([&] { return shown(); }));
  const uint64_t before = backend->drawCount();
  const int64_t end = backend->clock.monoUs() + 1000000;
  bool drewMeanwhile = false;
  // A chain of tasks, each posting the next, keeps the core busy for a second.
  std::function<void()> busy = [&] {
    // Looked at in every task: the chain ends as soon as a draw has happened or the second is
    // over, so a window that is starved shows up as drewMeanwhile still false.
    drewMeanwhile = backend->drawCount() > before;
    if (!drewMeanwhile && backend->clock.monoUs() < end) backend->loop.post(busy);
  };
  // The change that needs a draw is made before the chain starts, and the loop gets no turn in
  // between; the draw has to compete with the busy tasks.
  rect->setX(300);
  backend->loop.post(busy);
  runUntil([&] { return drewMeanwhile || backend->clock.monoUs() >= end; });
  EXPECT_TRUE(drewMeanwhile) << "the window did not draw while the core was busy";
}

// Input as the X server would deliver it to the window, from the seat's keyboard or pointer.
GdkEvent* windowEvent(GdkWindow* window, GdkEventType type, bool fromPointer) {
  GdkEvent* e = gdk_event_new(type);
  // gdk_event_free drops a reference on the event's window, so the event needs one of its own;
  // without it, freeing the event would take away a reference that belongs to the window's owner.
  e->any.window = GDK_WINDOW(g_object_ref(window));
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  // GTK warns about input events that carry no device, so each one gets the seat's pointer or
  // keyboard.
  gdk_event_set_device(e, fromPointer ? gdk_seat_get_pointer(seat) : gdk_seat_get_keyboard(seat));
  return e;
}

GdkEvent* keyPress(GdkWindow* window, guint keyval) {
  GdkEvent* e = windowEvent(window, GDK_KEY_PRESS, false);
  e->key.keyval = keyval;
  return e;
}

// The type is a parameter because GDK reports a double click as a GDK_2BUTTON_PRESS in addition to
// the single presses.
GdkEvent* buttonPress(GdkWindow* window, GdkEventType type, guint button) {
  GdkEvent* e = windowEvent(window, type, true);
  e->button.button = button;
  return e;
}

GdkEvent* focusChange(GdkWindow* window, bool in) {
  GdkEvent* e = windowEvent(window, GDK_FOCUS_CHANGE, false);
  e->focus_change.in = in;
  return e;
}

GdkEvent* iconified(GdkWindow* window, bool iconic) {
  GdkEvent* e = windowEvent(window, GDK_WINDOW_STATE, false);
  // The mask names the bits that changed and new_window_state their present value, so restoring
  // the window is the iconified bit in the mask with a state of 0.
  e->window_state.changed_mask = GDK_WINDOW_STATE_ICONIFIED;
  e->window_state.new_window_state = iconic ? GDK_WINDOW_STATE_ICONIFIED : GdkWindowState(0);
  return e;
}

TEST_F(GtkBackendTest, BackKeysAndRightClicksReachTheStage) {
  ASSERT_TRUE(runUntil([&] { return shown(); }));
  std::vector<int> keys;
  int rightClicks = 0;
  backend->stage.keyDown.connect([&](int key) { keys.push_back(key); });
  backend->stage.rightClick.connect([&] { ++rightClicks; });
  GdkWindow* window = backend->window().get_window()->gobj();
  for (GdkEvent* e :
       {keyPress(window, GDK_KEY_Escape), keyPress(window, GDK_KEY_BackSpace), keyPress(window, GDK_KEY_Back),
        keyPress(window, GDK_KEY_a), buttonPress(window, GDK_BUTTON_PRESS, GDK_BUTTON_SECONDARY),
        buttonPress(window, GDK_BUTTON_PRESS, GDK_BUTTON_PRIMARY),
        buttonPress(window, GDK_2BUTTON_PRESS, GDK_BUTTON_SECONDARY)}) {
    // Dispatches at once, without the loop, so the results can be checked right after. It does not
    // take ownership of the event, which is why each one is freed here.
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
  EXPECT_EQ(keys, (std::vector<int>{Stage::KEY_ESCAPE, Stage::KEY_BACK, Stage::KEY_BACK}));
  EXPECT_EQ(rightClicks, 1);  // a double click is two presses, each already counted
}

TEST_F(GtkBackendTest, FocusAndIconifyBecomeApplicationStateEvents) {
  ASSERT_TRUE(runUntil([&] { return shown(); }));
  std::vector<AppStateType> events;
  backend->device.app().setStateListener([&](const AppStateEvent& e) { events.push_back(e.type); });
  GdkWindow* window = backend->window().get_window()->gobj();
  for (GdkEvent* e : {focusChange(window, true), focusChange(window, false), focusChange(window, false),
                      iconified(window, true), iconified(window, false)}) {
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
  EXPECT_TRUE(events.empty()) << "delivered inside the window system's call";
  ASSERT_TRUE(runUntil([&] { return events.size() >= 3; }));
  // The window may already have had the focus, so the first focus-in may say nothing new.
  const std::vector<AppStateType> tail(events.end() - 3, events.end());
  EXPECT_EQ(tail,
            (std::vector<AppStateType>{AppStateType::Deactivate, AppStateType::Background, AppStateType::Foreground}));
}

// As the window system delivers them: the pointer moved by the X server itself, the other events
// through GDK's own queue.
TEST_F(GtkBackendTest, PointerKeysButtonsAndTouchesMarkTheUsersLastInput) {
  ASSERT_TRUE(runUntil([&] { return shown(); }));
  GdkWindow* window = backend->window().get_window()->gobj();
  GdkDisplay* display = gdk_window_get_display(window);
  // gdk_display_put_event queues a copy, so the original is freed straight away. That makes each
  // returned function good for one call only.
  const auto queue = [display](GdkEvent* e) {
    return [display, e] {
      gdk_display_put_event(display, e);
      gdk_event_free(e);
    };
  };
  const auto touch = [](GdkWindow* w) {
    GdkEvent* e = windowEvent(w, GDK_TOUCH_BEGIN, true);
    // The sequence is an opaque tag that tells one touch from another; 1 is just a value that is
    // not null and points at nothing.
    e->touch.sequence = reinterpret_cast<GdkEventSequence*>(1);
    return e;
  };
  // Warping makes the X server move the pointer and report the motion itself. The two cases use
  // different positions, so the pointer really moves each time.
  const auto pointerTo = [display](int x, int y) {
    return [display, x, y] {
      gdk_device_warp(gdk_seat_get_pointer(gdk_display_get_default_seat(display)),
                      gdk_display_get_default_screen(display), x, y);
    };
  };
  struct Case {
    const char* name;
    std::function<void()> send;
    bool input;
  };
  const Case cases[] = {
      {"focus change", queue(focusChange(window, true)), false},
      {"pointer motion", pointerTo(100, 100), true},
      {"pointer motion again", pointerTo(300, 200), true},
      {"key", queue(keyPress(window, GDK_KEY_a)), true},
      {"button", queue(buttonPress(window, GDK_BUTTON_PRESS, GDK_BUTTON_PRIMARY)), true},
      {"touch", queue(touch(window)), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lets events left over from the previous case arrive first, so they are not taken for this
    // one's.
    runUntil([] { return false; }, 0.1);
    const auto before = backend->stage.lastUserInputUs();
    // Read before sending: input noted for this case is at or after it, while a time left by an
    // earlier case lies before it and cannot satisfy the wait.
    const int64_t sent = backend->clock.monoUs();
    c.send();
    const auto noted = [&] { return backend->stage.lastUserInputUs() >= sent; };
    if (c.input) {
      EXPECT_TRUE(runUntil(noted));
    } else {
      // Nothing is expected to happen, so there is no condition to wait for; the event gets 0.2 s
      // to arrive and the noted time must stay as it was.
      runUntil([] { return false; }, 0.2);
      EXPECT_EQ(backend->stage.lastUserInputUs(), before);
    }
  }
}

TEST_F(GtkBackendTest, PointerIsBlankWhileTheStageHidesIt) {
  ASSERT_TRUE(runUntil([&] { return shown(); }));
  auto window = backend->window().get_window();
  backend->stage.setPointerHidden(true);
  // Checked without running the loop, so the stage's change has to reach the window within the
  // call. A null cursor, as expected once the pointer is shown again, means that the window uses
  // its parent's.
  ASSERT_TRUE(window->get_cursor());
  EXPECT_EQ(window->get_cursor()->get_cursor_type(), Gdk::BLANK_CURSOR);
  backend->stage.setPointerHidden(false);
  EXPECT_FALSE(window->get_cursor());
}

TEST_F(GtkBackendTest, RunEndsWithTheStatusOfWhatEndedIt) {
  struct Case {
    const char* name;
    bool underLauncher;
    std::function<void(GtkBackend&)> end;
    int status;
  };
  const Case cases[] = {
      {"quit from a core timer", false, [](GtkBackend& b) { b.quit(7); }, 7},
      {"the restart service", true, [](GtkBackend& b) { b.device.restart().restart(); }, kRestartExitCode},
      {"SIGTERM", false, [](GtkBackend&) { ::kill(::getpid(), SIGTERM); }, 0},
      {"SIGINT", false, [](GtkBackend&) { ::kill(::getpid(), SIGINT); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Destroyed first, since assigning alone would create the new backend while the old one was
    // still alive.
    backend.reset();
    setup.underLauncher = c.underLauncher;
    backend = GtkBackend::create(setup, DeviceProfile{}, nullptr);
    ASSERT_TRUE(backend);
    // Its -1 matches no status in the table. It refers to this round's backend and goes at the end
    // of the round, before the next reset.
    RunLimit limit(*backend, 3, -1);
    // The delay lets run() get going first, so each ending meets a running loop. For the signals,
    // a status of 0 also shows that the backend handles them, as their default action would kill
    // the test process.
    backend->timers.delayedCall(0.1, [&] { c.end(*backend); });
    EXPECT_EQ(backend->run(), c.status);
  }
}

// gtk_init would end the process without a display; the backend reports it instead.
TEST(GtkBackendWithoutDisplay, CreateGivesNothingAndSaysWhy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, where GTK is not set up yet
  // The environment is changed only in the child process, so the other tests keep their display.
  // The child exits with 0 only if create returned nothing and also filled in the error text.
  EXPECT_EXIT(
      {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("GDK_BACKEND", "x11", 1);
        TempDir storage;
        LinuxDeviceSetup setup;
        setup.storageBase = storage.path();
        std::string error;
        const bool refused = !GtkBackend::create(setup, DeviceProfile{}, &error) && !error.empty();
        std::_Exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace krw
