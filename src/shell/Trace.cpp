/*
 * Writes trace lines to the console and the telemetry file, and turns the file on when a switch
 * file holds the configured code. _check_GlobalTelemetry waits for the permissions and then calls
 * openTelemetryFile, which sets the path and the open flag that _write_GlobalTelemetry depends on.
 */
#include <pugixml.hpp>

#include "platform/codec/Xml.h"
#include "platform/fs/FileSystem.h"
#include "shell/DateText.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "shell/Trace.h"
#include "store/Store.h"

namespace krw {

namespace {
constexpr const char* kTelemetrySwitchFile = "telemetry.txt";
constexpr const char* kTelemetrySwitchFileAlt = "telemetry.txt.txt";
constexpr const char* kTelemetryFolder = "telemetry/";
constexpr double kTelemetryWaitSeconds = 0.25;
}  // namespace

bool isValidXML(std::string_view value) { return isXmlDocument(value); }
bool isValidXML(const pugi::xml_node& value) { return value.type() == pugi::node_element; }

// Errors reach the console (standard error here) in every run, so that an operator sees what
// went wrong without switching tracing on; the telemetry file takes what tracing selects.
void Shell::writeTrace(int level, const std::string& values) {
  const bool tracing = tracingSelects(level);
  if (!tracing && !consoleSelects(level)) return;
  // Escaped after the scrub, which knows secrets and file texts as they are.
  const std::string line =
      escapedTraceLine(traceRedactor.scrub(traceLine(localDateText(app_.platform.clock.wallMs()), level, values)));
  if (traceConsole) traceConsole(line);
  // The line break is added after the escaping, which would otherwise turn it into a visible \n
  // and run the lines together.
  if (tracing && Global_telemetryInFileEnabled) _write_GlobalTelemetry(line + "\n");
}

void Shell::_check_GlobalTelemetry() {
  if (!Global_temPermissoes) {
    // The check starts itself again every 250 ms until the permissions are settled, because the
    // switch file is looked up in the store.
    telemetryCheck_ = app_.platform.timers.timeoutMs(static_cast<int>(kTelemetryWaitSeconds * 1000),
                                                     [this] { _check_GlobalTelemetry(); });
    return;
  }
  auto& files = app_.store.files;
  const char* name = files.existeArquivo(kTelemetrySwitchFile) ? kTelemetrySwitchFile : kTelemetrySwitchFileAlt;
  if (!files.existeArquivo(name)) return;
  const std::string text = files.lerArquivo(name);
  if (text.empty() || text != app_.settings.telemetrySwitchCode) return;
  Global_telemetryInFileEnabled = true;
  openTelemetryFile();
  myTrace(kTraceInfo, "Global_telemetryInFileEnabled ENABLED!");
}

void Shell::openTelemetryFile() {
  auto& files = app_.store.files;
  const std::string day = localDayText(app_.platform.clock.wallMs());
  std::string path;
  // Takes the first free number of the day: with _1 and _2 present, this run writes to _3 and
  // leaves the earlier files alone.
  for (int n = 1;; ++n) {
    path = kTelemetryFolder + day + "_" + std::to_string(n) + ".txt";
    if (!files.existeArquivo(path)) break;
  }
  Global_telemetryInFile_File = path;
  const auto absolute = files.resolve(path);
  // The empty append tests that the file can be written. The flags below are set only after it
  // succeeds, so on failure _write_GlobalTelemetry keeps dropping its lines.
  if (!absolute || !FileSystem::append(*absolute, "")) return;  // errors are ignored: no file
  telemetryPath_ = *absolute;
  Global_telemetryInFile_Stream_OPEN = true;
  Global_myTrace_Enabled = true;
}

void Shell::_write_GlobalTelemetry(const std::string& text) {
  if (!Global_telemetryInFile_Stream_OPEN) return;
  app_.platform.fs.appendAsync(telemetryPath_, text);
}

void Shell::_close_GlobalTelemetry() {
  if (!Global_telemetryInFile_Stream_OPEN) return;
  Global_telemetryInFile_Stream_OPEN = false;
}

}  // namespace krw
