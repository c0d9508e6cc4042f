/*
 * Builds playlist content for tests: a playlist root with its digests, then one picture file and
 * its item per call. It also reads the device code back out of a pairing line. The items node is
 * the caller's: addPictureItem appends to whichever one it is given.
 */
#include "PictureContent.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>

#include "platform/codec/Md5.h"

namespace krw::test {

void addText(pugi::xml_node parent, const char* name, const std::string& text) {
  parent.append_child(name).text().set(text.c_str());
}

pugi::xml_node addPlaylistConfig(pugi::xml_document& doc, const std::string& name) {
  pugi::xml_node root = doc.append_child("playlist");
  addText(root, "hash", md5Hex(name));
  addText(root, "uidlist", md5Hex(name + " items"));
  return root.append_child("config");
}

bool addPictureItem(pugi::xml_node items, const std::string& dir, const std::string& file, uint32_t rgba,
                    const std::string& folder, int seconds, const std::string& info) {
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/" + file;
  // There is no alpha channel, so the last byte of rgba has no effect on the picture.
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 320, 180);
  gdk_pixbuf_fill(p, rgba);
  const bool saved = gdk_pixbuf_save(p, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(p);
  if (!saved) return false;
  pugi::xml_node item = items.append_child("item");
  std::error_code ec;
  addText(item, "type", "imagem");
  addText(item, "hash", md5Hex(file));
  addText(item, "name", file);
  addText(item, "resource", R"({"host":"files.atena","path":"/files/)" + file + R"("})");
  addText(item, "cachename", file);
  addText(item, "folder", folder);
  // Size and digest are taken from the PNG on disk, so this has to come after the save.
  addText(item, "filesize", std::to_string(std::filesystem::file_size(path, ec)));
  addText(item, "md5", md5HexOfFile(path).value_or(""));
  addText(item, "length", std::to_string(seconds));
  addText(item, "info", info);
  return true;
}

std::string deviceOfPairingLine(const std::string& line) {
  const size_t from = line.find("(device ");
  if (from == std::string::npos) return "";
  const size_t to = line.find(')', from);
  // The 8 skips "(device ": for "(device AB12)" from is 0 and to is 12, which leaves 4 characters.
  // Without a closing bracket the rest of the line is returned.
  return line.substr(from + 8, to - from - 8);
}

}  // namespace krw::test
