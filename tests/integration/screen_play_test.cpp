// The player and the content server as executables, over real HTTP on a private X server: the
// player pairs, downloads a playlist of two pictures and a GIF and plays them, while the test
// samples what the X screen shows: the boot screen, each picture fitted to the screen, a
// cross-fade between the pictures and both frames of the GIF; and a generated video between two
// pictures, decoded into the display tree with its fades or in the native view, a damaged video
// passed over.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ContentServerProcess.h"
#include "GifWriter.h"
#include "PackagePages.h"
#include "PictureContent.h"
#include "PlayerProcess.h"
#include "ScreenSample.h"
#include "TempDir.h"
#include "TestDisplay.h"
#include "TestVideo.h"
#include "ZipBuilder.h"
#include "app/PackageFolder.h"
#include "platform/codec/Md5.h"

namespace krw {
namespace {

using Clock = std::chrono::steady_clock;
using test::addPlaylistConfig;
using test::addText;
using test::near;
using test::onBlack;
using test::Pixbuf;
using test::Rgb;

constexpr int kPollMs = 50;  // a change of pictures takes a second: many samples fall inside it
constexpr auto kDeadline = std::chrono::seconds(90);  // the sanitized player is slow
constexpr int kItemSeconds = 4;

// Two pictures of two halves each and a GIF of two frames. Where the halves of A and B differ,
// one of the two has nothing of that channel, so their cross-fade is a mix of both on every
// channel; no other change of pictures mixes the same two pairs.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{230, 0, 0};
constexpr Rgb kGreen{0, 230, 0};
constexpr Rgb kBlue{0, 0, 230};
constexpr Rgb kYellow{230, 230, 0};
constexpr Rgb kCyan{0, 200, 200};
struct Halves {
  Rgb left, right;
};
constexpr Halves kPictureA{kRed, kGreen};
constexpr Halves kPictureB{kBlue, kRed};
constexpr Rgb kGifFrames[] = {kYellow, kCyan};
// The video fills the 16:9 screen, the pillars of the pictures included.
constexpr Rgb kVideo{200, 0, 200};
constexpr Rgb kVideoB{230, 120, 0};
constexpr int kVideoSeconds = 5;
constexpr int kLongVideoSeconds = 150;
constexpr int kClaimedSeconds = 600, kHeldSeconds = 3;

// The private screen is 1280x720; pictures of 4:3 are fitted to 960x720 at x = 160.
constexpr int kScreenW = 1280, kScreenH = 720;
constexpr int kPillarX = 80, kLeftX = 400, kRightX = 880, kMidY = 360;

// Each channel where a and b differ lies well inside them, the others stay as they are.
bool between(Rgb c, Rgb a, Rgb b) {
  const auto inside = [](int v, int x, int y) {
    if (std::abs(x - y) <= test::kColourTolerance) return std::abs(v - x) <= test::kColourTolerance;
    return v > std::min(x, y) + test::kColourTolerance && v < std::max(x, y) - test::kColourTolerance;
  };
  return inside(c.r, a.r, b.r) && inside(c.g, a.g, b.g) && inside(c.b, a.b, b.b);
}

uint32_t packed(Rgb c) { return static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b); }

Pixbuf picture(int w, int h, Halves colours) {
  Pixbuf p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h));
  for (int y = 0; y < h; ++y) {
    guchar* row = gdk_pixbuf_get_pixels(p.get()) + y * gdk_pixbuf_get_rowstride(p.get());
    for (int x = 0; x < w; ++x) {
      const Rgb c = x < w / 2 ? colours.left : colours.right;
      row[3 * x] = static_cast<guchar>(c.r);
      row[3 * x + 1] = static_cast<guchar>(c.g);
      row[3 * x + 2] = static_cast<guchar>(c.b);
    }
  }
  return p;
}

// The packaged logo as the boot screen shows it: centred across the screen, at a height that
// depends on the texts shown with it, which may also cover some of it.
class BootLogo {
 public:
  explicit BootLogo(const std::string& file) : logo_(gdk_pixbuf_new_from_file(file.c_str(), nullptr)) {}
  bool loaded() const { return logo_ != nullptr; }

