/*
 * Writes the current time to the activity file at a fixed period and schedules a backup of the
 * same text.
 */
#include "store/ActivityHeartbeat.h"

#include <pugixml.hpp>
#include <string>

#include "store/LocalStoreLayout.h"
#include "store/XmlText.h"

namespace krw {
namespace {
constexpr double kPeriodSeconds = 25;
}  // namespace

void ActivityHeartbeat::start() {
  // Ending the earlier task keeps a second start from leaving two running.
  killAndClear(Global_intervalSalvarActivity_delayedCall);
  Global_intervalSalvarActivity_delayedCall = ctx_.timers.repeatCall(kPeriodSeconds, [this] { salvarActivity(); });
}

void ActivityHeartbeat::salvarActivity() {
  // configLoaded_ is a reference, so each run sees its present value.
  if (!ctx_.mayWrite() || !configLoaded_) return;
  pugi::xml_document doc;
  doc.append_child("data").append_child("time").text().set(std::to_string(ctx_.clock.wallMs()).c_str());
  const std::string text = xmlFileForm(doc);
  // The backup is scheduled only when the main write call reports success.
  if (files_.salvarArquivoNativeAsync(layout::kActivity, text)) files_.scheduleBackup(layout::kActivity, text);
}

}  // namespace krw
