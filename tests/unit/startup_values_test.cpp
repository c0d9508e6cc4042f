/*
 * Checks how stored text becomes startup values: the auto-start request count, written and read
 * back, and the boot screen's colours and opacities. Tables pair each input with its result, and
 * text that cannot be used yields a fallback rather than an error.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/AutoStartRequestFile.h"
#include "shell/BootScreenSettings.h"

namespace krw {
namespace {

TEST(AutoStartRequestFile, WrittenForm) {
  EXPECT_EQ(autoStartRequestFileText(3),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n  <requests>3</requests>\n</data>");
}

TEST(AutoStartRequestFile, ReadCount) {
  const auto file = [](const std::string& requests) { return "<data><requests>" + requests + "</requests></data>"; };
  struct Case {
    // Two kinds of failure stay apart: nullopt means the text is no readable document, while 0
    // also covers a readable document whose count is absent or unusable.
    std::string text;
    std::optional<int> count;
  } cases[] = {
      {autoStartRequestFileText(0), 0},
      {autoStartRequestFileText(21), 21},
      {file(" 7\n"), 7},
      {"<data/>", 0},  // well formed without the count: 0, file kept
      {file(""), 0},
      {file("abc"), 0},
      {file("4x"), 0},
      {file("-3"), 0},  // a count is never negative
      {file("+3"), 0},
      {file("2.5"), 0},
      {file("99999999999999999999"), 1000000},  // too large to count: far past every limit
      {"", std::nullopt},                       // missing or damaged: written anew with 0
      {"<data><requests>1</requests>", std::nullopt},
      {"just text", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(autoStartRequestCount(c.text), c.count) << c.text;
}

TEST(BootScreenSettings, Colours) {
  struct Case {
    const char* text;
    // Hexadecimal needs the 0x prefix, in either case; without it the text is read as decimal, so
    // 16777215 is 0xFFFFFF.
    uint32_t colour;
  } cases[] = {
      {"16777215", 0xFFFFFF},
      {"0xFF0000", 0xFF0000},
      {"0X00ff00", 0x00FF00},
      {" 255 ", 0x0000FF},
      {"0x1FF0000", 0xFF0000},  // only the RGB part counts
      {"", 0},
      {"red", 0},
      {"0x", 0},
      {"-1", 0},
      {"12px", 0},
      {"0xGG", 0},
      {"99999999999999999999999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(colourSetting(c.text), c.colour) << c.text;
}

TEST(BootScreenSettings, Opacities) {
  struct Case {
    const char* text;
    // Finite numbers are clamped to 0..1, so 2 gives 1 and -0.5 gives 0, but inf gives 0 and not
    // 1.
    double opacity;
  } cases[] = {{"1", 1}, {"0.5", 0.5}, {" .25", 0.25}, {"0", 0},   {"", 0},    {"half", 0},
               {"2", 1}, {"-0.5", 0},  {"nan", 0},     {"inf", 0}, {"0.5x", 0}};
  for (const auto& c : cases) EXPECT_EQ(opacitySetting(c.text), c.opacity) << c.text;
}

}  // namespace
}  // namespace krw