  bool shownOn(const test::ScreenShot& screen) const {
    const int w = gdk_pixbuf_get_width(logo_.get()), h = gdk_pixbuf_get_height(logo_.get());
    const int left = (kScreenW - w) / 2;
    for (int top = -h / 2; top < kScreenH - h / 2; ++top) {
      int onScreen = 0, alike = 0;
      for (int i = 0; i < kGrid; ++i) {
        for (int j = 0; j < kGrid; ++j) {
          const int x = (2 * i + 1) * w / (2 * kGrid), y = (2 * j + 1) * h / (2 * kGrid);
          if (top + y < 0 || top + y >= kScreenH) continue;
          ++onScreen;
          alike += near(screen.at(left + x, top + y), onBlack(logo_.get(), x, y));
        }
      }
      if (onScreen >= kGrid * kGrid / 2 && alike * 10 >= onScreen * 8) return true;
    }
    return false;
  }

 private:
  static constexpr int kGrid = 8;
  Pixbuf logo_;
};

enum class Seen {
  Other,
  Boot,
  PictureA,
  Blend,
  PictureB,
  GifFrame1,
  GifFrame2,
  PictureAFading,
  Video,
  VideoFading,
  VideoWithBars,
  VideoB,
  VideoBFading
};

const char* nameOf(Seen s) {
  switch (s) {
    case Seen::Other: return "other";
    case Seen::Boot: return "boot screen";
    case Seen::PictureA: return "picture A";
    case Seen::Blend: return "A/B cross-fade";
    case Seen::PictureB: return "picture B";
    case Seen::GifFrame1: return "GIF frame 1";
    case Seen::GifFrame2: return "GIF frame 2";
    case Seen::PictureAFading: return "picture A fading to black";
    case Seen::Video: return "the video";
    case Seen::VideoFading: return "the video fading to black";
    case Seen::VideoWithBars: return "the video, whole with black bars at its sides";
    case Seen::VideoB: return "video B";
    case Seen::VideoBFading: return "video B fading to black";
  }
  return "?";
}

Seen whatShows(const test::ScreenShot& screen, const BootLogo& logo) {
  if (!screen.taken()) return Seen::Other;
  if (logo.shownOn(screen)) return Seen::Boot;
  const Rgb left = screen.at(kLeftX, kMidY), right = screen.at(kRightX, kMidY), pillar = screen.at(kPillarX, kMidY);
  const auto all = [&](Rgb c) { return near(pillar, c) && near(left, c) && near(right, c); };
  const auto allDim = [&](Rgb c) {
    return between(pillar, kBlack, c) && between(left, kBlack, c) && between(right, kBlack, c);
  };
  if (all(kVideo)) return Seen::Video;
  if (allDim(kVideo)) return Seen::VideoFading;
  if (all(kVideoB)) return Seen::VideoB;
  if (allDim(kVideoB)) return Seen::VideoBFading;
  if (!near(pillar, kBlack)) return Seen::Other;
  if (near(left, kVideo) && near(right, kVideo)) return Seen::VideoWithBars;
  const auto shows = [&](Halves h) { return near(left, h.left) && near(right, h.right); };
  if (shows(kPictureA)) return Seen::PictureA;
  if (shows(kPictureB)) return Seen::PictureB;
  if (shows({kGifFrames[0], kGifFrames[0]})) return Seen::GifFrame1;
  if (shows({kGifFrames[1], kGifFrames[1]})) return Seen::GifFrame2;
  if (between(left, kPictureA.left, kPictureB.left) && between(right, kPictureA.right, kPictureB.right))
    return Seen::Blend;
  if (between(left, kBlack, kPictureA.left) && between(right, kBlack, kPictureA.right)) return Seen::PictureAFading;
  return Seen::Other;
}

// The content folder: the pictures, which the server serves below "/files/", and the playlist.
class Content {
 public:
  explicit Content(const TempDir& folder) : folder_(folder), dir_(folder / "content") {}

