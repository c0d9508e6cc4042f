// The player and the content server as executables on a private X screen, driven by remote
// commands typed on the server's terminal: a screenshot that shows the picture on screen, and a
// reload of the playlist that brings a main-playlist poll at once, with the real free space.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ContentServerProcess.h"
#include "PlayerProcess.h"
#include "TempFolder.h"
#include "TestDisplay.h"
#include "platform/codec/Md5.h"

namespace krw {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTolerance = 24;
constexpr guchar kMagenta[] = {200, 0, 200};

void addText(pugi::xml_node parent, const char* name, const std::string& text) {
  parent.append_child(name).text().set(text.c_str());
}

// One magenta picture, shown for a minute at a time.
bool writeContent(const std::string& dir) {
  std::filesystem::create_directories(dir);
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 320, 180);
  gdk_pixbuf_fill(p, 0xC800C8FF);
  const bool saved = gdk_pixbuf_save(p, (dir + "/m.png").c_str(), "png", nullptr, nullptr);
  g_object_unref(p);
  if (!saved) return false;
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("playlist");
  addText(root, "hash", md5Hex("command test"));
  addText(root, "uidlist", md5Hex("command test items"));
  pugi::xml_node item = root.append_child("timeline").append_child("items").append_child("item");
  std::error_code ec;
  addText(item, "type", "imagem");
  addText(item, "hash", md5Hex("m.png"));
  addText(item, "name", "magenta");
  addText(item, "resource", R"({"host":"files.atena","path":"/files/m.png"})");
  addText(item, "cachename", "m.png");
  addText(item, "folder", "command-test");
  addText(item, "filesize", std::to_string(std::filesystem::file_size(dir + "/m.png", ec)));
  addText(item, "md5", md5HexOfFile(dir + "/m.png").value_or(""));
  addText(item, "length", "60");
  addText(item, "info", "command test: magenta");
  return doc.save_file((dir + "/playlist.xml").c_str());
}

// The text between "(device " and the next ")" of a pairing line.
std::string deviceOf(const std::string& line) {
  const size_t from = line.find("(device ");
  if (from == std::string::npos) return "";
  const size_t to = line.find(')', from);
  return line.substr(from + 8, to - from - 8);
}

// The form fields of the requests to one endpoint that the server received so far, in order.
std::vector<nlohmann::json> receivedAt(int port, const std::string& endpoint) {
  httplib::Client http("127.0.0.1", port);
  const auto res = http.Get("/test/received");
  std::vector<nlohmann::json> out;
  if (!res || res->status != 200) return out;
  for (const auto& r : nlohmann::json::parse(res->body, nullptr, false)) {
    if (r.value("endpoint", "") == endpoint) out.push_back(r["fields"]);
  }
  return out;
}

// Waits until the endpoint has received more than `count` requests; gives the time that took.
std::optional<Clock::duration> waitForMore(int port, const std::string& endpoint, size_t count, std::chrono::seconds limit) {
  const auto start = Clock::now();
  while (Clock::now() - start < limit) {
    if (receivedAt(port, endpoint).size() > count) return Clock::now() - start;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

TEST(ScreenCommands, AScreenshotShowsThePictureAndAReloadPollsAtOnce) {
  std::string why;
  if (!ensureTestDisplay(&why)) GTEST_SKIP() << why;
  TempFolder folder;
  ASSERT_TRUE(writeContent(folder / "content"));
  ContentServerProcess server(folder / "content", {"--auto-pair", "--keep", folder / "received"});
  ASSERT_GT(server.port(), 0);
  PlayerProcess player({"--storage", folder / "storage", "--server", "127.0.0.1:" + std::to_string(server.port()),
                        "--backend", "gtk"},
                       folder / "player.log");
  const std::string paired = server.waitForLine("paired at once", 60000);
  const std::string device = deviceOf(paired);
  ASSERT_FALSE(device.empty()) << player.logTail();
  ASSERT_NE(server.waitForLine("command test: magenta", 90000), "") << player.logTail();

  ASSERT_TRUE(server.send("cmd " + device + " screenshot"));
  const std::string shot = server.waitForLine("screenshot " + device + ": ", 60000);
  ASSERT_NE(shot, "") << player.logTail();
  const std::string path = shot.substr(shot.find(": ") + 2);
  GdkPixbuf* jpeg = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  ASSERT_NE(jpeg, nullptr) << path;
  const int w = gdk_pixbuf_get_width(jpeg), h = gdk_pixbuf_get_height(jpeg);
  const guchar* centre = gdk_pixbuf_get_pixels(jpeg) + (h / 2) * gdk_pixbuf_get_rowstride(jpeg) +
                         (w / 2) * gdk_pixbuf_get_n_channels(jpeg);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[c], kMagenta[c], kTolerance) << "channel " << c;
  g_object_unref(jpeg);

  const size_t pollsBefore = receivedAt(server.port(), "xml").size();
  const size_t commandPollsBefore = receivedAt(server.port(), "getonlinecommand2").size();
  ASSERT_TRUE(server.send("cmd " + device + " updatexml"));
  ASSERT_NE(server.waitForLine("queued updatexml", 5000), "");
  // The command goes with the next command poll (within 15 s); the main-playlist poll follows at once.
  ASSERT_TRUE(waitForMore(server.port(), "getonlinecommand2", commandPollsBefore, std::chrono::seconds(20)));
  const auto reload = waitForMore(server.port(), "xml", pollsBefore, std::chrono::seconds(10));
  ASSERT_TRUE(reload) << "no main-playlist poll came after the reload";
  EXPECT_LT(*reload, std::chrono::seconds(5));
  const auto polls = receivedAt(server.port(), "xml");
  const long long reported = std::atoll(polls.back().value("os_espaco_livre", "").c_str());
  const auto space = std::filesystem::space(folder.path);
  EXPECT_GT(reported, 0);
  EXPECT_LT(std::llabs(reported - static_cast<long long>(space.available)), 512LL * 1024 * 1024)
      << "the free space of the storage volume";
  EXPECT_TRUE(player.stop()) << player.logTail();
}

}  // namespace
}  // namespace krw
