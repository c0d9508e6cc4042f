#pragma once
#include "platform/loop/Timers.h"
#include "store/FileHelpers.h"
#include "store/StoreContext.h"

namespace krw {

// "activity.xml": the current time, rewritten every 25 s once the configuration is loaded.
class ActivityHeartbeat {
 public:
  ActivityHeartbeat(StoreContext& ctx, StoreFiles& files, const bool& configLoaded)
      : ctx_(ctx), files_(files), configLoaded_(configLoaded) {}
  ~ActivityHeartbeat() { killAndClear(Global_intervalSalvarActivity_delayedCall); }
  ActivityHeartbeat(const ActivityHeartbeat&) = delete;
  ActivityHeartbeat& operator=(const ActivityHeartbeat&) = delete;

  Delay Global_intervalSalvarActivity_delayedCall;

  // The repeating task, first run one period after the start.
  void start();
  void salvarActivity();

 private:
  StoreContext& ctx_;
  StoreFiles& files_;
  const bool& configLoaded_;
};

}  // namespace krw