  // Picture A, the video, picture B and a video cut short, for an item of kVideoSeconds each.
  bool writeVideoShow() {
    std::filesystem::create_directories(dir_);
    GError* error = nullptr;
    const bool saved =
        gdk_pixbuf_save(picture(240, 180, kPictureA).get(), (dir_ + "/a.png").c_str(), "png", &error, nullptr) &&
        gdk_pixbuf_save(picture(240, 180, kPictureB).get(), (dir_ + "/b.jpg").c_str(), "jpeg", &error, "quality", "95",
                        nullptr);
    if (error) g_error_free(error);
    TestVideo video{.width = kScreenW, .height = kScreenH, .seconds = kVideoSeconds, .rgb = packed(kVideo)};
    if (!saved || !writeTestVideo(dir_ + "/v.mp4", video) || !writeTestVideo(dir_ + "/cut.mp4", video)) return false;
    truncateFile(dir_ + "/cut.mp4", mediaDataOffset(dir_ + "/cut.mp4") + 20);
    return playlist({{"a.png", "imagem", "picture A"},
                     {"v.mp4", "video", "the video"},
                     {"b.jpg", "imagem", "picture B"},
                     {"cut.mp4", "video", "the damaged video"}},
                    kVideoSeconds);
  }

  // Picture A and two short videos, each item kVideoSeconds, the videos as long as their items.
  bool writeTwoVideoShow() {
    std::filesystem::create_directories(dir_);
    GError* error = nullptr;
    const bool saved =
        gdk_pixbuf_save(picture(240, 180, kPictureA).get(), (dir_ + "/a.png").c_str(), "png", &error, nullptr);
    if (error) g_error_free(error);
    TestVideo a{.width = kScreenW, .height = kScreenH, .seconds = kVideoSeconds, .rgb = packed(kVideo)};
    TestVideo b{.width = kScreenW, .height = kScreenH, .seconds = kVideoSeconds, .rgb = packed(kVideoB)};
    if (!saved || !writeTestVideo(dir_ + "/va.mp4", a) || !writeTestVideo(dir_ + "/vb.mp4", b)) return false;
    return playlist({{"a.png", "imagem", "picture A"}, {"va.mp4", "video", "video A"}, {"vb.mp4", "video", "video B"}},
                    kVideoSeconds);
  }

  // Picture A, the video and picture B, the video in the native view, and a video cut short that
  // stays on for 30 s unless it ends early.
  bool writeNativeVideoShow() {
    if (!writeVideoShow()) return false;
    return playlist({{"a.png", "imagem", "picture A"},
                     {"v.mp4", "video", "the video"},
                     {"cut.mp4", "video", "the damaged video", 30},
                     {"b.jpg", "imagem", "picture B"}},
                    kVideoSeconds, "ane");
  }

  // A 4:3 video alone, by the runtime's decoder under the default scale mode.
  bool writeNarrowVideo() {
    std::filesystem::create_directories(dir_);
    if (!writeTestVideo(dir_ + "/narrow.mp4",
                        {.width = 640, .height = 480, .seconds = kVideoSeconds, .rgb = packed(kVideo)}))
      return false;
    return playlist({{"narrow.mp4", "video", "the narrow video"}}, kVideoSeconds);
  }

  // A video whose header claims ten minutes while its stream holds a few seconds, then picture B.
  bool writeLyingVideoShow(const std::string& decoder) {
    std::filesystem::create_directories(dir_);
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(picture(240, 180, kPictureB).get(), (dir_ + "/b.jpg").c_str(), "jpeg", &error,
                                       "quality", "95", nullptr);
    if (error) g_error_free(error);
    const std::string video = dir_ + "/lying.mp4";
    if (!saved ||
        !writeTestVideo(
            video,
            {.width = 160, .height = 90, .fps = 5, .seconds = kClaimedSeconds, .rgb = packed(kVideo), .audio = true}) ||
        !keepFirstSeconds(video, kHeldSeconds, kClaimedSeconds))
      return false;
    return playlist({{"lying.mp4", "video", "the lying video"}, {"b.jpg", "imagem", "picture B"}}, kVideoSeconds,
                    decoder);
  }

