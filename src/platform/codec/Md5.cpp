/*
 * Computes MD5 digests with OpenSSL for a whole string, a file read in 64 KiB chunks, or pieces
 * given one by one. The two free functions run on the class, whose ok_ flag remembers a library
 * failure: later updates are then skipped and finishHex gives "".
 */
#include "platform/codec/Md5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/codec/Hex.h"

namespace krw {

struct Md5::Context {
  EVP_MD_CTX* evp = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(evp); }
};

Md5::Md5() : ctx_(std::make_unique<Context>()) { ok_ = start(); }

// Defined here because unique_ptr can only delete Context where the struct is complete.
Md5::~Md5() = default;

bool Md5::start() { return ctx_->evp != nullptr && EVP_DigestInit_ex(ctx_->evp, EVP_md5(), nullptr) == 1; }

void Md5::update(std::string_view bytes) {
  if (ok_ && !bytes.empty()) ok_ = EVP_DigestUpdate(ctx_->evp, bytes.data(), bytes.size()) == 1;
}

std::string Md5::finishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool done = ok_ && EVP_DigestFinal_ex(ctx_->evp, digest, &length) == 1;
  // Starting again also clears an earlier failure, so the object can serve for the next digest.
  ok_ = start();
  if (!done) return "";
  return hexOf(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string md5Hex(std::string_view bytes) {
  Md5 md5;
  md5.update(bytes);
  return md5.finishHex();
}

std::optional<std::string> md5HexOfFile(const std::string& path, std::string* error) {
  auto fail = [&](const char* what) -> std::optional<std::string> {
    if (error) *error = std::string(what) + " " + path + ": " + std::strerror(errno);
    return std::nullopt;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("open");
  Md5 md5;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the read before it brought any data, so it is simply repeated.
      if (errno == EINTR) continue;
      // close may change errno, which fail turns into the message.
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return fail("read");
    }
    md5.update(std::string_view(buffer, static_cast<size_t>(n)));
  }
  ::close(fd);
  return md5.finishHex();
}

}  // namespace krw
