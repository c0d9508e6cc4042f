/*
 * Connects the local store to the rest of the player. `contextOf` fills a `StoreContext` with
 * callbacks that read the application's current values at each call, and the constructor hands it
 * to `LocalStore` before building the media, entertainment and asset parts.
 */
#include "store/Store.h"

#include "engine/Engine.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {

// The getters reach the application only when they run, once every subsystem exists.
StoreContext contextOf(PlayerApp& app) {
  StoreContext c{app.platform.clock, app.platform.timers};
  c.closing = [&app] { return app.shell.closing(); };
  c.permissionsSettled = [&app] { return app.shell.Global_temPermissoes; };
  c.isOnline = [&app] { return app.upkeep.Global_isOnline; };
  c.engineIdle = [&app] { return app.engine.Global_imInIDLE; };
  c.queueIdleTask = [&app](Task task) { app.upkeep.whenIdle(std::move(task)); };
  c.deviceKey = [&app] { return app.shell.Global_EncryptionKey.value_or(""); };
  c.appVersion = [&app] { return app.shell.Global_Version; };
  c.trace.wanted = [&app](int level) { return app.shell.traces(level); };
  c.trace.write = [&app](int level, const std::string& values) { app.shell.myTrace(level, values); };
  return c;
}

}  // namespace

// `app.platform` must be ready by now: its clock, timers and storage base are used at once, unlike
// the getters' subsystems.
Store::Store(PlayerApp& app)
    : LocalStore(contextOf(app), storageDirectoriesBelow(app.platform.storageBase)),
      mediaCache(app),
      entertainment(app),
      assets(app),
      app_(app) {}

}  // namespace krw
