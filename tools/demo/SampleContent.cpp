/*
 * Fills a folder with generated pictures, an animation, web content and the playlist that names
 * them, in the form the caller picks. Media are written first and the playlist last, because its
 * items take their size and MD5 from the files on disk. The time of the run is drawn into the two
 * titled pictures and hashed into the playlist's head, so runs can be told apart. A step that
 * reports failure sets the error text, which must not be null, and ends the run; files already
 * written stay.
 */
#include "SampleContent.h"

#include <cairo.h>
#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <vector>

#include "GifWriter.h"
#include "PackagePages.h"
#include "ZipBuilder.h"
#include "content-server/Pairing.h"
#include "platform/codec/Md5.h"

namespace krw::demo {

namespace {

namespace fs = std::filesystem;

// The size of the drawn pictures and of the screen-sized photos; centring and JPEG saving rely on
// it too.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Channels run from 0 to 1, as cairo takes them.
struct Colour {
  double r, g, b;
};

// The extension of the file name chooses the format in save().
struct Picture {
  std::string file;
  std::string title;
  Colour top, bottom;
};

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

std::string timeOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// Measures the laid-out text first, then moves to its top left corner: text 600 pixels wide starts
// at (1920 - 600) / 2 = 660. The colour is whatever source the caller has set.
void centredText(cairo_t* cr, const std::string& text, const char* font, double centreY) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* description = pango_font_description_from_string(font);
  pango_layout_set_font_description(layout, description);
  pango_layout_set_text(layout, text.c_str(), -1);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  cairo_move_to(cr, (kWidth - w) / 2.0, centreY - h / 2.0);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(description);
  g_object_unref(layout);
}

// Paints a vertical gradient and three centred lines over it, at heights 378, 594 and 756 of 1080.
Surface draw(const Picture& p, const std::string& madeAt) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight));
  cairo_t* cr = cairo_create(surface.get());
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, kHeight);
  cairo_pattern_add_color_stop_rgb(gradient, 0, p.top.r, p.top.g, p.top.b);
  cairo_pattern_add_color_stop_rgb(gradient, 1, p.bottom.r, p.bottom.g, p.bottom.b);
  cairo_set_source(cr, gradient);
  cairo_paint(cr);
  cairo_pattern_destroy(gradient);
  cairo_set_source_rgb(cr, 1, 1, 1);
  centredText(cr, "KERROWAN", "Sans Bold 120", kHeight * 0.35);
  centredText(cr, p.title, "Sans 64", kHeight * 0.55);
  centredText(cr, "made at " + madeAt, "Sans 40", kHeight * 0.7);
  cairo_destroy(cr);
  // Pending drawing must reach the pixels before anything outside cairo reads them, as save() does
  // for JPEG.
  cairo_surface_flush(surface.get());
  return surface;
}

// Cairo itself writes only PNG, so any other extension takes the way through a GdkPixbuf and
// becomes a JPEG.
bool save(cairo_surface_t* surface, const fs::path& path, std::string* error) {
  if (path.extension() == ".png") {
    if (cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS) return true;
    *error = "cannot write " + path.string();
    return false;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, kWidth, kHeight);
  GError* gerror = nullptr;
  // The pixbuf can be null, in which case nothing is saved and gerror stays null; the message
  // below allows for that. The closing nullptr ends the list of options.
  const bool ok = pixbuf && gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &gerror, "quality", "90", nullptr);
  if (!ok) *error = "cannot write " + path.string() + (gerror ? std::string(": ") + gerror->message : "");
  if (gerror) g_error_free(gerror);
  if (pixbuf) g_object_unref(pixbuf);
  return ok;
}

// Eight colour bands that move one place a frame under a white square that crosses the picture.
std::string animation() {
  // Eight bands of 60 pixels fill the width exactly, one for each frame. At 25 hundredths of a
  // second a frame, a round takes 2 s.
  constexpr int w = 480, h = 270, frames = 8, band = w / frames;
  const uint32_t bands[frames] = {0xE53935, 0xFB8C00, 0xFDD835, 0x43A047, 0x00ACC1, 0x1E88E5, 0x5E35B1, 0xD81B60};
  std::vector<test::GifFrame> out;
  for (int f = 0; f < frames; ++f) {
    test::GifFrame frame;
    frame.delayCentiseconds = 25;
    frame.pixels.resize(static_cast<size_t>(w) * h);
    // Dividing by frames - 1 makes the last frame touch the right edge: f = 0 gives 0, f = 1 gives
    // 57 and f = 7 gives 400, where the 80 pixel square ends at 480.
    const int squareX = f * (w - 80) / (frames - 1);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool square = x >= squareX && x < squareX + 80 && y >= h / 2 - 40 && y < h / 2 + 40;
        // Adding f moves the colours one band to the left each frame: x = 130 lies in band 2, so
        // frame 1 shows colour 3 there. The remainder wraps the colours round.
        frame.pixels[static_cast<size_t>(y) * w + x] = square ? 0xFFFFFF : bands[(x / band + f) % frames];
      }
    }
    out.push_back(std::move(frame));
  }
  return test::makeGif(w, h, out);
}

