// kerrowan-update-tool: the publisher's side of the signed updates. It makes the key pair (the
// public half goes into the player's package folder as update-key.pem) and signs a package, so
// that the player can check the package's exact bytes against the signature file beside it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/codec/Signature.h"
#include "platform/fs/FileSystem.h"

namespace {

const char* const kUsage =
    "usage: kerrowan-update-tool keygen PRIVATE.pem PUBLIC.pem\n"
    "       kerrowan-update-tool sign PRIVATE.pem PACKAGE [SIGNATURE]\n"
    "  keygen writes a new Ed25519 key pair (the private key readable by you alone).\n"
    "  sign writes the detached signature of PACKAGE to SIGNATURE (default PACKAGE.sig), the file\n"
    "  the player fetches from the package's address + \".sig\".\n";

// Returns the exit status 1, so that a caller can report and leave in one statement.
int fail(const std::string& why) {
  std::fprintf(stderr, "kerrowan-update-tool: %s\n", why.c_str());
  return 1;
}

// Resolves a relative path against the current folder, so that the file functions here are given
// full paths. One that starts with "/" is passed on as it is.
std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return std::filesystem::absolute(path).string();
}

int keygen(const std::string& privatePath, const std::string& publicPath) {
  const auto pair = krw::makeSigningKeyPair();
  if (!pair) return fail("the crypto library cannot make a key pair");
  // The private half is written first and with mode 0600, the public one with the default mode.
  // These are two separate writes: if the second fails, the new private key is already in place
  // although the status is 1.
  if (auto saved = krw::FileSystem::atomicReplace(absolute(privatePath), pair->privatePem, 0600); !saved)
    return fail(saved.error);
  if (auto saved = krw::FileSystem::atomicReplace(absolute(publicPath), pair->publicPem); !saved)
    return fail(saved.error);
  return 0;
}

// The signature is written last, so an unreadable key or package, or a key that cannot sign,
// leaves the signature file as it was. The whole package is held in memory while it is signed.
int sign(const std::string& privatePath, const std::string& packagePath, const std::string& signaturePath) {
  const auto key = krw::FileSystem::readText(absolute(privatePath));
  if (!key) return fail(key.error);
  const auto package = krw::FileSystem::readBytes(absolute(packagePath));
  if (!package) return fail(package.error);
  const auto signature = krw::signBytes(*key.value, *package.value);
  if (!signature) return fail(privatePath + " is not an Ed25519 private key");
  if (auto saved = krw::FileSystem::atomicReplace(absolute(signaturePath), *signature); !saved)
    return fail(saved.error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Leaves out the program name, so args[0] is the command. "sign key.pem a.zip" has three entries
  // and writes a.zip.sig; a fourth entry replaces that name.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "keygen") return keygen(args[1], args[2]);
  if ((args.size() == 3 || args.size() == 4) && args[0] == "sign")
    return sign(args[1], args[2], args.size() == 4 ? args[3] : args[2] + ".sig");
  // Help that was asked for goes to stdout with status 0; the same text for a wrong command line
  // goes to stderr with 2.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