  // One video in the native view, long enough to stay on screen while a remote command arrives.
  bool writeLongNativeVideo() {
    std::filesystem::create_directories(dir_);
    if (!writeTestVideo(dir_ + "/long.mp4", {.seconds = kLongVideoSeconds, .rgb = packed(kVideo)})) return false;
    return playlist({{"long.mp4", "video", "the long video"}}, kLongVideoSeconds, "ane");
  }

  bool write() {
    std::filesystem::create_directories(dir_);
    GError* error = nullptr;
    const bool saved =
        gdk_pixbuf_save(picture(240, 180, kPictureA).get(), (dir_ + "/a.png").c_str(), "png", &error, nullptr) &&
        gdk_pixbuf_save(picture(240, 180, kPictureB).get(), (dir_ + "/b.jpg").c_str(), "jpeg", &error, "quality", "95",
                        nullptr);
    if (error) g_error_free(error);
    std::vector<test::GifFrame> frames;
    for (Rgb c : kGifFrames) frames.push_back({std::vector<uint32_t>(160 * 120, packed(c)), 40});
    folder_.write("content/c.gif", test::makeGif(160, 120, frames));
    // The GIF plays in the web view, in the package's GIF page, which finds the cached file beside its folder.
    folder_.write("content/package.zip", test::zipBytes({{"gifinwebview/", ""},
                                                         {"gifinwebview/h.html", test::gifPageHtml()},
                                                         {"gifinwebview/v.html", test::gifPageHtml()}}));
    return saved && playlist({{"a.png", "imagem", "picture A"},
                              {"b.jpg", "imagem", "picture B"},
                              {"c.gif", "gif", "the GIF", 0, R"({"src":"../../screen-test/c.gif"})"}},
                             kItemSeconds, "runtime", "package.zip");
  }

 private:
  struct Entry {
    std::string file, type, info;
    int seconds = 0;  // 0: the playlist's length
    std::string jsobj = "";
  };

  // package: the entertainment package of the content folder, if any.
  bool playlist(const std::vector<Entry>& entries, int seconds, const std::string& decoder = "runtime",
                const std::string& package = "") {
    pugi::xml_document doc;
    pugi::xml_node config = addPlaylistConfig(doc, "screen test");
    pugi::xml_node root = config.parent();
    addText(config, "transicoes", "1");
    // "runtime": the runtime's own decoder; "ane": the native media-player view. Neither plays videos
    // in the web view.
    addText(config, "videoplayerdecoder", decoder);
    addText(config, "usarvideoinwebview", "0");
    if (!package.empty()) {
      pugi::xml_node p = config.append_child("entretenimentos");
      addText(p, "lastversion", "1");
      addText(p, "path", R"({"host":"files.atena","path":"/files/)" + package + R"("})");
      addText(p, "md5", md5HexOfFile(dir_ + "/" + package).value_or(""));
    }
    pugi::xml_node items = root.append_child("timeline").append_child("items");
    for (const auto& e : entries) {
      addItem(items, e.file, e.type, e.info, e.seconds ? e.seconds : seconds);
      if (!e.jsobj.empty()) addText(items.last_child(), "jsobj", e.jsobj);
    }
    return doc.save_file((dir_ + "/playlist.xml").c_str());
  }

  void addItem(pugi::xml_node items, const std::string& file, const std::string& type, const std::string& info,
               int seconds) {
    const std::string path = dir_ + "/" + file;
    std::error_code ec;
    pugi::xml_node item = items.append_child("item");
    addText(item, "type", type);
    addText(item, "hash", md5Hex(file));
    addText(item, "name", info);
    addText(item, "resource", R"({"host":"files.atena","path":"/files/)" + file + R"("})");
    addText(item, "cachename", file);
    addText(item, "folder", "screen-test");
    addText(item, "filesize", std::to_string(std::filesystem::file_size(path, ec)));
    addText(item, "md5", md5HexOfFile(path).value_or(""));
    addText(item, "length", std::to_string(seconds));
    addText(item, "info", "screen test: " + info);
  }

  const TempDir& folder_;
  std::string dir_;
};

// A change of what the screen shows, with the seconds since the player started.
struct Sighting {
  Seen seen;
  double at;
};

