/*
 * Makes Ed25519 key pairs, signs bytes and checks signatures with OpenSSL. Keys travel as PEM
 * text: each call reads its key through a memory BIO, uses it once and frees it, so nothing is
 * kept between calls. Owning pointers release the OpenSSL objects on every return path, and both
 * signing and checking refuse other key types before they start.
 */
#include "platform/codec/Signature.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace krw {

namespace {

// This and the next two deleters let unique_ptr release OpenSSL objects with the matching free
// function.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// The BIO reads the text in place without copying it, so the text must outlive the BIO.
Bio readBio(std::string_view text) { return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size()))); }

// The data pointer leads into the BIO's own memory, hence the copy: the result stays valid after
// the BIO is freed.
std::string bioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

// A null key counts as "not Ed25519", so one test covers both PEM text that does not read and a
// key of another type.
bool isEd25519(const Key& key) { return key && EVP_PKEY_id(key.get()) == EVP_PKEY_ED25519; }

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

std::optional<SigningKeyPair> makeSigningKeyPair() {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  Bio priv(BIO_new(BIO_s_mem())), pub(BIO_new(BIO_s_mem()));
  if (!key || !priv || !pub) return std::nullopt;
  // No cipher is given, so the private key is written as unencrypted PEM.
  if (PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_PUBKEY(pub.get(), key.get()) != 1)
    return std::nullopt;
  return SigningKeyPair{bioText(priv.get()), bioText(pub.get())};
}

std::optional<std::string> signBytes(std::string_view privatePem, std::string_view bytes) {
  Bio in = readBio(privatePem);
  Key key(in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr) : nullptr);
  Context ctx(EVP_MD_CTX_new());
  // The digest stays null because Ed25519 does its own hashing; OpenSSL refuses a digest named
  // here.
  if (!isEd25519(key) || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return ERR_clear_error(), std::nullopt;
  std::string signature(kSignatureBytes, '\0');
  // Goes in as the room in the buffer and comes back as the length written.
  size_t size = signature.size();
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, bytesOf(bytes),
                     bytes.size()) != 1 ||
      size != kSignatureBytes)
    return std::nullopt;
  return signature;
}

bool verifySignature(std::string_view publicPem, std::string_view bytes, std::string_view signature,
                     std::string* error) {
  auto fail = [error](const char* why) {
    ERR_clear_error();  // what the library queued is said in why; nothing is left for later callers
    if (error) *error = why;
    return false;
  };
  Bio in = readBio(publicPem);
  Key key(in ? PEM_read_bio_PUBKEY(in.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!isEd25519(key)) return fail("the public key is not an Ed25519 key");
  if (signature.size() != kSignatureBytes) return fail("the signature is not 64 bytes long");
  Context ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return fail("the crypto library cannot verify");
  // Only 1 means a match; 0 and negative results both count as failure.
  if (EVP_DigestVerify(ctx.get(), bytesOf(signature), signature.size(), bytesOf(bytes), bytes.size()) != 1)
    return fail("the signature does not match the package");
  return true;
}

}  // namespace krw
