/*
 * Boots the simulated player with its start-up hand-off off, points the world's content server at
 * a folder beneath the storage base, and fills that folder for a test. Files go in through serve,
 * whose URL the test hands to the player; filesBelow then shows what lies under the player's
 * storage root.
 */
#include "MediaWorld.h"

#include <filesystem>
#include <fstream>

namespace krw::test {

namespace {
UpkeepWorld::Options quietWorld(PlayerSettings settings) {
  UpkeepWorld::Options options;
  options.startHandOff = false;
  options.settings = std::move(settings);
  return options;
}
}  // namespace

MediaWorld::MediaWorld(PlayerSettings settings)
    : w(quietWorld(std::move(settings))), contentDir(w.world.storageBase() + "/content") {
  std::filesystem::create_directories(contentDir);
  w.world.server.setContentDir(contentDir);
  w.runFor(1);  // the first connectivity check has answered
}

std::string MediaWorld::serve(const std::string& relative, const std::string& bytes) {
  const std::filesystem::path path = contentDir + "/" + relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  return urlOf(relative);
}

std::vector<std::string> MediaWorld::filesBelow(const std::string& folder) const {
  std::vector<std::string> files;
  std::error_code ec;
  const std::filesystem::path base = w.root() + "/" + folder;
  // A missing folder sets ec and gives an empty list instead of an exception.
  for (std::filesystem::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(std::filesystem::relative(it->path(), base).generic_string());
  }
  return files;
}

std::string bytesOf(const std::string& seed, size_t n) {
  std::string out(n, '\0');
  // FNV-1a turns the text into a 32-bit state, and xorshift then steps it once per byte, so the
  // same text and length give the same bytes on every run.
  uint32_t x = 2166136261u;
  for (const char c : seed) x = (x ^ static_cast<unsigned char>(c)) * 16777619u;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x);
  }
  return out;
}

}  // namespace krw::test