// Whether the sightings hold these in this order, others between them allowed.
bool inOrder(const std::vector<Sighting>& seen, const std::vector<Seen>& wanted) {
  size_t next = 0;
  for (const auto& s : seen)
    if (next < wanted.size() && s.seen == wanted[next]) ++next;
  return next == wanted.size();
}

// Whether the server printed lines holding these parts, in this order.
bool printedInOrder(const ContentServerProcess& server, const std::vector<std::string>& parts) {
  size_t next = 0;
  for (const auto& line : server.printed())
    if (next < parts.size() && line.find(parts[next]) != std::string::npos) ++next;
  return next == parts.size();
}

class ScreenPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!ensureTestDisplay(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no connection to the X server";
    GdkWindow* root = gdk_get_default_root_window();
    if (gdk_window_get_width(root) != kScreenW || gdk_window_get_height(root) != kScreenH)
      GTEST_SKIP() << "the samples are placed for the private 1280x720 screen";
    ASSERT_TRUE(logo.loaded()) << "the packaged logo was not found";
    ::setenv("KRW_AUDIO_SINK", "fakesink sync=true", 1);  // no sound device on a test machine
  }
  void TearDown() override { ::unsetenv("KRW_AUDIO_SINK"); }

  // The content server for the content written below at, and the player against it on the X screen.
  // False when the server did not start.
  bool startShow(const TempDir& at) {
    player_.reset();
    server_.emplace(at / "content", std::vector<std::string>{"--auto-pair"});
    if (server_->port() <= 0) return false;
    player_.emplace(std::vector<std::string>{"--storage", at / "storage", "--server",
                                             "127.0.0.1:" + std::to_string(server_->port()), "--backend", "gtk"},
                    at / "player.log");
    return true;
  }
  // The player ends cleanly on SIGTERM; after a failure, what happened is told. Then the show is over.
  void endShow() {
    EXPECT_TRUE(player().stop()) << "the player did not end cleanly on SIGTERM, status " << player().status();
    if (HasFailure()) ADD_FAILURE() << story();
    player_.reset();
    server_.reset();
  }
  ContentServerProcess& server() { return *server_; }
  PlayerProcess& player() { return *player_; }

  // Samples the screen until done() holds, the deadline passes or the player ends.
  void watch(const std::function<bool()>& done) {
    const auto start = Clock::now();
    while (!done() && Clock::now() - start < kDeadline && player().running()) {
      const Seen now = whatShows(test::ScreenShot(kScreenW, kScreenH), logo);
      if (seen.empty() || seen.back().seen != now)
        seen.push_back({now, std::chrono::duration<double>(Clock::now() - start).count()});
      server().waitForLine("", kPollMs);  // the pause between samples, cut short by a line of the server
    }
  }

  // What happened, for a failure: the screen's changes, the server's lines, the player's log.
  std::string story() const {
    std::string text = "screen:";
    for (const auto& s : seen)
      text += std::string(" ") + nameOf(s.seen) + " @" + std::to_string(s.at).substr(0, 5) + "s,";
    text += "\nserver printed:\n";
    for (const auto& line : server_->printed()) text += line + "\n";
    return text + "player log:\n" + player_->logTail();
  }

  static std::string logoFile() {
    const char* bin = std::getenv("KRW_PLAYER_BIN");
    return packageFolderFor(bin ? bin : "kerrowan") + "/assets/app/logo-mini.png";
  }

  TempDir folder;
  BootLogo logo{logoFile()};
  std::vector<Sighting> seen;

 private:
  std::optional<ContentServerProcess> server_;
  std::optional<PlayerProcess> player_;
};

