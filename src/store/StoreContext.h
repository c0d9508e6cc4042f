#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/loop/Clock.h"
#include "platform/loop/Timers.h"
#include "shell/TraceSink.h"

namespace krw {

// What the store reads from the rest of the player. The store object fills the getters from
// the application's fields; each has a harmless default so that a partly filled context never
// calls an empty function.
struct StoreContext {
  const Clock& clock;
  Timers& timers;
  std::function<bool()> closing = [] { return false; };                    // Global_appIraFechar
  std::function<bool()> permissionsSettled = [] { return false; };         // Global_temPermissoes
  std::function<bool()> isOnline = [] { return false; };                   // Global_isOnline
  std::function<bool()> engineIdle = [] { return false; };                 // Global_imInIDLE
  std::function<void(Task)> queueIdleTask = [](Task) {};                   // onto Global_FuncoesASeremChamadasEmIDLE
  std::function<std::string()> deviceKey = [] { return std::string(); };   // Global_EncryptionKey
  std::function<std::string()> appVersion = [] { return std::string(); };  // Global_Version
  TraceSink trace = {};                                                    // myTrace

  bool mayWrite() const { return !closing() && permissionsSettled(); }
};

// The platform's line ending, used where stored text must end its lines the platform's way.
inline constexpr const char* kLineEnd = "\n";

}  // namespace krw
