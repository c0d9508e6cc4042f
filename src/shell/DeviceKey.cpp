#include "platform/codec/Base64.h"
#include "platform/codec/KeyGenerator.h"
#include "platform/codec/Md5.h"
#include "shell/PlayerApp.h"

namespace krw {

std::string Shell::gerarEncryptionKey() {
  std::string error;
  const auto key = app_.platform.keys.keyFor(app_.store.applicationDirectoryNativePath(), &error);
  if (!key) {
    myTrace(kTraceError, "gerarEncryptionKey: the key generator gave no key:", error);
    return "";
  }
  const std::string deviceKey = md5Hex(base64Encode(*key, 0));
  traceRedactor.addSecret(deviceKey);
  return deviceKey;
}

}  // namespace krw