TEST_F(ScreenPlayTest, PlayerPairsDownloadsAndShowsEachPictureWithCrossFades) {
  ASSERT_TRUE(Content(folder).write());
  ASSERT_TRUE(startShow(folder)) << "the content server did not start";

  const std::vector<Seen> pictures = {Seen::Boot, Seen::PictureA, Seen::Blend, Seen::PictureB};
  const std::vector<std::string> logged = {"paired at once", "#startingplay", "screen test: picture A",
                                           "screen test: picture B", "screen test: the GIF"};
  const auto bothGifFrames = [&] {
    return inOrder(seen, {Seen::PictureB, Seen::GifFrame1, Seen::GifFrame2}) ||
           inOrder(seen, {Seen::PictureB, Seen::GifFrame2, Seen::GifFrame1});
  };
  watch([&] { return inOrder(seen, pictures) && bothGifFrames() && printedInOrder(server(), logged); });

  EXPECT_TRUE(player().running()) << "the player ended by itself, status " << player().status();
  const auto first = std::find_if(seen.begin(), seen.end(), [](const Sighting& s) { return s.seen != Seen::Other; });
  EXPECT_TRUE(first != seen.end() && first->seen == Seen::Boot) << "the boot screen was not the first thing shown";
  EXPECT_TRUE(inOrder(seen, pictures)) << "not the boot screen, picture A, a cross-fade and picture B in turn";
  EXPECT_TRUE(bothGifFrames()) << "not both frames of the GIF after picture B";
  EXPECT_TRUE(printedInOrder(server(), logged)) << "not paired, started and each item logged in turn";
  endShow();
}

// A video between two pictures, decoded into the display tree: picture A fades to black, the
// video's own colour fills the screen while it plays, it fades to black at its end and picture B
// follows; each play of the video reaches the server once, and a video cut short is passed over
// while the show goes on.
TEST_F(ScreenPlayTest, PlayerShowsAVideoBetweenTwoPicturesWithItsFades) {
  ASSERT_TRUE(Content(folder).writeVideoShow()) << "the pictures or videos could not be written";
  ASSERT_TRUE(startShow(folder)) << "the content server did not start";

  const std::vector<Seen> show = {Seen::PictureA, Seen::PictureAFading, Seen::Video, Seen::VideoFading,
                                  Seen::PictureB, Seen::PictureA,       Seen::Video};
  watch([&] { return inOrder(seen, show); });
  player().running();
  server().waitForLine("", 500);

  EXPECT_TRUE(player().running()) << "the player ended by itself, status " << player().status();
  EXPECT_TRUE(inOrder(seen, show)) << "not picture A, its fade, the video, its fade, picture B, and round again";
  int videoShown = 0, videoLogged = 0, damagedLogged = 0;
  // A play is a sighting of the video after anything but the video itself, glitches aside.
  Seen last = Seen::Other;
  for (const auto& s : seen) {
    if (s.seen == Seen::Other) continue;
    videoShown += s.seen == Seen::Video && last != Seen::Video && last != Seen::VideoFading;
    last = s.seen;
  }
  for (const auto& line : server().printed()) {
    videoLogged += line.find("screen test: the video") != std::string::npos;
    damagedLogged += line.find("screen test: the damaged video") != std::string::npos;
  }
  EXPECT_EQ(videoLogged, videoShown) << "one proof of play per play of the video";
  EXPECT_EQ(damagedLogged, 0) << "a video that never showed a frame has no proof of play";
  endShow();
}

// A 4:3 video on the 16:9 screen, decoded into the display tree under the default scale mode,
// shows whole: its colour across the middle, black bars at its sides.
TEST_F(ScreenPlayTest, ANarrowVideoShowsWholeWithBlackBars) {
  ASSERT_TRUE(Content(folder).writeNarrowVideo()) << "the video could not be written";
  ASSERT_TRUE(startShow(folder)) << "the content server did not start";
  watch([&] { return inOrder(seen, {Seen::VideoWithBars}); });
  EXPECT_TRUE(inOrder(seen, {Seen::VideoWithBars})) << "the video never showed whole with bars at its sides";
  EXPECT_FALSE(inOrder(seen, {Seen::Video})) << "the video was stretched over the whole screen";
  endShow();
}

