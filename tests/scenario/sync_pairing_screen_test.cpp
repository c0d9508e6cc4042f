#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "SyncRig.h"
#include "platform/capture/Capture.h"
#include "platform/capture/ImageEncoder.h"
#include "platform/display/BitmapNode.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"

namespace krw {
namespace {

using test::SyncRig;

// Pixels of the capture inside the node's box within 40 of the colour on each channel.
int pixelsNear(const Bitmap& picture, const Node& node, uint32_t rgb) {
  int count = 0;
  for (int y = static_cast<int>(node.y()); y < node.y() + node.height() && y < picture.height(); ++y) {
    for (int x = static_cast<int>(node.x()); x < node.x() + node.width() && x < picture.width(); ++x) {
      const uint32_t p = picture.pixel(x, y);
      bool near = true;
      for (int shift : {0, 8, 16}) near = near && std::abs(int((p >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) <= 40;
      count += near;
    }
  }
  return count;
}

// Keeps the capture beside the test binary, for a look by eye.
BitmapPtr capture(SyncRig& rig, const std::string& name) {
  auto picture = captureStage(rig.world->platform().stage);
  std::ofstream(name + ".png", std::ios::binary) << encodePng(*picture);
  return picture;
}

// A logo of the test's own in the media cache, where the boot screen looks for it first.
void cacheLogo(SyncRig& rig) {
  rig.write("cache/assets/app/logo.png", encodePng(*Bitmap::filled(200, 100, 0xFF3366CC)));
}

const Node& logo(SyncRig& rig) {
  static const BitmapNode none(nullptr);
  const auto& loaded = rig.app->shell.Global_Logo.loader;
  EXPECT_TRUE(loaded) << "the logo was loaded";
  return loaded ? *loaded : none;
}

// A content server that names no text colour, as the bundled one does for an unpaired screen:
// the pairing screen stays readable, white on black, with the logo below the code; after
// pairing the status line stays white too.
TEST(SyncPairingScreen, WithoutATextColourThePairingScreenIsWhiteOnBlack) {
  SyncRig rig(test::playlistXml("<transicoes>1</transicoes>", {test::pictureItem("p1")}));
  cacheLogo(rig);
  ASSERT_TRUE(rig.runUntil([&] { return !rig.codeOnScreen().empty(); }, 20));
  rig.runFor(1);
  const auto picture = capture(rig, "pairing-screen");
  for (const char* name : {"myTextBoxAtivando1", "myTextBoxAtivando2"}) {
    const auto text = rig.textNode(name);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->color(), 0xFFFFFFu) << name;
    EXPECT_GT(pixelsNear(*picture, *text, 0xFFFFFF), 100) << name << " is drawn in white";
  }
  EXPECT_TRUE(logo(rig).visible());
  EXPECT_DOUBLE_EQ(logo(rig).alpha(), 1);
  EXPECT_GT(logo(rig).y(), rig.textNode("myTextBoxAtivando2")->y()) << "the logo stands below the code";

  ASSERT_TRUE(rig.pairing.pair(rig.codeOnScreen()));
  ASSERT_TRUE(rig.runUntil([&] { return !rig.statusLine().empty(); }, 10));
  rig.runFor(0.6);
  const auto status = rig.textNode("myTextBox");
  EXPECT_EQ(status->color(), 0xFFFFFFu);
  EXPECT_GT(pixelsNear(*capture(rig, "after-pairing"), *status, 0xFFFFFF), 20) << rig.statusLine();
  EXPECT_TRUE(logo(rig).visible());
}

// A text colour the reply names is taken; one it names empty reads as black; one it leaves out
// keeps the colour in force.
TEST(SyncPairingScreen, TheTextColourFollowsOnlyAnElementTheReplyHas) {
  struct Case {
    const char* name;
    std::string config;
    uint32_t colour;
  };
  const Case cases[] = {
      {"named", "<textcolor>0xFFCC00</textcolor>", 0xFFCC00},
      {"empty", "<textcolor></textcolor>", 0x000000},
      {"missing", "", 0xFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRig rig(test::playlistXml(c.config, {test::pictureItem("p1")}));
    ASSERT_TRUE(rig.runUntil([&] { return !rig.codeOnScreen().empty(); }, 20));
    EXPECT_EQ(rig.app->shell.Global_currentTextColor, c.colour);
    EXPECT_EQ(rig.textNode("myTextBoxAtivando2")->color(), c.colour);
  }
}

// A "2" while the code is on screen: the code and the instruction go, the logo goes back to the
// centre and the message asking to check the activation is shown, readable.
TEST(SyncPairingScreen, AStateTwoReplyReplacesTheCodeWithItsMessage) {
  SyncRig rig;
  cacheLogo(rig);
  ASSERT_TRUE(rig.runUntil([&] { return !rig.codeOnScreen().empty(); }, 20));
  ASSERT_TRUE(rig.pairing.setState(rig.device(), "2"));
  const std::string message = rig.text("VERIFIQUE_ATIVACAO_TV");
  ASSERT_TRUE(rig.runUntil([&] { return rig.statusLine() == message; }, 6));
  rig.runFor(1);
  EXPECT_EQ(rig.codeOnScreen(), "");
  EXPECT_FALSE(rig.textNode("myTextBoxAtivando1")->visible());
  EXPECT_FALSE(rig.app->playlist.Global_TextoAtivacao.visible);
  EXPECT_EQ(rig.app->shell.Global_Logo.posicao, "centro");
  const auto status = rig.textNode("myTextBox");
  EXPECT_GT(pixelsNear(*capture(rig, "check-activation"), *status, 0xFFFFFF), 20);
  EXPECT_TRUE(logo(rig).visible());
  EXPECT_LT(logo(rig).y() + logo(rig).height(), status->y() + 1) << "the logo stands above the message";
  // Nothing more in this run: the message stays.
  const size_t asked = rig.requestsTo("xml");
  rig.runFor(30);
  EXPECT_EQ(rig.requestsTo("xml"), asked);
  EXPECT_EQ(rig.statusLine(), message);
}

// A node's box on the screen.
struct Box {
  double left, top, right, bottom;
  explicit Box(const Node& n) : left(n.x()), top(n.y()), right(n.x() + n.width()), bottom(n.y() + n.height()) {}
  bool apart(const Box& o) const { return right <= o.left || o.right <= left || bottom <= o.top || o.bottom <= top; }
  bool inside(int w, int h) const { return left >= 0 && top >= 0 && right <= w && bottom <= h; }
};

// With the packaged logo, the texts and the logo stay apart and on screen at the common sizes,
// landscape and portrait: while the code is slow to come (the logo in the centre, the status line
// below it, with its longest text) and while the code is shown (the code in the middle, the logo
// low). The captures stay beside the test binary, for a look by eye.
TEST(SyncPairingScreen, TextsAndTheLogoStayApartAtEachScreenSize) {
  struct Size {
    int w, h;
  };
  for (const Size size : {Size{1280, 720}, Size{1366, 768}, Size{1920, 1080}, Size{1080, 1920}}) {
    const std::string name = std::to_string(size.w) + "x" + std::to_string(size.h);
    SCOPED_TRACE(name);
    DeviceProfile profile;
    profile.display.widthPx = size.w;
    profile.display.heightPx = size.h;
    SyncRig rig(test::playlistXml("", {test::pictureItem("p1")}), profile);
    rig.world->server.reply("generatecode", server::ContentServer::text(503, "busy"));
    const std::string slow = rig.text("GERANDO_CODIGO_DEMORANDO");
    ASSERT_TRUE(rig.runUntil([&] { return rig.statusLine() == slow; }, 30));
    rig.runFor(1);
    capture(rig, "generating-code-" + name);
    const Box status(*rig.textNode("myTextBox"));
    EXPECT_TRUE(status.apart(Box(logo(rig))) && status.inside(size.w, size.h) && Box(logo(rig)).inside(size.w, size.h))
        << "status line " << status.top << "-" << status.bottom << ", logo " << logo(rig).y() << "+"
        << logo(rig).height();

    rig.pairing.mount(rig.world->server);
    ASSERT_TRUE(rig.runUntil([&] { return !rig.codeOnScreen().empty(); }, 30));
    rig.runFor(1);
    capture(rig, "pairing-code-" + name);
    const Box logoBox(logo(rig));
    EXPECT_TRUE(logoBox.inside(size.w, size.h)) << "logo " << logoBox.top << "-" << logoBox.bottom;
    for (const char* text : {"myTextBoxAtivando1", "myTextBoxAtivando2"}) {
      const Box box(*rig.textNode(text));
      EXPECT_TRUE(box.apart(logoBox) && box.inside(size.w, size.h))
          << text << " " << box.left << "," << box.top << "-" << box.right << "," << box.bottom << ", logo from "
          << logoBox.top;
    }
  }
}

}  // namespace
}  // namespace krw
