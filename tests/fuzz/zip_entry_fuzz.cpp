// A downloaded archive (the entertainment package): whatever its entry names, nothing is ever
// written outside the folder it is unpacked into.
#include <unistd.h>
#include <filesystem>

#include "FuzzInput.h"
#include "platform/codec/Zip.h"
#include "platform/fs/FileSystem.h"

using namespace krw;
namespace fs = std::filesystem;

namespace {
fs::path scratch() {
  static const fs::path base = [] {
    char name[] = "/tmp/krw-zipfuzz-XXXXXX";
    return fs::path(mkdtemp(name));
  }();
  return base;
}
size_t countBelow(const fs::path& folder) {
  std::error_code ec;
  size_t n = 0;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    ++n;
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path base = scratch();
  const fs::path target = base / "package";
  std::error_code ec;
  fs::remove_all(base, ec);
  fs::create_directories(target, ec);

  const ZipArchive archive = ZipArchive::fromBytes(fuzz::text(data, size));
  for (const ZipEntry& entry : archive.entries()) (void)FileSystem::isSafeRelativePath(entry.name);
  (void)archive.extractAll(target.string(), 0);
  // The only thing beside the package folder is the folder itself.
  fuzz::require(countBelow(base) == 1 + countBelow(target));
  return 0;
}