// Appends a new element each time, so adding the same name twice gives two. pugixml escapes the
// text when saving.
void addText(pugi::xml_node parent, const char* name, const std::string& text) {
  parent.append_child(name).text().set(text.c_str());
}

// One item of the main playlist, for a file served below "/files/".
void addItem(pugi::xml_node items, const fs::path& dir, const std::string& file, const std::string& type,
             const std::string& name, int seconds) {
  // With the error code a missing file does not throw; its size is given as 0 and its MD5 as
  // empty.
  std::error_code ec;
  const auto size = fs::file_size(dir / file, ec);
  pugi::xml_node item = items.append_child("item");
  addText(item, "type", type);
  // Made from the name and not the content, so it stays the same from run to run, while the md5
  // below follows the bytes.
  addText(item, "hash", md5Hex(file));
  addText(item, "name", name);
  // The name goes into the JSON unescaped, so it must hold no quotes or backslashes.
  addText(item, "resource", R"({"host":"files.atena","path":"/files/)" + file + R"("})");
  addText(item, "cachename", file);
  addText(item, "folder", "demo");
  addText(item, "filesize", std::to_string(ec ? 0 : size));
  addText(item, "md5", md5HexOfFile((dir / file).string()).value_or(""));
  addText(item, "length", std::to_string(seconds));
  addText(item, "info", "demo: " + name);
}

// A remote web page, served below "/files/"; the content server fills in its own address.
constexpr const char* kWebPage =
    "<!doctype html><html><body style='margin:0;height:100vh;display:flex;align-items:center;"
    "justify-content:center;background:#1d5e3a;color:#fff;font:bold 8vw sans-serif'>A web page</body></html>";

// The entertainment package: the warm-up page, one page that shows the title of its data object and
// the GIF page.
std::string entertainmentPackage() {
  // The page reports itself ready through js_to_as, which the web view showing it has to provide,
  // and passes back the index from its query string. init and update both set the title, with a
  // fixed text when the object has none.
  const std::string page =
      "<!doctype html><html><body style='margin:0;height:100vh;display:flex;align-items:center;"
      "justify-content:center;background:#5a2a82;color:#fff;font:bold 7vw sans-serif'><div id='t'>...</div>"
      "<script>var index = new URLSearchParams(location.search).get('index');"
      "function show(o) { document.getElementById('t').textContent = (o && o.title) || 'An entertainment page'; }"
      "function init(o) { show(o); } function update(o) { show(o); } function exit() {}"
      "function updateGlobalArgIndex(i) { index = i; }"
      "js_to_as('entretenimento', 'pronto', Number(index));</script></body></html>";
  // Names ending in a slash are folder entries without content. Each page is stored as h.html and
  // v.html with the same bytes.
  return test::zipBytes({{"assets/", ""},
                         {"assets/black.html", "<html><body style='background:#000'></body></html>"},
                         {"demo/", ""},
                         {"demo/h.html", page},
                         {"demo/v.html", page},
                         {"gifinwebview/", ""},
                         {"gifinwebview/h.html", test::gifPageHtml()},
                         {"gifinwebview/v.html", test::gifPageHtml()}});
}

// These two items have no cached file of their own, so they carry no size, MD5 or cache name and
// are not built by addItem.
void addWebItems(pugi::xml_node items, int seconds) {
  pugi::xml_node page = items.append_child("item");
  addText(page, "type", "webview");
  addText(page, "hash", md5Hex("page.html"));
  addText(page, "name", "Web page");
  // The port is not known when the folder is written; Pairing replaces the placeholder as it
  // serves the list.
  addText(page, "resource", std::string("http://") + server::Pairing::kOwnAddress + "/files/page.html");
  addText(page, "length", std::to_string(seconds));
  addText(page, "info", "demo: Web page");
  pugi::xml_node ent = items.append_child("item");
  addText(ent, "type", "entretenimentowebview");
  addText(ent, "hash", md5Hex("entertainment"));
  addText(ent, "name", "Entertainment page");
  addText(ent, "cat", "demo");
  // The title the package's page shows once it is given this object.
  addText(ent, "jsobj", R"({"title":"An entertainment page"})");
  addText(ent, "length", std::to_string(seconds));
  addText(ent, "info", "demo: Entertainment page");
}