// A picture and two short videos, 5 s each, decoded into the display tree: each round shows
// picture A, video A and video B once each, and each showing reaches the server once; video B
// follows video A after a short black, without video A coming back first.
TEST_F(ScreenPlayTest, TwoShortVideosAfterAPictureEachShowOnceARound) {
  ASSERT_TRUE(Content(folder).writeTwoVideoShow()) << "the picture or the videos could not be written";
  ASSERT_TRUE(startShow(folder)) << "the content server did not start";

  const std::vector<Seen> rounds = {Seen::PictureA, Seen::Video,  Seen::VideoB,  Seen::PictureA,
                                    Seen::Video,    Seen::VideoB, Seen::PictureA};
  watch([&] { return inOrder(seen, rounds); });
  server().waitForLine("", 500);

  EXPECT_TRUE(player().running()) << "the player ended by itself, status " << player().status();
  ASSERT_TRUE(inOrder(seen, rounds)) << "not two rounds of picture A, video A and video B" << story();
  // The showings in turn, each item's own fade and glitches aside (a second showing follows a
  // black of a second or more); and the black between the videos.
  std::vector<Seen> showings;
  double videoALeft = -1, longestBlackBetween = 0;
  bool blackBetween = false;
  for (size_t i = 0; i < seen.size(); ++i) {
    const Sighting& s = seen[i];
    if (s.seen == Seen::Other && i + 1 < seen.size() && seen[i + 1].at - s.at >= 1) blackBetween = true;
    const Seen item = s.seen == Seen::VideoFading ? Seen::Video : s.seen == Seen::VideoBFading ? Seen::VideoB : s.seen;
    if (item == Seen::Video) videoALeft = -1;
    if (item != Seen::Video && videoALeft < 0 && !showings.empty() && showings.back() == Seen::Video) videoALeft = s.at;
    if (item == Seen::VideoB && videoALeft >= 0) {
      longestBlackBetween = std::max(longestBlackBetween, s.at - videoALeft);
      videoALeft = -1;
    }
    if (item != Seen::PictureA && item != Seen::Video && item != Seen::VideoB) continue;
    if (showings.empty() || showings.back() != item || blackBetween) showings.push_back(item);
    blackBetween = false;
  }
  for (size_t i = 1; i < showings.size(); ++i) {
    const Seen expected = showings[i - 1] == Seen::PictureA ? Seen::Video
                          : showings[i - 1] == Seen::Video  ? Seen::VideoB
                                                            : Seen::PictureA;
    EXPECT_EQ(nameOf(showings[i]), std::string(nameOf(expected))) << "showing " << i;
  }
  EXPECT_LT(longestBlackBetween, 2.5) << "black between video A and video B";
  int shownA = 0, shownB = 0, loggedA = 0, loggedB = 0;
  for (const Seen s : showings) {
    shownA += s == Seen::Video;
    shownB += s == Seen::VideoB;
  }
  for (const auto& line : server().printed()) {
    loggedA += line.find("screen test: video A") != std::string::npos;
    loggedB += line.find("screen test: video B") != std::string::npos;
  }
  EXPECT_EQ(loggedA, shownA) << "one proof of play per showing of video A";
  EXPECT_EQ(loggedB, shownB) << "one proof of play per showing of video B";
  endShow();
}

// A video whose header claims ten minutes but whose stream ends after a few seconds gives way to the
// next item when its pictures end, by the runtime's decoder and in the native view alike.
TEST_F(ScreenPlayTest, AVideoThatEndsLongBeforeItsHeaderSaysGivesWayToTheNextItem) {
  for (const std::string decoder : {"runtime", "ane"}) {
    SCOPED_TRACE(decoder);
    seen.clear();
    TempDir run;
    ASSERT_TRUE(Content(run).writeLyingVideoShow(decoder)) << "the picture or the video could not be written";
    ASSERT_TRUE(startShow(run)) << "the content server did not start";
    const auto logged = [&] {
      return printedInOrder(server(), {"screen test: the lying video", "screen test: picture B"});
    };
    watch([&] { return inOrder(seen, {Seen::Video, Seen::PictureB}) && logged(); });
    EXPECT_TRUE(inOrder(seen, {Seen::Video, Seen::PictureB})) << "the video's last picture stayed";
    EXPECT_TRUE(logged()) << "picture B's proof of play did not follow the video's";
    endShow();
  }
}

