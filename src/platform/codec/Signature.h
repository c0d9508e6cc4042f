#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace krw {

// Detached Ed25519 signatures (OpenSSL EVP): a 64-byte signature over a file's exact bytes,
// keys in PEM (PKCS#8 private, SubjectPublicKeyInfo public).
struct SigningKeyPair {
  std::string privatePem;
  std::string publicPem;
};

inline constexpr size_t kSignatureBytes = 64;

// A new key pair; nothing when the crypto library fails.
std::optional<SigningKeyPair> makeSigningKeyPair();
// The signature of bytes with the private key; nothing when the key is not an Ed25519 key.
std::optional<std::string> signBytes(std::string_view privatePem, std::string_view bytes);
// True only when signature is a valid signature of bytes by the public key; otherwise false
// with the reason in *error (a key that does not read, a signature of the wrong size, a
// signature that does not match).
bool verifySignature(std::string_view publicPem, std::string_view bytes, std::string_view signature,
                     std::string* error = nullptr);

}  // namespace krw