// The playlist's head, with cross-fades on; its config node.
pugi::xml_node startPlaylist(pugi::xml_document& doc, const std::string& madeAt) {
  pugi::xml_node root = doc.append_child("playlist");
  // Both hashes change with the time of the run, to the second, even if the items are the same.
  addText(root, "hash", md5Hex("demo " + madeAt));
  addText(root, "uidlist", md5Hex("demo items " + madeAt));
  pugi::xml_node config = root.append_child("config");
  addText(config, "transicoes", "1");
  // Callers reach the root through parent(), to add the timeline beside the config.
  return config;
}

bool savePlaylist(const pugi::xml_document& doc, const fs::path& dir, std::string* error) {
  if (doc.save_file((dir / "playlist.xml").c_str(), "  ")) return true;
  *error = "cannot write " + (dir / "playlist.xml").string();
  return false;
}

// Six photos, "Picture 1" to "Picture 6", 5 s each.
bool writePhotos(const fs::path& dir, bool large, const std::string& madeAt, std::string* error) {
  pugi::xml_document doc;
  pugi::xml_node items = startPlaylist(doc, madeAt).parent().append_child("timeline").append_child("items");
  for (unsigned i = 1; i <= 6; ++i) {
    // The sixth photo is a PNG, so both formats are covered.
    const bool png = i == 6;
    const std::string file = "photo-" + std::to_string(i) + (png ? ".png" : ".jpg");
    // Large photos are 6000x4000 as JPEG and 4000x4000 as PNG; otherwise all are 1920x1080.
    const int width = large ? (png ? 4000 : 6000) : kWidth;
    // The number doubles as the seed, so each photo differs from the others but repeats from run
    // to run. It must be written before addItem reads its size and MD5.
    if (!writePhoto(dir / file, width, large ? 4000 : kHeight, i, error)) return false;
    addItem(items, dir, file, "imagem", "Picture " + std::to_string(i), 5);
  }
  return savePlaylist(doc, dir, error);
}

// Handles the forms other than the photo ones: Still lists one picture, CrossFades two, and Demo
// adds the animation, the web items and, if there is one, the video between them.
bool writePlaylist(const fs::path& dir, SampleForm form, const std::string& madeAt, std::string* error) {
  pugi::xml_document doc;
  pugi::xml_node config = startPlaylist(doc, madeAt);
  pugi::xml_node root = config.parent();
  // The boot screen's colours: white text on an opaque black background.
  addText(config, "bgcolor", "0x000000");
  addText(config, "bgcoloropacity", "1");
  addText(config, "textcolor", "0xFFFFFF");
  addText(config, "bgimageopacity", "1");
  if (form == SampleForm::Demo) {
    pugi::xml_node package = config.append_child("entretenimentos");
    addText(package, "lastversion", "1");
    addText(package, "path", R"({"host":"files.atena","path":"/files/package.zip"})");
    addText(package, "md5", md5HexOfFile((dir / "package.zip").string()).value_or(""));
  }
  pugi::xml_node items = root.append_child("timeline").append_child("items");
  // An hour for Still, 5 s for CrossFades and 8 s for Demo.
  const int seconds = form == SampleForm::Still ? 3600 : form == SampleForm::CrossFades ? 5 : 8;
  addItem(items, dir, "picture-1.png", "imagem", "Picture 1", seconds);
  if (form == SampleForm::Demo) {
    // Shown by the package's GIF page in the web view, which finds the cached file beside its folder.
    addItem(items, dir, "animation.gif", "gif", "Animation", seconds);
    // last_child() is the animation just added, so nothing may be appended between these two
    // calls.
    addText(items.last_child(), "jsobj", R"({"src":"../../demo/animation.gif"})");
  }
  if (form == SampleForm::Demo) addWebItems(items, seconds);
  // The video is made by the demo's script, which has the encoder; without it the demo has none.
  if (form == SampleForm::Demo && fs::exists(dir / "video.mp4")) {
    // The config can still grow after the items, since the document is saved only at the end.
    addText(config, "videoplayerdecoder", "runtime");
    addText(config, "usarvideoinwebview", "0");
    addItem(items, dir, "video.mp4", "video", "Video", seconds);
  }
  if (form != SampleForm::Still) addItem(items, dir, "picture-2.jpg", "imagem", "Picture 2", seconds);
  return savePlaylist(doc, dir, error);
}

}  // namespace