// The same video in the native media-player view, above the picture layers: its colour fills the
// screen after picture A and picture B follows; its proof of play reaches the server(). The video cut
// short is reported at the server at each of its plays, never logged as played, skipped, and its
// cached file deleted at its third failure.
TEST_F(ScreenPlayTest, PlayerShowsANativeVideoAndDeletesADamagedOne) {
  ASSERT_TRUE(Content(folder).writeNativeVideoShow()) << "the pictures or videos could not be written";
  ASSERT_TRUE(startShow(folder)) << "the content server did not start";
  const std::vector<std::string> logged = {"#startingplay", "screen test: picture A", "screen test: the video",
                                           "error report", "screen test: picture B"};
  const auto reports = [&] {
    return std::count_if(server().printed().begin(), server().printed().end(), [](const std::string& line) {
      return line.find("error report") != std::string::npos && line.find("_mediaplayer_ERROR") != std::string::npos;
    });
  };
  const auto damagedCached = [&] {
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "storage", ec))
      if (entry.path().filename() == "cut.mp4") return true;
    return false;
  };
  bool everCached = false;
  const auto done = [&] {
    everCached = everCached || damagedCached();
    return inOrder(seen, {Seen::PictureA, Seen::Video, Seen::PictureB}) && printedInOrder(server(), logged) &&
           reports() >= 3 && everCached && !damagedCached();
  };
  watch(done);

  EXPECT_TRUE(player().running()) << "the player ended by itself, status " << player().status();
  EXPECT_TRUE(inOrder(seen, {Seen::PictureA, Seen::Video, Seen::PictureB})) << "not picture A, the video and picture B";
  EXPECT_TRUE(printedInOrder(server(), logged)) << "not the plays and the damaged video's report in turn";
  EXPECT_GE(reports(), 3) << "the damaged video was not reported at each of its plays";
  EXPECT_TRUE(everCached) << "the damaged video was never cached";
  EXPECT_FALSE(damagedCached()) << "the damaged video's cached file was not deleted";
  EXPECT_FALSE(printedInOrder(server(), {"screen test: the damaged video"})) << "a video that never played was logged";
  endShow();
}


// A screenshot asked for by the server while a video plays in the native view is a frame of the
// video's file, a third of the screen each way: the stage behind the view is black, so a capture
// of it would show that the thumbnail was not used.
TEST_F(ScreenPlayTest, AScreenshotOfANativeVideoIsAFrameOfItsFile) {
  ASSERT_TRUE(Content(folder).writeLongNativeVideo()) << "the video could not be written";
  ASSERT_TRUE(startShow(folder)) << "the content server did not start";
  watch([&] { return inOrder(seen, {Seen::Video}) && !server().pairedDevice().empty(); });
  ASSERT_TRUE(inOrder(seen, {Seen::Video})) << story();
  ASSERT_TRUE(server().send("cmd " + server().pairedDevice() + " screenshot"));
  // Commands wait out the first 30 s of a run and come with the next poll, 15 s apart.
  const auto screenshot = [&]() -> std::filesystem::path {
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "storage", ec))
      if (entry.path().filename() == "screenshot.jpg") return entry.path();
    return {};
  };
  const auto start = Clock::now();
  while (screenshot().empty() && Clock::now() - start < kDeadline && player().running()) server().waitForLine("", 500);
  ASSERT_FALSE(screenshot().empty()) << "no screenshot was stored\n" << story();
  server().waitForLine("", 500);  // the file is written whole before the upload; let a slow write end
  GdkPixbuf* jpeg = gdk_pixbuf_new_from_file(screenshot().c_str(), nullptr);
  ASSERT_NE(jpeg, nullptr);
  const int w = gdk_pixbuf_get_width(jpeg), h = gdk_pixbuf_get_height(jpeg);
  const guchar* centre = gdk_pixbuf_get_pixels(jpeg) + (h / 2) * gdk_pixbuf_get_rowstride(jpeg) +
                         (w / 2) * gdk_pixbuf_get_n_channels(jpeg);
  const Rgb colour{centre[0], centre[1], centre[2]};
  g_object_unref(jpeg);
  EXPECT_EQ(w, kScreenW / 3);
  EXPECT_EQ(h, kScreenH / 3);
  EXPECT_TRUE(near(colour, kVideo)) << colour.r << "," << colour.g << "," << colour.b;
  endShow();
}

}  // namespace
}  // namespace krw
