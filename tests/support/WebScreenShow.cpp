/*
 * Plays a small playlist with real server and player processes and compares two records of it:
 * what the screen showed and what the server printed. start() writes the files, launches the
 * server, writes the playlist with its port and then launches the player. watch() turns screen
 * samples into sightings, which plays() condenses, while proofs() finds the items' texts in the
 * server's output. watch(), proofs() and story() use the server process without a check, so
 * start() must have succeeded before them.
 */
#include "WebScreenShow.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>

#include "PictureContent.h"
#include "ScreenSample.h"
#include "TestDisplay.h"
#include "ZipBuilder.h"
#include "platform/codec/Md5.h"

namespace krw::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kScreenW = 1280, kScreenH = 720;
constexpr int kPollMs = 100;
constexpr int kItemSeconds = 6;
// Far longer than the two seconds after which the video page says stop, so an item ended by that
// message can be told from one that ran its full length.
constexpr int kWebVideoSeconds = 60;
constexpr int kFailingPageSeconds = 60;

struct Colour {
  WebScreenShow::Seen seen;
  Rgb rgb;
  const char* css;
};
// Ties each item to the colour that stands for it on screen. The colours must stay far enough
// apart for near() to match one at most, because watch() keeps the last match. The pictures need
// no css text, since only flatPage() reads it.
constexpr Colour kColours[] = {
    {WebScreenShow::Seen::PictureA, {230, 0, 0}, ""},
    {WebScreenShow::Seen::WebPage, {0, 200, 0}, "rgb(0,200,0)"},
    {WebScreenShow::Seen::WebVideo, {230, 130, 0}, "rgb(230,130,0)"},
    {WebScreenShow::Seen::Entertainment, {120, 40, 160}, "rgb(120,40,160)"},
    {WebScreenShow::Seen::PictureB, {0, 0, 230}, ""},
};

const Colour& colourOf(WebScreenShow::Seen s) {
  for (const auto& c : kColours)
    if (c.seen == s) return c;
  // Other and FailingPage have no row of their own and fall back to picture A's colour.
  return kColours[0];
}

// Builds a page of one colour that reads its index from its own address before the given script
// runs, so the script can use it in its messages. Without an index in the address, Number(null)
// makes it 0. The script stands inside the HTML as it is, so it must not contain a closing script
// tag.
std::string flatPage(WebScreenShow::Seen s, const std::string& script) {
  return std::string("<!doctype html><html><body style='margin:0;height:100vh;background:") + colourOf(s).css +
         "'><script>var index = Number(new URLSearchParams(location.search).get('index'));" + script +
         "</script></body></html>";
}

// A 16:9 picture of one colour, which fills the 16:9 screen.
bool savePicture(const std::string& path, Rgb c) {
  Pixbuf p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 320, 180));
  if (!p) return false;
  // The fill colour is packed as red, green, blue, alpha from the top byte down: {230, 0, 0}
  // becomes 0xE60000FF.
  gdk_pixbuf_fill(p.get(), static_cast<guint32>(c.r) << 24 | static_cast<guint32>(c.g) << 16 |
                               static_cast<guint32>(c.b) << 8 | 0xFF);
  return gdk_pixbuf_save(p.get(), path.c_str(), "png", nullptr, nullptr);
}

}  // namespace

const char* WebScreenShow::nameOf(Seen s) {
  switch (s) {
    case Seen::Other: return "other";
    case Seen::PictureA: return "picture A";
    case Seen::WebPage: return "the web page";
    case Seen::WebVideo: return "the web video";
    case Seen::Entertainment: return "the entertainment page";
    case Seen::PictureB: return "picture B";
    case Seen::FailingPage: return "a page that fails to load";
  }
  return "?";
}

// This text goes into the playlist as the item's info and is searched for again by proofs(). No
// item's name may begin with another's full name, or one printed line would count for both.
std::string WebScreenShow::proofOf(Seen s) { return std::string("web screen: ") + nameOf(s); }

const std::vector<WebScreenShow::Seen>& WebScreenShow::round() const {
  static const std::vector<Seen> items = {Seen::PictureA, Seen::WebPage, Seen::WebVideo, Seen::Entertainment,
                                          Seen::PictureB};
  // The failing pages send no proof of play.
  static const std::vector<Seen> failing = {Seen::PictureA, Seen::PictureB};
  return playlist_ == Playlist::WebItems ? items : failing;
}

