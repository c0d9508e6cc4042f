/*
 * Small start-up services: one raises the Amazon flag from the device's manufacturer and never
 * lowers it, the other traces the playing time.
 */
#include "engine/Engine.h"
#include "shell/PlayerApp.h"
#include "shell/SharedHelpers.h"
#include "shell/Shell.h"

namespace krw {

void Engine::check_if_isAmazon() {
  const auto& device = app_.shell.Global_AndroidInfo;
  if (device && text_exists_in(device->manufacturer, "Amazon")) app_.shell.Global_isAmazon = true;
}

void Engine::trace_segundos_timeline_playing() {
  app_.shell.myTrace(kTraceInfo, "Global_TimePlayingTimeline:", Global_TimePlayingTimeline);
}

}  // namespace krw
