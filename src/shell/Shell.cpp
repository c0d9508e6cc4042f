/*
 * Sets up the shell's shared services and answers a few device and permission questions. context()
 * hands the host groups, the locators and the messages callbacks that read the shell's state at
 * the time of the call, so they follow later changes. A secret reported through one of them is
 * scrubbed from the debug output written through another.
 */
#include "shell/Shell.h"

#include <iostream>

#include "platform/device/AppStateService.h"
#include "platform/device/Permissions.h"
#include "platform/display/Stage.h"
#include "shell/PlayerApp.h"
#include "shell/SmallOperations.h"
#include "upkeep/Upkeep.h"

namespace krw {

// Members are built in the order of their declaration, and app_ comes after hostGroups and the
// others that receive callbacks here. They may store the callbacks that use app_ but must not call
// them while being constructed.
Shell::Shell(PlayerApp& app)
    : Global_isAndroid(!app.settings.desktopEdition),
      hostGroups(context()),
      resourceUrls(hostGroups, context()),
      Global_Locale(context()),
      exceptionLog(app),
      errorReport(app),
      consoleTraceLevel(app.settings.consoleTraceLevel),
      traceConsole([](const std::string& line) { std::cerr << line << '\n'; }),
      app_(app) {
  // A pending exit never outlives the closing flag that announced it.
  Global_appIraFechar.onCleared([this] { killAndClear(Global_timeout_fecharApp); });
}

Shell::~Shell() {
  auto& stage = app_.platform.stage;
  // An id of 0 means that no listener was connected.
  if (keyListener_) stage.keyDown.disconnect(keyListener_);
  if (clickListener_) stage.rightClick.disconnect(clickListener_);
}

ShellContext Shell::context() {
  ShellContext c;
  c.connectViaSSL = [this] { return Global_connectViaSSL; };
  c.isTimeUpdated = [this] { return app_.upkeep.Global_isTimeUpdated; };
  c.isOnline = [this] { return app_.upkeep.Global_isOnline; };
  c.deviceLanguage = [this] { return app_.platform.app.language(); };
  c.preferredLanguages = [this] { return app_.platform.app.preferredLanguages(); };
  c.trace.wanted = [this](int level) { return traces(level); };
  c.trace.write = [this](int level, const std::string& values) { writeTrace(level, values); };
  c.debugOut = [this](const std::string& line) { debugConsole(line); };
  c.keepSecret = [this](const std::string& secret) { traceRedactor.addSecret(secret); };
  return c;
}

void Shell::debugConsole(const std::string& line) {
  // Scrubbing comes before escaping, which could change a secret's characters so that it no longer
  // matches.
  if (isDebug && traceConsole) traceConsole(escapedTraceLine(traceRedactor.scrub(line)));
}

bool Shell::androidAtLeast(const std::string& reference) {
  if (!Global_AndroidInfo) return false;
  const std::string version = getOSVersion(Global_OSVersion, Global_AndroidInfo->osVersion);
  return versionComparer(reference, version, [this](const std::string& line) { debugConsole(line); }) >= 0;
}

bool Shell::checkPermissionAutoStart() {
  // Once true the answer sticks, and || then skips the platform query.
  Global_checkPermissionAutoStart = Global_checkPermissionAutoStart || app_.platform.app.hasAutoStartPermission();
  return Global_checkPermissionAutoStart;
}

void Shell::_clear_Global_permissionFile() {
  if (!Global_permissionFile_Active) return;
  app_.platform.permissions.setStorageListener(nullptr);
  Global_permissionFile_Active = false;
}

}  // namespace krw