// The list is built once, so the unused port is picked a single time and the playlist and the
// tests see the same addresses.
const std::vector<std::string>& WebScreenShow::failingPages() {
  static const std::vector<std::string> pages = {"http://127.0.0.1:" + std::to_string(unusedPort()) + "/refused",
                                                 "http://no-such-host.invalid/page", "http://127.0.0.1:1/blocked"};
  return pages;
}

bool WebScreenShow::screenReady(std::string* why) { return ensureTestScreen(kScreenW, kScreenH, why); }

WebScreenShow::WebScreenShow(const TempDir& folder, Playlist playlist) : folder_(folder), playlist_(playlist) {}

bool WebScreenShow::start(std::string* why) {
  const std::string content = folder_ / "content";
  std::filesystem::create_directories(content);
  // The pictures must exist before writeContent(), which puts their MD5 sums into the playlist.
  if (!savePicture(content + "/a.png", colourOf(Seen::PictureA).rgb) ||
      !savePicture(content + "/b.png", colourOf(Seen::PictureB).rgb)) {
    *why = "the pictures could not be written";
    return false;
  }
  server_ = std::make_unique<ContentServerProcess>(content, std::vector<std::string>{"--auto-pair"});
  if (server_->port() <= 0) {
    *why = "the content server did not start";
    return false;
  }
  // The remote pages' addresses carry the server's port: the playlist is written once it listens.
  if (!writeContent()) {
    *why = "the playlist could not be written";
    return false;
  }
  player_ = std::make_unique<PlayerProcess>(
      std::vector<std::string>{"--storage", folder_ / "storage", "--server",
                               "127.0.0.1:" + std::to_string(server_->port()), "--backend", "gtk"},
      folder_ / "player.log");
  return true;
}

// Writes the pages and the package first and the playlist last, because the playlist holds the
// package's MD5 sum. A file that cannot be hashed gets an empty sum rather than stopping the work;
// the result tells only whether the playlist was saved.
bool WebScreenShow::writeContent() {
  folder_.write("content/page.html", flatPage(Seen::WebPage, ""));
  folder_.write("content/video.html",
                flatPage(Seen::WebVideo,
                         // Loaded at play ("autoplay=1") it starts by itself, preloaded when asked to.
                         "function start() { js_to_as('webvideo', 'play', index, 30);"
                         " setTimeout(function () { js_to_as('webvideo', 'stop', index); }, 2000); }"
                         "function playTheVideo(i, repeat) { start(); } function stopTheVideo() {}"
                         "js_to_as('webvideo', 'pronto', index);"
                         "if (new URLSearchParams(location.search).get('autoplay') === '1') start();"));
  // The folder in the archive has the same name as the entertainment item's cat, "show"; the two
  // must change together. The page reports "pronto" as soon as its script runs, and
  // updateGlobalArgIndex() replaces the index that its later messages would carry.
  folder_.write("content/package.zip",
                zipBytes({{"show/", ""},
                          {"show/h.html", flatPage(Seen::Entertainment,
                                                   "function init(o) {} function update(o) {} function exit() {}"
                                                   "function updateGlobalArgIndex(i) { index = i; }"
                                                   "js_to_as('entretenimento', 'pronto', index);")}}));
  const std::string content = folder_ / "content";
  pugi::xml_document doc;
  pugi::xml_node config = addPlaylistConfig(doc, "web screen");
  pugi::xml_node root = config.parent();
  addText(config, "transicoes", "1");
  pugi::xml_node package = config.append_child("entretenimentos");
  addText(package, "lastversion", "1");
  addText(package, "path", R"({"host":"files.atena","path":"/files/package.zip"})");
  addText(package, "md5", md5HexOfFile(content + "/package.zip").value_or(""));
  pugi::xml_node items = root.append_child("timeline").append_child("items");
  // Appends the fields common to all items and returns the node, so that the caller can add those
  // of its kind. The hash comes from the name, so items that share a name also share a hash.
  const auto item = [&](Seen s, const std::string& type, int seconds) {
    pugi::xml_node i = items.append_child("item");
    addText(i, "type", type);
    addText(i, "hash", md5Hex(nameOf(s)));
    addText(i, "name", nameOf(s));
    addText(i, "length", std::to_string(seconds));
    addText(i, "info", proofOf(s));
    return i;
  };
  const auto picture = [&](Seen s, const std::string& file) {
    pugi::xml_node i = item(s, "imagem", kItemSeconds);
    addText(i, "resource", R"({"host":"files.atena","path":"/files/)" + file + R"("})");
    addText(i, "cachename", file);
    addText(i, "folder", "web-screen");
    addText(i, "md5", md5HexOfFile(content + "/" + file).value_or(""));
  };
  picture(Seen::PictureA, "a.png");
  if (playlist_ == Playlist::FailingPages) {
    for (const auto& page : failingPages()) {
      pugi::xml_node failing = item(Seen::FailingPage, "webview", kFailingPageSeconds);
      // All failing pages have one name, so the address replaces it as the source of the hash and
      // keeps the three items distinct.
      failing.child("hash").text().set(md5Hex(page).c_str());
      addText(failing, "resource", page);
    }
  } else {
    addText(item(Seen::WebPage, "webview", kItemSeconds), "resource", server_->url("/files/page.html"));
    pugi::xml_node video = item(Seen::WebVideo, "webview", kWebVideoSeconds);
    addText(video, "resource", server_->url("/files/video.html"));
    addText(video, "webvideo", "1");
    pugi::xml_node ent = item(Seen::Entertainment, "entretenimentowebview", kItemSeconds);
    addText(ent, "cat", "show");
    addText(ent, "jsobj", R"({"title":"entertainment"})");
  }
  picture(Seen::PictureB, "b.png");
  return doc.save_file((content + "/playlist.xml").c_str());
}

