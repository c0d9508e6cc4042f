#include "shell/PlayerApp.h"

namespace krw {

// The store reads the rest of the player through its context; these getters are that reading.
Store::Store(PlayerApp& app)
    : LocalStore(StoreContext{app.platform.clock, app.platform.timers},
                 storageDirectoriesBelow(app.platform.storageBase)),
      app_(app) {
  ctx.closing = [&app] { return static_cast<bool>(app.shell.Global_appIraFechar); };
  ctx.permissionsSettled = [&app] { return app.shell.Global_temPermissoes; };
  ctx.isOnline = [&app] { return app.upkeep.Global_isOnline; };
  ctx.engineIdle = [&app] { return app.engine.Global_imInIDLE; };
  ctx.queueIdleTask = [&app](Task task) { app.upkeep.Global_FuncoesASeremChamadasEmIDLE.push_back(std::move(task)); };
  ctx.deviceKey = [&app] { return app.shell.Global_EncryptionKey.value_or(""); };
  ctx.appVersion = [&app] { return app.shell.Global_Version; };
  ctx.trace = [&app](int level, const std::string& line) { app.shell.myTrace(level, line); };
}

}  // namespace krw
