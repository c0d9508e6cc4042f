#include "platform/codec/Base64.h"
#include "platform/codec/KeyGenerator.h"
#include "platform/codec/Md5.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"

namespace krw {

namespace {
// The key depends on the installation's secret alone: a storage base that is moved or restored
// from a backup keeps its screen's identity, and with it its pairing.
constexpr const char* kKeyPassword = "kerrowan device key";
}  // namespace

std::string Shell::gerarEncryptionKey() {
  std::string error;
  const auto key = app_.platform.keys.keyFor(kKeyPassword, &error);
  if (!key) {
    myTrace(kTraceError, "gerarEncryptionKey: the key generator gave no key:", error);
    return "";
  }
  const std::string deviceKey = md5Hex(base64Encode(*key, 0));
  traceRedactor.addSecret(deviceKey);
  return deviceKey;
}

}  // namespace krw
