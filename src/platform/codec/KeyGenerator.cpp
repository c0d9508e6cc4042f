#include "platform/codec/KeyGenerator.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/fs/FileSystem.h"

namespace krw {
namespace {

// Derivation cost; the key is derived once per run.
constexpr int kIterations = 10000;

}  // namespace

std::optional<std::string> KeyGenerator::secret(std::string& error) const {
  const std::string path = folder_ + "/" + kSecretFileName;
  if (FileSystem::exists(path)) {
    FsResult<std::string> stored = FileSystem::readBytes(path);
    if (!stored) {
      error = stored.error;
      return std::nullopt;
    }
    if (stored.value->size() == kSecretBytes) return stored.value;
    // The secret is only ever written by an atomic replace, so a wrong size means it was
    // damaged from outside; a new one gives the installation a new identity rather than none.
  }
  if (FsStatus made = FileSystem::makeDirs(folder_, 0700); !made) {
    error = made.error;
    return std::nullopt;
  }
  std::string fresh(kSecretBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), static_cast<int>(fresh.size())) != 1) {
    error = "no random bytes for the installation secret";
    return std::nullopt;
  }
  if (FsStatus saved = FileSystem::atomicReplace(path, fresh, 0600); !saved) {
    error = saved.error;
    return std::nullopt;
  }
  return fresh;
}

std::optional<std::string> KeyGenerator::keyFor(std::string_view password, std::string* error) const {
  std::string why;
  const std::optional<std::string> salt = secret(why);
  if (!salt) {
    if (error) *error = why;
    return std::nullopt;
  }
  std::string key(kKeyBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt->data()), static_cast<int>(salt->size()),
                        kIterations, EVP_sha256(), static_cast<int>(key.size()),
                        reinterpret_cast<unsigned char*>(key.data())) != 1) {
    if (error) *error = "key derivation failed";
    return std::nullopt;
  }
  return key;
}

}  // namespace krw
