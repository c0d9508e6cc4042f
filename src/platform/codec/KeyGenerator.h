#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace krw {

// Key bytes that stay the same for one installation across runs and differ between
// installations: PBKDF2-HMAC-SHA256 of the password with a random secret that is made once and
// kept in a file of the installation's private folder (folder 0700, file 0600).
class KeyGenerator {
 public:
  static constexpr const char* kSecretFileName = "installation.secret";
  static constexpr size_t kSecretBytes = 32;
  static constexpr size_t kKeyBytes = 32;

  explicit KeyGenerator(std::string privateFolder) : folder_(std::move(privateFolder)) {}

  // Nothing when no secret can be read or made; error then says why (never with key material).
  std::optional<std::string> keyFor(std::string_view password, std::string* error = nullptr) const;

 private:
  std::optional<std::string> secret(std::string& error) const;

  std::string folder_;
};

}  // namespace krw
