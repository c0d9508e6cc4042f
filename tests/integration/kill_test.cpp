// The player executable killed with SIGKILL at random moments of its first minute, again and again
// on the same storage, while it pairs, downloads, writes its configuration and cached list and
// appends to its logs. After every kill what it left must be sound: state files that parse (or are
// absent), no cache file that differs from what the server serves, no pile of temporaries. In the
// end a run left alone reaches playback.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <pugixml.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ContentServerProcess.h"
#include "PictureContent.h"
#include "PlayerProcess.h"
#include "TempDir.h"
#include "platform/codec/Md5.h"
#include "platform/fs/FileSystem.h"

namespace krw {
namespace {

namespace fs = std::filesystem;

int killCount() {
  const char* kills = std::getenv("KRW_KILLS");
  return kills ? std::max(1, std::atoi(kills)) : 30;
}

using test::addText;

// A picture of noise that compresses badly, so that its download and digest take a while.
bool writeNoisePicture(const std::string& path, int w, int h, unsigned seed) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  std::mt19937 random(seed);
  for (int y = 0; y < h; ++y) {
    guchar* row = gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p);
    for (int x = 0; x < 3 * w; ++x) row[x] = static_cast<guchar>(random());
  }
  const bool saved = gdk_pixbuf_save(p, path.c_str(), "png", nullptr, "compression", "1", nullptr);
  g_object_unref(p);
  return saved;
}

// The kills run in three shards at once, each on its own storage and server.
constexpr int kShards = 3;

class KillTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    fs::create_directories(content());
    const std::vector<std::pair<std::string, std::pair<int, int>>> pictures = {
        {"small-1.png", {320, 180}}, {"large.png", {2400, 1800}}, {"small-2.png", {320, 180}}};
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("playlist");
    addText(root, "hash", "kill test");
    addText(root, "uidlist", "kill test items");
    addText(root.append_child("config"), "transicoes", "1");
    pugi::xml_node items = root.append_child("timeline").append_child("items");
    unsigned seed = 1;
    for (const auto& [name, size] : pictures) {
      ASSERT_TRUE(writeNoisePicture(content() + "/" + name, size.first, size.second, seed++));
      pugi::xml_node item = items.append_child("item");
      addText(item, "type", "imagem");
      addText(item, "hash", md5Hex(name));
      addText(item, "resource", R"({"host":"files.atena","path":"/files/)" + name + R"("})");
      addText(item, "cachename", name);
      addText(item, "folder", "kill-test");
      addText(item, "filesize", std::to_string(fs::file_size(content() + "/" + name)));
      addText(item, "md5", md5HexOfFile(content() + "/" + name).value_or(""));
      addText(item, "length", "3");
      addText(item, "info", "kill test: " + name);
      served_[name] = md5HexOfFile(content() + "/" + name).value_or("");
    }
    ASSERT_TRUE(doc.save_file((content() + "/playlist.xml").c_str()));
  }

  std::string content() const { return folder / "content"; }
  std::string root() const { return folder / "storage/private"; }
  std::vector<std::string> args(int port) const {
    return {"--storage", folder / "storage", "--server", "127.0.0.1:" + std::to_string(port), "--backend", "headless"};
  }

  // What is wrong with what a killed run left behind; empty when all is sound.
  std::vector<std::string> damage() const {
    std::vector<std::string> out;
    for (const char* name : {"config.xml", "cache_principal.xml", "backup/config.xml", "backup/cache_principal.xml"}) {
      std::ifstream in(root() + "/" + name, std::ios::binary);
      if (!in) continue;
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      pugi::xml_document doc;
      if (!doc.load_string(text.c_str())) out.push_back(std::string(name) + " does not parse");
    }
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root() + "/cache/kill-test", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      const std::string name = it->path().filename().string();
      if (name.ends_with(FileSystem::kTempSuffix)) continue;
      const auto served = served_.find(name);
      if (served == served_.end())
        out.push_back("unexpected cache file " + name);
      else if (md5HexOfFile(it->path().string()).value_or("") != served->second)
        out.push_back(name + " differs from the served file");
    }
    return out;
  }

  size_t cachedFiles() const {
    size_t n = 0;
    for (const auto& [name, md5] : served_) n += fs::exists(root() + "/cache/kill-test/" + name);
    return n;
  }

  size_t temporaries() const {
    size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      n += it->path().string().ends_with(FileSystem::kTempSuffix) && !FileSystem::isSpare(it->path().string());
    return n;
  }

  TempDir folder;
  std::map<std::string, std::string> served_;
};

TEST_P(KillTest, EveryKillLeavesSoundFilesAndTheLastRunPlays) {
  // Files go out at 4 MB/s: the large picture takes seconds, and kills fall in its download.
  ContentServerProcess server(content(), {"--auto-pair", "--rate", "4000000"});
  ASSERT_GT(server.port(), 0) << "the content server did not start";
  const int kills = (killCount() + kShards - 1) / kShards;
  std::mt19937 random(20261226 + GetParam());
  // Most of what a first minute holds happens in its first seconds: pairing, the list, downloads.
  std::uniform_int_distribution<int> when(300, 15000);
  size_t mostTemporaries = 0;
  int beforeList = 0, midDownload = 0, afterDownloads = 0;  // where the kills fell
  for (int i = 0; i < kills; ++i) {
    const int ms = i % 10 == 9 ? 30000 + when(random) : when(random);
    // Every third run finds the large picture gone from its cache (as after a cleared cache) and
    // downloads it again.
    if (i % 3 == 1) fs::remove(root() + "/cache/kill-test/large.png");
    PlayerProcess player(args(server.port()), folder / ("player-" + std::to_string(i) + ".log"));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ASSERT_TRUE(player.running()) << "run " << i << " ended by itself, status " << player.status() << "\n"
                                  << player.logTail();
    player.kill();
    const size_t left = temporaries();
    if (!fs::exists(root() + "/cache_principal.xml"))
      ++beforeList;
    else if (left > 0 || cachedFiles() < served_.size())
      ++midDownload;
    else
      ++afterDownloads;
    for (const auto& what : damage()) ADD_FAILURE() << "after kill " << i << " at " << ms << " ms: " << what;
    mostTemporaries = std::max(mostTemporaries, left);
    if (HasFailure()) break;
  }
  EXPECT_LE(mostTemporaries, 3u) << "temporaries pile up";

  PlayerProcess last(args(server.port()), folder / "player-last.log");
  const std::string played = server.waitForLine("kill test: small-2.png", 120000);
  EXPECT_FALSE(played.empty()) << "the run after the kills did not reach playback\n" << last.logTail();
  // Stopped once every download is done: a transfer cut by the stop keeps its partial file for the
  // next run, which is not what is counted here.
  for (int waited = 0; cachedFiles() < served_.size() && waited < 1200; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(cachedFiles(), served_.size()) << "the last run never finished its downloads";
  last.stop();
  EXPECT_TRUE(damage().empty());
  EXPECT_EQ(temporaries(), 0u);
  std::cout << "kills: " << kills << " survived (" << beforeList << " before the list was cached, " << midDownload
            << " while media were downloading, " << afterDownloads
            << " while playing); most temporaries left by one kill " << mostTemporaries << "\n";
}

INSTANTIATE_TEST_SUITE_P(Shards, KillTest, ::testing::Range(0, kShards));

}  // namespace
}  // namespace krw
