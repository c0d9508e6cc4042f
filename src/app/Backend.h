#pragma once
#include <memory>

#include "app/LaunchOptions.h"
#include "platform/Platform.h"

namespace krw {

// One composition of the platform services (sim, headless, gtk) with the loop that drives them.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual Platform& platform() = 0;
  // Drives the event loop until quit(); the process's exit status.
  virtual int run() = 0;
  virtual void quit() = 0;
};

// The backend the options ask for, with their storage folder, language and device profile, and
// the version of the application descriptor in the package folder when there is one; nothing
// when that backend is not part of this build. A message goes to *error then.
std::unique_ptr<Backend> makeBackend(const LaunchOptions& options, const std::string& packageFolder,
                                     std::string* error);

}  // namespace krw
