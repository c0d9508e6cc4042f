// The boot and pairing screens of the real player on a 1280x720 X screen, checked by their
// pixels: the packaged logo stands whole on the screen with nothing drawn over it, and the white
// text of the status line, or of the pairing code and its instruction, lies outside the logo's
// box. The screen each test judged is kept in the working folder for a look by eye.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>

#include "ContentServerProcess.h"
#include "PlayerProcess.h"
#include "ProgramRun.h"
#include "ScreenSample.h"
#include "TempDir.h"
#include "TestDisplay.h"
#include "app/PackageFolder.h"

namespace krw {
namespace {

using Clock = std::chrono::steady_clock;
using test::near;
using test::onBlack;
using test::Pixbuf;
using test::Rgb;

constexpr int kScreenW = 1280, kScreenH = 720;
constexpr auto kDeadline = std::chrono::seconds(60);  // the sanitized player on a busy machine
constexpr auto kFades = std::chrono::seconds(1);      // longer than the texts' fades of 0.5 s

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom just outside
  bool empty() const { return right <= left || bottom <= top; }
  bool meets(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
  std::string text() const {
    return std::to_string(left) + "," + std::to_string(top) + "-" + std::to_string(right) + "," +
           std::to_string(bottom);
  }
};

// One picture of the X screen.
struct Screen {
  Pixbuf shot{gdk_pixbuf_get_from_window(gdk_get_default_root_window(), 0, 0, kScreenW, kScreenH)};
  Rgb at(int x, int y) const { return onBlack(shot.get(), x, y); }
};

// The logo's box when it stands whole on the screen, centred across it and on centreY (as the
// player rounds it), every pixel as drawn on black (a few may differ at its rim); nothing when it
// does not.
std::optional<Box> wholeLogo(const Screen& screen, GdkPixbuf* logo, double centreY) {
  const int w = gdk_pixbuf_get_width(logo), h = gdk_pixbuf_get_height(logo);
  const int left = (kScreenW - w) / 2;
  const int placed = static_cast<int>(std::lround(centreY - h / 2.0));
  for (int top = std::max(0, placed - 1); top <= placed + 1 && top + h <= kScreenH; ++top) {
    int differ = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) differ += !near(screen.at(left + x, top + y), onBlack(logo, x, y));
    if (differ * 200 <= w * h) return Box{left, top, left + w, top + h};
  }
  return std::nullopt;
}

// The box of the white text outside the logo's box.
Box textOutside(const Screen& screen, const Box& logo) {
  Box text{kScreenW, kScreenH, 0, 0};
  for (int y = 0; y < kScreenH; ++y) {
    for (int x = 0; x < kScreenW; ++x) {
      if (x >= logo.left && x < logo.right && y >= logo.top && y < logo.bottom) continue;
      const Rgb c = screen.at(x, y);
      if (c.r < 200 || c.g < 200 || c.b < 200) continue;
      text = {std::min(text.left, x), std::min(text.top, y), std::max(text.right, x + 1), std::max(text.bottom, y + 1)};
    }
  }
  return text;
}

class BootScreenLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!ensureTestScreen(kScreenW, kScreenH, &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(logo) << "the packaged logo was not found";
  }

  // The player against that server until its screen shows the whole logo centred on centreY and
  // text beside it, or the deadline passes; true when the two boxes stay apart. That screen goes
  // to a file.
  bool textAndLogoApart(int port, double centreY, const std::string& name, std::string* story) {
    PlayerProcess player({"--storage", folder / ("storage-" + name), "--server", "127.0.0.1:" + std::to_string(port),
                          "--backend", "gtk"},
                         folder / (name + ".log"));
    std::optional<Box> logoBox;
    Box text;
    const auto start = Clock::now();
    bool placed = false;  // the logo has reached its place: the screen is judged once its fades are over
    while (Clock::now() - start < kDeadline && player.running()) {
      const Screen screen;
      logoBox = wholeLogo(screen, logo.get(), centreY);
      text = logoBox ? textOutside(screen, *logoBox) : Box{};
      if (placed && logoBox && !text.empty()) {
        gdk_pixbuf_save(screen.shot.get(), (name + "-1280x720.png").c_str(), "png", nullptr, nullptr);
        break;
      }
      placed = placed || logoBox.has_value();
      std::this_thread::sleep_for(placed ? kFades : std::chrono::milliseconds(200));
    }
    *story = "logo " + (logoBox ? logoBox->text() : std::string("not whole on screen")) + ", text " + text.text() +
             "\nplayer log:\n" + player.logTail();
    return logoBox && !text.empty() && !text.meets(*logoBox);
  }

  TempDir folder;
  Pixbuf logo{
      gdk_pixbuf_new_from_file((packageFolderFor(playerBinary()) + "/assets/app/logo-mini.png").c_str(), nullptr)};
};

// No server answers: the logo in the middle, the status line below it.
TEST_F(BootScreenLayoutTest, TheStatusLineStaysBelowTheLogo) {
  std::string story;
  EXPECT_TRUE(textAndLogoApart(unusedPort(), kScreenH / 2.0, "boot-screen", &story)) << story;
}

// An unpaired screen: the instruction and the code above the logo, which stands low, its centre at
// the screen's height / 1.3.
TEST_F(BootScreenLayoutTest, ThePairingCodeStaysAboveTheLogo) {
  folder.write("content/playlist.xml", "<playlist><config/></playlist>");
  ContentServerProcess server(folder / "content");
  ASSERT_GT(server.port(), 0) << "the content server did not start";
  std::string story;
  EXPECT_TRUE(textAndLogoApart(server.port(), kScreenH / 1.3, "pairing-screen", &story)) << story;
  EXPECT_NE(server.waitForLine("pairing code", 1000), "") << "the screen asked for its code";
}

}  // namespace
}  // namespace krw
