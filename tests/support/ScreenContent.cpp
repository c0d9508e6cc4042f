/*
 * Makes a picture playlist for screen tests and checks what came of it. writePictureContent writes
 * the pictures and the playlist.xml that names them; once a player shows them, receivedAt and
 * waitForMore ask the content server on this machine what it was sent, and centreColour with
 * nearColour tell which picture a captured image shows. playText ties the two sides together, as
 * it is the info text of each item.
 */
#include "ScreenContent.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>
#include <thread>

#include "PictureContent.h"
#include "platform/codec/Md5.h"

namespace krw {

namespace {

using test::addText;

bool writePicture(const std::string& path, uint32_t rgb) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 320, 180);
  // The fill colour is 0xRRGGBBAA, so 0x112233 becomes 0x112233FF.
  gdk_pixbuf_fill(p, (rgb << 8) | 0xFF);
  const bool saved = gdk_pixbuf_save(p, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(p);
  return saved;
}

}  // namespace

std::string playText(const std::string& name) { return "screen test: " + name; }

bool writePictureContent(const std::string& dir, const std::vector<ScreenPicture>& pictures, int length) {
  std::filesystem::create_directories(dir);
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("playlist");
  std::string names;
  // Both digests come from the names alone: pictures a and b give "a,b,". Another order or name
  // changes them, while another colour or length does not.
  for (const auto& p : pictures) names += p.name + ",";
  addText(root, "hash", md5Hex("screen test " + names));
  addText(root, "uidlist", md5Hex("screen test items " + names));
  // The relaunch alarms are set only with the auto-monitor on.
  addText(root.append_child("config"), "automonitor", "1");
  pugi::xml_node items = root.append_child("timeline").append_child("items");
  for (const auto& p : pictures) {
    const std::string file = p.name + ".png";
    // Giving up here leaves playlist.xml unwritten, though pictures already drawn stay in the
    // directory.
    if (!writePicture(dir + "/" + file, p.rgb)) return false;
    std::error_code ec;
    pugi::xml_node item = items.append_child("item");
    addText(item, "type", "imagem");
    addText(item, "hash", md5Hex(file));
    addText(item, "name", p.name);
    addText(item, "resource", R"({"host":"files.atena","path":"/files/)" + file + R"("})");
    addText(item, "cachename", file);
    addText(item, "folder", "screen-test");
    addText(item, "filesize", std::to_string(std::filesystem::file_size(dir + "/" + file, ec)));
    addText(item, "md5", md5HexOfFile(dir + "/" + file).value_or(""));
    addText(item, "length", std::to_string(length));
    addText(item, "info", playText(p.name));
  }
  return doc.save_file((dir + "/playlist.xml").c_str());
}

std::string deviceOf(const std::string& line) {
  const size_t from = line.find("(device ");
  if (from == std::string::npos) return "";
  // "(device " is 8 characters long, so the code starts at from + 8; a line without the closing
  // bracket gives everything after that point.
  const size_t to = line.find(')', from);
  return line.substr(from + 8, to - from - 8);
}

std::vector<nlohmann::json> receivedAt(int port, const std::string& endpoint) {
  httplib::Client http("127.0.0.1", port);
  const auto res = http.Get("/test/received");
  std::vector<nlohmann::json> out;
  // No answer and an error status both give an empty list, so a caller cannot tell them from a
  // server that has received nothing.
  if (!res || res->status != 200) return out;
  for (const auto& r : nlohmann::json::parse(res->body, nullptr, false)) {
    // Without an endpoint every request is listed, and its path is added to the fields so that the
    // caller can tell them apart.
    if (endpoint.empty()) {
      nlohmann::json one = r["fields"];
      one["path"] = r.value("path", "");
      out.push_back(std::move(one));
    } else if (r.value("endpoint", "") == endpoint) {
      out.push_back(r["fields"]);
    }
  }
  return out;
}

std::optional<std::chrono::steady_clock::duration> waitForMore(int port, const std::string& endpoint, size_t count,
                                                               std::chrono::seconds limit) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < limit) {
    // count is what the caller had seen before: with 3, the wait ends at the fourth request. The
    // time returned is measured from the start of this call, to within the polling pause and the
    // request itself.
    if (receivedAt(port, endpoint).size() > count) return std::chrono::steady_clock::now() - start;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

std::optional<uint32_t> centreColour(const std::string& path) {
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!picture) return std::nullopt;
  const int w = gdk_pixbuf_get_width(picture), h = gdk_pixbuf_get_height(picture);
  // Rows can be padded, so the row offset uses the rowstride and not width times channels. In a
  // 320x180 picture this is the pixel at column 160, row 90.
  const guchar* centre = gdk_pixbuf_get_pixels(picture) + (h / 2) * gdk_pixbuf_get_rowstride(picture) +
                         (w / 2) * gdk_pixbuf_get_n_channels(picture);
  const uint32_t rgb = (uint32_t{centre[0]} << 16) | (uint32_t{centre[1]} << 8) | centre[2];
  g_object_unref(picture);
  return rgb;
}

bool nearColour(uint32_t a, uint32_t b, int tolerance) {
  // Each channel is compared by itself: 0x102030 and 0x122E30 differ by 2, 14 and 0, so a
  // tolerance of 10 gives false and one of 14 gives true.
  for (int shift : {16, 8, 0}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  }
  return true;
}

}  // namespace krw
