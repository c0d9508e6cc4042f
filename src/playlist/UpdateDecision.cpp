#include "shell/PlayerApp.h"

namespace krw {

namespace {
constexpr const char* kCheckingUpdate = "verificando-atualizacao";
}  // namespace

// This edition never replaces itself: the decision only closes the status-word cycle of the
// remote command "update", or goes on with the start-up. The remote command has set
// "verificando-atualizacao" before calling; every way out, the early ones included, puts the
// saved word back unless something else has changed it meanwhile.
void Playlist::_update(bool chamadoComTimelineEmAndamento) {
  auto& upkeep = app_.upkeep;
  const bool mayDecide = !app_.shell.Global_appIraFechar && !app_.shell.isDebug;
  if (!chamadoComTimelineEmAndamento) {
    if (mayDecide) init();
    return;
  }
  if (upkeep.Global_Status == kCheckingUpdate) upkeep.Global_Status = upkeep.Global_Status_antigo;
}

}  // namespace krw
