#include "shell/PlayerApp.h"

namespace krw {

namespace {
constexpr double kGarbageCollectionPeriod = 2400;
}

void Upkeep::GarbageCollection(bool queueAgain) {
  // Memory is released as it is dropped; there is no collector to ask.
  app_.shell.myTrace(kTraceInfo, "GarbageCollection");
  if (!queueAgain) return;
  app_.platform.timers.delayedCall(kGarbageCollectionPeriod, [this] {
    Global_FuncoesASeremChamadasEmIDLE.push_back([this] { GarbageCollection(); });
  });
}

}  // namespace krw
