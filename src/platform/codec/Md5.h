#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace krw {

// MD5 of text or bytes (carried alike in a string), as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view bytes);

// MD5 of a file, read in chunks so a large download never sits in memory whole.
// Nothing when the file cannot be read; error then says why.
std::optional<std::string> md5HexOfFile(const std::string& path, std::string* error = nullptr);

// Incremental MD5, for bytes that arrive piece by piece.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void update(std::string_view bytes);
  // The digest of everything given since construction or the last finish; starts over afterwards.
  // "" only if the crypto library failed.
  std::string finishHex();

 private:
  bool start();

  struct Context;
  std::unique_ptr<Context> ctx_;
  bool ok_ = false;
};

}  // namespace krw
