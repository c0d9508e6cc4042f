/*
 * Runs the start-up in a StartupRig and checks what the stage then shows, through captured pixels
 * and through the nodes and fields of the shell. Each test builds its own rig, some with a device
 * profile or stored files, and advances it with runFor, whose durations add up. The waits are
 * therefore chosen against one timeline counted from the start-up frame. Pixel tests go through
 * captureStage and the small colour helpers. The others call the shell directly and compare the
 * text, colour, position or visibility left behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "StartupRig.h"
#include "platform/capture/Capture.h"
#include "platform/capture/ImageEncoder.h"
#include "platform/display/BitmapNode.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/RectNode.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"
#include "store/Store.h"

namespace krw {
namespace {

using test::StartupRig;

// Channels are signed ints, so near can subtract two of them without wrapping around.
struct Rgb {
  int r, g, b;
};
// Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is dropped. For
// example 0xFF12A4A0 gives {18, 164, 160}.
Rgb rgbAt(const Bitmap& picture, int x, int y) {
  const uint32_t p = picture.pixel(x, y);  // opaque: premultiplying changes nothing
  return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}
// The tolerance applies to each channel on its own and is inclusive, so 0 asks for an exact match.
bool near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
// All three channels must exceed 200, so white text counts but a saturated colour does not: pure
// red fails on green and blue.
bool bright(Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }
// Counts over a half-open rectangle: column x1 and row y1 are left out, so neighbouring areas can
// share an edge without counting a pixel twice. The bounds are not clamped, so callers must stay
// inside the picture.
int brightPixelsIn(const Bitmap& picture, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += bright(rgbAt(picture, x, y));
  return n;
}

// The screen one second into start-up, captured and stored as JPEG as a screenshot would be,
// then read back: the packaged logo in the middle, the status text below it on black.
TEST(StartupBootScreen, CaptureShowsTheLogoAndTheStatusText) {
  StartupRig run;
  run.runFor(test::kFirstFrame + 1.5);
  const auto screen = captureStage(run.world.platform().stage);
  ASSERT_TRUE(screen);
  const std::string jpeg = encodeJpeg(*screen, 90);
  ASSERT_FALSE(jpeg.empty());
  const std::string file = run.world.temp / "startup-screen.jpg";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before decodeImageFile opens it. Binary mode keeps the JPEG bytes unchanged.
  std::ofstream(file, std::ios::binary) << jpeg;
  const auto stored = decodeImageFile(file);
  ASSERT_TRUE(stored.ok()) << stored.message;
  const Bitmap& shot = *stored.bitmap;
  ASSERT_EQ(shot.width(), 1920);
  ASSERT_EQ(shot.height(), 1080);

  // The 256 x 256 logo lies at (832, 412): its teal disc, the white letter, black around it.
  const Rgb teal{0x12, 0xA4, 0xA0};
  // Column 960 is the middle of the logo (832 + 128) and row 442 lies 30 pixels below its top
  // edge. The tolerances leave room for JPEG loss.
  EXPECT_TRUE(near(rgbAt(shot, 960, 442), teal, 24)) << "disc above the letter";
  // The logo's box ends at row 412 + 256 = 668, so row 680 is already outside it.
  EXPECT_TRUE(near(rgbAt(shot, 960, 680), {0, 0, 0}, 16)) << "below the disc";
  EXPECT_TRUE(bright(rgbAt(shot, 832 + 94, 540))) << "the letter's upright";
  EXPECT_TRUE(near(rgbAt(shot, 20, 20), {0, 0, 0}, 16)) << "a corner";
  EXPECT_TRUE(near(rgbAt(shot, 832 - 20, 540), {0, 0, 0}, 16)) << "left of the logo";

  // The status text: white glyphs from its top edge at 1080 / 1.35 = 800, centred.
  EXPECT_GT(brightPixelsIn(shot, 560, 800, 1360, 900), 300) << "the status text";
  // Starts 20 rows above the text's top edge and stops at column 560, where the area counted for
  // the text begins. That area is 800 wide around column 960, so text that lost its centring would
  // spill into this one.
  EXPECT_EQ(brightPixelsIn(shot, 0, 780, 560, 1080), 0) << "nothing left of the centred text";
  EXPECT_EQ(brightPixelsIn(shot, 560, 900, 1360, 1080), 0) << "nothing below the three lines";
}

TEST(StartupBootScreen, StatusLineFormAndPlace) {
  StartupRig run;
  run.runFor(test::kFirstFrame);
  const auto line = run.statusLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text(), run.text("CONFIGURANDO_APLICATIVO_ANDROID"));
  // About 23.148. The tolerance only absorbs floating-point error.
  EXPECT_NEAR(line->fontSize(), 25 * 1000.0 / 1080, 1e-9);
  EXPECT_EQ(line->color(), 0xFFFFFFu);
  EXPECT_TRUE(line->centred());
  EXPECT_EQ(line->y(), 800);
  EXPECT_EQ(line->x(), std::round(960 - line->width() / 2));
  // A new text keeps the line's horizontal centre and its top edge.
  const double centre = line->x() + line->width() / 2;
  // One letter is far narrower than the first text, so x has to move for the centre to stay.
  // Rounding x to whole pixels can shift the centre slightly, hence the tolerance of 1 below.
  run.app->shell.mostrarTextoGlobal("X", true);
  EXPECT_NEAR(line->x() + line->width() / 2, centre, 1);
  EXPECT_EQ(line->y(), 800);
}

TEST(StartupBootScreen, PercentagesOnlyRiseAndAHiddenLineStaysHidden) {
  StartupRig run;
  run.runFor(test::kFirstFrame);
  auto& shell = run.app->shell;
  const auto line = run.statusLine();
  shell.mostrarTextoCarregando_comPercentagem(52);
  // 40 is below the 52 already shown, so the call must leave the text as it was.
  shell.mostrarTextoCarregando_comPercentagem(40);
  EXPECT_EQ(line->text(), "LOADING...\n\n(52%)");

  shell.ocultarTextoGlobal();
  // Hiding is a fade, so visible() is read only after enough time for it to end.
  run.runFor(0.6);
  EXPECT_FALSE(line->visible());
  shell.mostrarTextoCarregando_comPercentagem(60);
  run.runFor(0.6);
  EXPECT_FALSE(line->visible()) << "a percentage does not show a hidden line";
  EXPECT_EQ(shell.Global_LoadingProgress, 60) << "but it counts";
  // The highest figure is kept even while the line is hidden: 58 after 60 changes nothing.
  shell.mostrarTextoCarregando_comPercentagem(58);
  EXPECT_EQ(shell.Global_LoadingProgress, 60);

  // Unlike a percentage, a forced text shows the hidden line again, and at full alpha rather than
  // where the fade left it.
  shell.mostrarTextoGlobal("FORCED", true);
  run.runFor(0.6);
  EXPECT_TRUE(line->visible());
  EXPECT_EQ(line->alpha(), 1);
  EXPECT_EQ(line->text(), "FORCED");
}

// A forced text that arrives while the line is still fading out brings it back for good.
TEST(StartupBootScreen, ForcedTextDuringTheFadeOutStaysShown) {
  StartupRig run;
  run.runFor(test::kFirstFrame);
  run.app->shell.ocultarTextoGlobal();
  // Stops in the middle of the fade. The full second after the forced text outlasts what remained
  // of it, so a leftover fade that still hid the line would be noticed.
  run.runFor(0.2);
  run.app->shell.mostrarTextoGlobal("BACK", true);
  run.runFor(1);
  EXPECT_TRUE(run.statusLine()->visible());
  EXPECT_EQ(run.statusLine()->alpha(), 1);
}

TEST(StartupBootScreen, PairingTextsHoldTheStatusLine) {
  StartupRig run;
  run.runFor(test::kFirstFrame + 2.1);  // _init_ has made the pairing texts
  ASSERT_TRUE(run.app->playlist.Global_TextoAtivacao.loaded);
  const auto front = run.layer("10");
  const auto instruction = std::dynamic_pointer_cast<TextNode>(front->childByName("myTextBoxAtivando1"));
  const auto code = std::dynamic_pointer_cast<TextNode>(front->childByName("myTextBoxAtivando2"));
  // The cast gives null both for a missing child and for one of another type, so this check covers
  // either before the nodes are used.
  ASSERT_TRUE(instruction && code);
  EXPECT_FALSE(instruction->visible());
  EXPECT_EQ(code->text(), "AAAAA");
  // The instruction is centred on a quarter of the stage height (1080 / 4 = 270) and the code on
  // half of it, each rounded to a whole pixel.
  EXPECT_EQ(instruction->y(), std::round(270 - instruction->height() / 2));
  EXPECT_EQ(code->y(), std::round(540 - code->height() / 2));

  // Setting the flag by hand puts the app in the state of showing the pairing texts. While it is
  // set, even a forced text must leave the status line alone.
  run.app->playlist.Global_TextoAtivacao.visible = true;
  const std::string before = run.statusLine()->text();
  run.app->shell.mostrarTextoGlobal("FORCED", true);
  EXPECT_EQ(run.statusLine()->text(), before);
}

TEST(StartupBootScreen, TextColourRules) {
  StartupRig run;
  run.runFor(test::kFirstFrame + 2.1);
  auto& shell = run.app->shell;
  const auto code = std::dynamic_pointer_cast<TextNode>(run.layer("10")->childByName("myTextBoxAtivando2"));
  shell.updateBGColor(0x336699, 1);
  shell.updateTextColor(0x336699);
  EXPECT_EQ(shell.Global_currentTextColor, 0xFFFFFFu) << "the colour of a non-black background is refused";
  // This colour differs from the background, so it is accepted and must reach both the status line
  // and the pairing code.
  shell.updateTextColor(0xFFCC00);
  EXPECT_EQ(run.statusLine()->color(), 0xFFCC00u);
  EXPECT_EQ(code->color(), 0xFFCC00u);
  shell.updateBGColor(0, 1);
  shell.updateTextColor(0);
  EXPECT_EQ(run.statusLine()->color(), 0u) << "black on black applies";
}

// However often a half-transparent background is painted, it keeps its opacity.
TEST(StartupBootScreen, RepaintingTheBackgroundDoesNotDarkenIt) {
  StartupRig run;
  run.runFor(test::kFirstFrame);
  auto& shell = run.app->shell;
  run.statusLine()->setVisible(false);
  // Takes a fresh capture at each call. Pixel (40, 40) is away from the logo and the text, so it
  // shows the background alone.
  const auto pixel = [&] { return rgbAt(*captureStage(run.world.platform().stage), 40, 40); };
  // Half-opaque red over black gives 255 * 0.5 = 127.5.
  shell.updateBGColor(0xFF0000, 0.5);
  const Rgb once = pixel();
  EXPECT_NEAR(once.r, 128, 2);
  // If fills piled up, a second half-opaque red would already raise the channel from about 128 to
  // about 191, far outside the tolerance of 1 used below.
  for (int i = 0; i < 3; ++i) shell._setBGColor_and_Opacity(0xFF0000, 0.5);  // as a resize repaints it
  shell.updateBGColor(0, 0.5);
  shell.updateBGColor(0xFF0000, 0.5);
  EXPECT_TRUE(near(pixel(), once, 1));
  // The single child proves that a repaint replaces the fill instead of adding another.
  EXPECT_EQ(run.layer("00")->children().size(), 1u);
}

TEST(StartupBootScreen, StoredColoursApplyAtInit) {
  // Both number forms must be understood: the background is hexadecimal with a 0x prefix, the text
  // colour is decimal, and 65280 equals 0x00FF00.
  StartupRig run({}, {{"config.xml",
                       "<data><bgcolor>0x102030</bgcolor><bgcoloropacity>0.5</bgcoloropacity>"
                       "<textcolor>65280</textcolor></data>"}});
  run.runFor(test::kFirstFrame + 2.1);
  auto& shell = run.app->shell;
  EXPECT_EQ(shell.Global_currentBGColor, 0x102030u);
  EXPECT_EQ(shell.Global_currentBGColorOpacity, 0.5);
  EXPECT_EQ(shell.Global_currentTextColor, 0x00FF00u);
  EXPECT_EQ(shell.bootBackgroundOpacity(), 1) << "no bgimageopacity stored: unchanged";
  const auto fill = std::dynamic_pointer_cast<RectNode>(run.layer("00")->children().front());
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->color(), 0x102030u);
  EXPECT_EQ(fill->width(), 1920);
}

TEST(StartupBootScreen, RemovedOnceAndThenEveryOperationIsANoOp) {
  StartupRig run;
  run.runFor(test::kFirstFrame + 2.1);
  auto& shell = run.app->shell;
  const auto& root = run.world.platform().stage.root();
  const size_t before = root->children().size();
  shell.descarregarTodosTextos();
  // The two children gone from the root are the layers "00" and "10". The second removal further
  // down must not take two more.
  EXPECT_EQ(root->children().size(), before - 2);
  EXPECT_EQ(shell.Global_Containers["00"], nullptr);
  EXPECT_EQ(shell.Global_Containers["10"], nullptr);
  EXPECT_FALSE(shell.Global_Logo.loaded);
  EXPECT_FALSE(run.app->playlist.Global_TextoAtivacao.loaded);
  shell.descarregarTodosTextos();
  shell.mostrarTextoGlobal("LATE", true);
  shell.mostrarTextoCarregando_comPercentagem(99);
  shell.updateBGColor(0xFF0000, 1);
  shell.setPosicaoLogoInicial("baixo");
  shell.ocultarTextoGlobal();
  // Loading the text again must not rebuild a layer either, which the unchanged child count
  // confirms.
  shell.carregarTextoGlobal();
  EXPECT_EQ(root->children().size(), before - 2);
  // The last text from before the removal remains, so neither "LATE" nor the 99 per cent was
  // recorded.
  EXPECT_EQ(shell.Global_TextoCarregando.texto, "LOADING...\n\n(25%)");
}

TEST(StartupBootScreen, AutomaticRestartPaintsNothing) {
  StartupRig run({}, {{"autorestart", "1"}});
  run.runFor(test::kFirstFrame + 1);
  run.app->shell.mostrarTextoGlobal("X", true);
  run.app->shell.updateBGColor(0xFF0000, 1);
  const auto screen = captureStage(run.world.platform().stage);
  EXPECT_EQ(brightPixelsIn(*screen, 0, 0, 1920, 1080), 0);
  // The bright count alone would miss the red background, since red is not bright. This exact
  // comparison with black catches it.
  EXPECT_TRUE(near(rgbAt(*screen, 960, 540), {0, 0, 0}, 0));
}

TEST(StartupBootScreen, LogoPositionAskedBeforeItLoadedApplies) {
  StartupRig run;
  run.app->shell.setPosicaoLogoInicial("baixo");  // before the start-up frame: nothing loaded yet
  run.runFor(test::kFirstFrame + 1);
  const auto& logo = run.app->shell.Global_Logo;
  ASSERT_TRUE(logo.loaded);
  EXPECT_EQ(logo.posicao, "baixo");
  EXPECT_EQ(logo.loader->x(), 832);
  // 1080 / 1.3 is about 830.77; less half the logo's height, 128, that rounds to 703.
  EXPECT_EQ(logo.loader->y(), std::round(1080 / 1.3 - 128));
  EXPECT_EQ(logo.loader->alpha(), 1) << "faded in";
  run.app->shell.setPosicaoLogoInicial("centro");
  EXPECT_EQ(logo.loader->y(), 412);
}

// The downloaded logo wins over the packaged one. 512 x 512 is the most it may take: a larger
// logo is fitted into that box, a smaller one keeps its size.
TEST(StartupBootScreen, CachedLogoFittedIntoTheBox) {
  // The scale is the smaller of 512 / width and 512 / height, and never above 1. For 300 x 900 it
  // is 512 / 900, so the width becomes 170.67, rounded to 171.
  struct Case {
    int width, height, shownWidth, shownHeight;
  } cases[] = {{1024, 512, 512, 256}, {300, 900, 171, 512}, {100, 50, 100, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // Opaque red does not occur in the packaged logo's teal and white, so a red centre pixel
    // proves which picture was shown.
    const std::string png = encodePng(*Bitmap::filled(c.width, c.height, 0xFFFF0000));
    StartupRig run({}, {{"cache/assets/app/logo.png", png}});
    run.runFor(test::kFirstFrame + 1);
    const auto& logo = run.app->shell.Global_Logo;
    ASSERT_TRUE(logo.loaded);
    EXPECT_EQ(logo.loader->width(), c.shownWidth);
    EXPECT_EQ(logo.loader->height(), c.shownHeight);
    EXPECT_EQ(logo.loader->y(), std::round(540 - c.shownHeight / 2.0));
    EXPECT_TRUE(near(rgbAt(*captureStage(run.world.platform().stage), 960, 540), {255, 0, 0}, 2));
  }
}

TEST(StartupBootScreen, LogoThatDoesNotLoadLeavesTheRestAlone) {
  // The file exists but cannot be decoded. The logo then stays unloaded, while the status line
  // still advances to 26 per cent.
  StartupRig run({}, {{"cache/assets/app/logo.png", "not a picture"}});
  run.runFor(test::kFirstFrame + 2.5);
  EXPECT_FALSE(run.app->shell.Global_Logo.loaded);
  EXPECT_EQ(run.statusLine()->text(), "LOADING...\n\n(26%)");
}

// The logo waits for the storage permission, tested once a second.
TEST(StartupBootScreen, LogoWaitsForTheStoragePermission) {
  DeviceProfile profile;
  profile.device->osVersion = "9";
  profile.storageGranted = false;
  profile.permissionsSupported = false;
  StartupRig run(profile);
  // Ends just before the grant at 4.5 s, when the logo must still be missing.
  run.runFor(test::kFirstFrame + 4.4);
  EXPECT_FALSE(run.app->shell.Global_Logo.loaded);
  run.runFor(1.2);  // granted at 4.5 s, seen by the test at 5 s
  EXPECT_TRUE(run.app->shell.Global_Logo.loaded);
}

struct WatchRun : StartupRig {
  // Starts the literal as a std::string so that + joins text. The value "1" stands for a paired
  // screen and "0" for an unpaired one.
  explicit WatchRun(const char* pairing)
      : StartupRig({}, {{"config.xml", std::string("<data><ativacao>") + pairing + "</ativacao></data>"}}) {}
};

// Before playback on a paired screen, more than 30 failed loads (or more than 90 s waited for
// content) hide the status line and centre the logo, once.
TEST(StartupBootScreen, FailureWatchOnAPairedScreen) {
  WatchRun run("1");
  run.runFor(test::kFirstFrame + 20);
  auto& shell = run.app->shell;
  // Moves the logo off centre first, so that its return to "centro" can be seen.
  shell.setPosicaoLogoInicial("baixo");
  // 31 is the smallest count above the limit of 30. The run then stops at 24.9 s, just short of
  // the tick.
  run.app->store.Global_FalhasLoaders = 31;
  run.runFor(4.9);
  EXPECT_TRUE(shell.Global_TextoCarregando.visible);
  run.runFor(0.2);  // the tick at 25 s
  EXPECT_FALSE(shell.Global_TextoCarregando.visible);
  EXPECT_EQ(shell.Global_Logo.posicao, "centro");
  EXPECT_TRUE(run.app->store.Global_FalhasLoaders_ExibindoFalha);
  shell.mostrarTextoGlobal("FORCED", true);
  // Nothing here lowers the failure count, so a watch able to fire twice could hide the line again
  // in this time.
  run.runFor(25);
  EXPECT_TRUE(shell.Global_TextoCarregando.visible) << "the watch fires once per run";
  EXPECT_TRUE(isLive(shell.Global_FalhasLoaders_Interval_delayedCall));
}

TEST(StartupBootScreen, FailureWatchStopsOnAnUnpairedScreen) {
  WatchRun run("0");
  // Brackets the tick at 25 s: the timer is still live at 24.9 s and its handle is empty at 25.1
  // s.
  run.runFor(test::kFirstFrame + 24.9);
  EXPECT_TRUE(isLive(run.app->shell.Global_FalhasLoaders_Interval_delayedCall));
  run.runFor(0.2);
  EXPECT_FALSE(run.app->shell.Global_FalhasLoaders_Interval_delayedCall);
}

}  // namespace
}  // namespace krw
