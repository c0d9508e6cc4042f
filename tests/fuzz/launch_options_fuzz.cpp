// The player's command line: arguments separated by NUL bytes.
#include "FuzzInput.h"
#include "app/LaunchOptions.h"

using namespace krw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto args = fuzz::fields(data, size);
  std::string error;
  const auto options = parseLaunchOptions(args, {{"HOME", "/home/screen"}}, &error);
  // Either options or a reason, never neither.
  fuzz::require(options.has_value() || !error.empty());
  return 0;
}
