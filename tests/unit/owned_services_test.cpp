/*
 * Checks that callbacks from shared services end with the owner that asked for them. A table
 * lists, for each kind of callback, how to build an owner over a simulated backend, how to
 * register or ask through it, and how to set off the service's event. One loop takes each entry
 * through the same steps: heard once while the owner lives, then not again after it is destroyed
 * with something still pending. The last test covers the exception, file writes, which must be
 * carried out even though their owner has gone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "SimWorld.h"
#include "platform/device/OwnedAppExtension.h"
#include "platform/device/OwnedPermissions.h"
#include "platform/fs/FileSystem.h"
#include "platform/media/OwnedMediaPlayer.h"
#include "platform/web/OwnedWebView.h"

namespace krw {
namespace {

// One owner over a service of the world, and how to make the service call it back once.
struct Owned {
  // Holds owners of different types; shared_ptr<void> still destroys the real type. It must be the
  // only reference, so that a reset really ends the owner.
  std::shared_ptr<void> owner;
  // Uses a raw pointer to the owner, because a shared one would keep it alive. It must not be
  // called once the owner is reset.
  std::function<void()> arm;           // registers a listener or asks for something, through the owner
  // Works on the service and not through the owner, so it can be called after the owner has gone.
  // Where the answer comes by itself, as for a file completion, it stays empty.
  std::function<void()> fire = [] {};  // the service's own event, for a listener
};

struct OwnerCase {
  const char* name;
  // Each callback of the owner that is made adds one to heard, which belongs to the caller and is
  // held by reference.
  std::function<Owned(SimBackend&, int& heard)> make;
};

// Whatever an owner registered with a shared service or asked of it reaches it while it lives,
// and nothing does once it has gone, though the service goes on.
TEST(OwnedServices, NothingReachesAnOwnerThatHasGone) {
  const OwnerCase cases[] = {
      {"a file completion",
       [](SimBackend& b, int& heard) {
         std::shared_ptr<FileSystem> files(new FileSystem(b.fs.ownerView()));
         const std::string path = b.options.storageBase + "/owned.log";
         return Owned{files,
                      [f = files.get(), path, &heard] { f->appendAsync(path, "x", [&heard](FsStatus) { ++heard; }); }};
       }},
      {"a host function",
       [](SimBackend& b, int& heard) {
         auto view = std::make_shared<OwnedWebView>(b.webView);
         view->init({0, 0, 64, 64}, {}, 1, 0);
         return Owned{
             view, [v = view.get(), &heard] { v->setHostFunction("js_to_as", [&heard](const HostCall&) { ++heard; }); },
             [&b] { b.webView.post({}); }};
       }},
      {"a script's result",
       [](SimBackend& b, int& heard) {
         auto view = std::make_shared<OwnedWebView>(b.webView);
         view->init({0, 0, 64, 64}, {}, 1, 0);
         return Owned{view, [v = view.get(), &heard] { v->evaluate("1", [&heard](const ScriptResult&) { ++heard; }); }};
       }},
      {"a page capture",
       [](SimBackend& b, int& heard) {
         auto view = std::make_shared<OwnedWebView>(b.webView);
         // The capture counts with or without an image, since the callback takes an optional and
         // does not look into it.
         return Owned{view,
                      [v = view.get(), &heard] { v->capture([&heard](const std::optional<ArgbImage>&) { ++heard; }); }};
       }},
      {"a video thumbnail",
       [](SimBackend& b, int& heard) {
         auto player = std::make_shared<OwnedMediaPlayer>(b.mediaPlayer);
         return Owned{player, [p = player.get(), &heard] {
                        // Success and failure both add one, so the case does not depend on whether
                        // a thumbnail can be made from this path.
                        p->thumbnail(
                            "/v.mp4", 8, 8, 0, [&heard](const ArgbImage&) { ++heard; }, [&heard] { ++heard; });
                      }};
       }},
      {"an application state",
       [](SimBackend& b, int& heard) {
         auto extension = std::make_shared<OwnedAppExtension>(b.device.app());
         return Owned{
             extension,
             [e = extension.get(), &heard] { e->setStateListener([&heard](const AppStateEvent&) { ++heard; }); },
             [&b] {
               b.device.app().injectState({AppStateType::Background, AppStateCode::Home});
             }};
       }},
      {"an extension's error",
       [](SimBackend& b, int& heard) {
         auto extension = std::make_shared<OwnedAppExtension>(b.device.app());
         return Owned{extension,
                      [e = extension.get(), &heard] { e->setErrorListener([&heard](const std::string&) { ++heard; }); },
                      [&b] { b.device.app().injectError(kErrorRestartFailed); }};
       }},
      {"a network change",
       [](SimBackend& b, int& heard) {
         auto extension = std::make_shared<OwnedAppExtension>(b.device.app());
         return Owned{extension, [e = extension.get(), &heard] { e->setNetworkChangeListener([&heard] { ++heard; }); },
                      [&b] {
                        b.device.app().setNetworkInterfaces({{"wlan0", "02:00:00:00:00:02", true}});
                      }};
       }},
      {"an alarm",
       [](SimBackend& b, int& heard) {
         auto extension = std::make_shared<OwnedAppExtension>(b.device.app());
         return Owned{extension,
                      [e = extension.get(), &b, &heard] {
                        // The alarm is set for 3,600,000 ms, one hour, after the world's wall
                        // clock; the event below names the same id, 7, and does not wait for that
                        // time.
                        e->setAlarmListener([&heard](const AlarmEvent&) { ++heard; });
                        e->registerForAlarms();
                        e->setAlarm({7, b.clock.wallMs() + 3'600'000, "", true, true});
                      },
                      [&b] { b.device.app().fireAlarm(7); }};
       }},
      {"a permission's answer",
       [](SimBackend& b, int& heard) {
         auto permissions = std::make_shared<OwnedPermissions>(b.device.permissions());
         return Owned{permissions, [p = permissions.get(), &heard] {
                        // The request is part of arming, and its answer comes while the world
                        // runs, so this case needs no event of its own.
                        p->setListener([&heard](const PermissionEvent&) { ++heard; });
                        p->request(kPermissionScheduleExactAlarm);
                      }};
       }},
      {"the storage permission's answer",
       [](SimBackend& b, int& heard) {
         auto permissions = std::make_shared<OwnedPermissions>(b.device.permissions());
         return Owned{permissions, [p = permissions.get(), &heard] {
                        p->setStorageListener([&heard](PermissionStatus) { ++heard; });
                        p->requestStorage();
                      }};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, so that no listener or pending answer carries over to the next.
    test::SimWorld world;
    int heard = 0;
    Owned owned = c.make(*world.backend, heard);
    owned.arm();
    owned.fire();
    world.runFor(60);
    // Exactly 1: a callback that is lost and one that is made twice both fail here.
    EXPECT_EQ(heard, 1) << "the owner hears while it lives";
    // Armed and fired again, but the owner goes before the world runs, so this answer is still on
    // its way when the owner is destroyed. A service that called back at once would already have
    // raised heard to 2.
    owned.arm();
    owned.fire();
    owned.owner.reset();
    world.runFor(60);
    // The service's event once more, now with no owner at all: the first run covered what was
    // pending, this one covers a listener left behind.
    owned.fire();
    world.runFor(60);
    EXPECT_EQ(heard, 1) << "an owner that has gone heard";
  }
}

// An owner's file work is done even when the owner has gone before it ran (no line is lost),
// and the shared file system's room holds for the view, a cap set after it was made included.
TEST(OwnedServices, AFileViewWritesWhatItWasGivenAndSharesTheRoom) {
  test::SimWorld world;
  FileSystem& shared = world.backend->fs;
  const std::string folder = world.backend->options.storageBase;
  const std::string path = folder + "/lines.log";
  {
    // The view lives only in this block, and the world does not run inside it, so both appends are
    // still waiting when the view is destroyed.
    FileSystem view = shared.ownerView();
    view.appendAsync(path, "one\n");
    view.appendAsync(path, "two\n", [](FsStatus) { FAIL() << "a completion of a view that has gone ran"; });
    // Set on the shared file system after the view was made: a view that had copied the cap at its
    // creation would not report 1234.
    shared.spaceCap = 1234;
    EXPECT_EQ(view.room(folder).value, std::optional<uint64_t>(1234));
    // A view made from a view must lead back to the same shared room.
    FileSystem viewOfView = view.ownerView();
    EXPECT_EQ(viewOfView.room(folder).value, std::optional<uint64_t>(1234));
  }
  world.runFor(1);
  // Both lines are there and in the order given, though the completion of the second was dropped
  // with its view.
  EXPECT_EQ(FileSystem::readText(path).value, std::optional<std::string>("one\ntwo\n"));
}

}  // namespace
}  // namespace krw