// Checks done(), the time and the player before each sample, so a condition that already holds
// takes none. Sighting times count from the start of this call, and sightings of an earlier call
// are kept.
void WebScreenShow::watch(double seconds, const std::function<bool()>& done) {
  const auto start = Clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  while (!done() && elapsed() < seconds && player_->running()) {
    const ScreenShot shot(kScreenW, kScreenH);
    Seen now = Seen::Other;
    // The middle and a corner: a fade or a half-drawn page is no sighting.
    for (const auto& c : kColours)
      if (shot.taken() && near(shot.at(kScreenW / 2, kScreenH / 2), c.rgb) && near(shot.at(40, 40), c.rgb))
        now = c.seen;
    // Only changes are recorded: the samples A, A, Other, web page leave three sightings, each
    // with the time it was first seen. A shot that could not be taken counts as Other.
    if (seen_.empty() || seen_.back().seen != now) seen_.push_back({now, elapsed()});
    server_->waitForLine("", kPollMs);
  }
}

// Drops Other and then merges equal neighbours: A, Other, A, web page becomes A, web page. A short
// disturbance thus does not count as a second play, but an item that really plays twice in a row
// also appears once.
std::vector<WebScreenShow::Sighting> WebScreenShow::plays() const {
  std::vector<Sighting> out;
  for (const auto& s : seen_)
    if (s.seen != Seen::Other && (out.empty() || out.back().seen != s.seen)) out.push_back(s);
  return out;
}

// Keeps the order of the printed lines, and repeats too, so several rounds follow one another.
// FailingPage is searched for as well, so that a proof sent for such a page would show up in a
// comparison with round().
std::vector<WebScreenShow::Seen> WebScreenShow::proofs() const {
  std::vector<Seen> out;
  for (const auto& line : server_->printed())
    for (const Seen s :
         {Seen::PictureA, Seen::WebPage, Seen::WebVideo, Seen::Entertainment, Seen::PictureB, Seen::FailingPage})
      if (line.find(proofOf(s)) != std::string::npos) out.push_back(s);
  return out;
}

std::string WebScreenShow::story() const {
  std::string text = "screen:";
  // Cuts the time to five characters without rounding: 12.345678 is written as 12.34.
  for (const auto& s : seen_)
    text += std::string(" ") + nameOf(s.seen) + " @" + std::to_string(s.at).substr(0, 5) + "s,";
  text += "\nserver printed:\n";
  for (const auto& line : server_->printed()) text += line + "\n";
  return text + "player log:\n" + (player_ ? player_->logTail() : "");
}

// Gives an empty string when the log cannot be opened.
std::string WebScreenShow::playerLog() const {
  std::ifstream in(folder_ / "player.log");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace krw::test