// Makes a synthetic photo: a colour gradient with waves and noise over it, so that it does not
// compress like a flat area. The same size and seed give the same pixels.
bool writePhoto(const fs::path& path, int width, int height, unsigned seed, std::string* error) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!pixbuf) {
    *error = "no memory for a picture of " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  // The wave is a product of one factor per column and one per row, so the sines are worked out
  // once: 10,000 calls for 6000x4000 and not one or more for each of 24 million pixels.
  std::vector<double> across(static_cast<size_t>(width)), down(static_cast<size_t>(height));
  for (int x = 0; x < width; ++x) across[static_cast<size_t>(x)] = 30 * std::sin(x * 0.045 + seed);
  for (int y = 0; y < height; ++y) down[static_cast<size_t>(y)] = std::sin(y * 0.031);
  guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
  // Rows may be padded, so each row is found by the stride and not by width * 3.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  // The state of a xorshift generator, which would stay at zero forever if it began there; seeds 1
  // to 6, as writePhotos passes them, do not lead to zero.
  uint32_t noise = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    guint8* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      // The wave adds up to 30 either way and the noise -8 to 7, the same amount for all three
      // channels, so it changes brightness more than hue.
      const double shade =
          across[static_cast<size_t>(x)] * down[static_cast<size_t>(y)] + static_cast<int>(noise & 15) - 8;
      // Red grows to the right, green downwards and blue along the diagonal.
      const double base[3] = {255.0 * x / width, 255.0 * y / height, 255.0 * (x + y) / (width + height)};
      // The clamp is needed at the edges: at x = 0 and y = 0 the base is 0 and the shade can be
      // -8, which a byte cannot hold.
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = static_cast<guint8>(std::clamp(base[c] + shade, 0.0, 255.0));
    }
  }
  GError* gerror = nullptr;
  // The quality option belongs to the JPEG writer, so the PNG call goes without it.
  const bool ok = path.extension() == ".png"
                      ? gdk_pixbuf_save(pixbuf, path.c_str(), "png", &gerror, nullptr)
                      : gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &gerror, "quality", "90", nullptr);
  if (!ok) *error = "cannot write " + path.string() + (gerror ? std::string(": ") + gerror->message : "");
  if (gerror) g_error_free(gerror);
  g_object_unref(pixbuf);
  return ok;
}

bool writeSampleContent(const fs::path& dir, SampleForm form, std::string* error) {
  std::error_code ec;
  // A folder that already exists is no error; files of the same names are overwritten and others
  // are left alone.
  fs::create_directories(dir, ec);
  if (ec) {
    *error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  const std::string madeAt = timeOfDay();
  // The photo forms write their own files and playlist and need none of what follows.
  if (form == SampleForm::LargePhotos || form == SampleForm::ScreenPhotos)
    return writePhotos(dir, form == SampleForm::LargePhotos, madeAt, error);
  const std::vector<Picture> pictures = {{"picture-1.png", "Picture 1 of 2", {0.05, 0.2, 0.55}, {0.0, 0.55, 0.75}},
                                         {"picture-2.jpg", "Picture 2 of 2", {0.75, 0.3, 0.05}, {0.55, 0.05, 0.2}}};
  for (const Picture& p : pictures) {
    // The temporary surface lives until the whole call is over, so the pointer from get() stays
    // valid inside save().
    if (!save(draw(p, madeAt).get(), dir / p.file, error)) return false;
  }
  std::ofstream gif(dir / "animation.gif", std::ios::binary | std::ios::trunc);
  gif << animation();
  // Flushing brings out a write error here and puts the bytes in the file while the stream is
  // still open, as writePlaylist reads them back for the size and MD5.
  if (!gif.flush()) {
    *error = "cannot write " + (dir / "animation.gif").string();
    return false;
  }
  if (form == SampleForm::Demo) {
    // The unnamed stream closes at the end of the statement, which writes the page out.
    std::ofstream(dir / "page.html", std::ios::trunc) << kWebPage;
    std::ofstream zip(dir / "package.zip", std::ios::binary | std::ios::trunc);
    zip << entertainmentPackage();
    // The package's MD5 goes into the playlist's config, so it too must be complete on disk by
    // then.
    if (!zip.flush()) {
      *error = "cannot write " + (dir / "package.zip").string();
      return false;
    }
  }
  return writePlaylist(dir, form, madeAt, error);
}

}  // namespace krw::demo
