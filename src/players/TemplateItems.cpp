#include "engine/Engine.h"
#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"

namespace krw {

namespace {
// Template items take no slot and load nothing: the walker is given back at once and goes on
// with the item after them.
void passOverTemplateItem(PlayerApp& app, const char* operation, const TemplateItem& item) {
  app.shell.myTrace(kTraceDebug, operation, "passed over", item.subxmlname, item.name);
  app.engine.passOverRecord();
}
}  // namespace

void Players::loader_addToTimeline(const TemplateItem& item) {
  passOverTemplateItem(app_, "loader_addToTimeline", item);
}

void Players::loader_changeTimeline(const TemplateItem& item) {
  passOverTemplateItem(app_, "loader_changeTimeline", item);
}

}  // namespace krw
