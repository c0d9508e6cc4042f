/*
 * Pins how playlist text becomes typed values. The number table runs each text through four
 * readings side by side, to show where they part. The reader tests parse a document with pugixml,
 * build a MainPlaylist on it and query that, which shows the number rules again together with the
 * fallbacks of single fields. The last test takes documents that lack whole sections.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "playlist/MainPlaylist.h"
#include "playlist/PlaylistNumbers.h"

namespace krw {
namespace {

// The one number reading of playlist and configuration texts.
TEST(SyncPlaylistNumbers, TextsReadAsNumbers) {
  // An empty text is the number 0, while nullopt marks a text that is no number as a whole, such
  // as 12abc. The integer readings turn both into 0, so only playlistNumber and asNumber tell them
  // apart. Fractions are cut toward zero: -2.9 gives -2.
  struct Case {
    const char* text;
    std::optional<double> number;
    int integer;
    // Out of range gives 0, neither wrapped nor clamped: -3 reads 0, and so does 4294967296, one
    // past the largest 32-bit value.
    uint32_t unsignedValue;
  } cases[] = {
      {"", 0, 0, 0},
      {"  12 ", 12, 12, 12},
      {"0x1F", 31, 31, 31},
      {"0XfF", 255, 255, 255},
      {"0xFF000000", 4278190080.0, 0, 4278190080u},  // beyond the int range
      {"-3", -3, -3, 0},
      {"+7", 7, 7, 7},
      {"2.9", 2.9, 2, 2},
      {"-2.9", -2.9, -2, 0},
      {"1e3", 1000, 1000, 1000},
      {".5", 0.5, 0, 0},
      {"#FF0000", std::nullopt, 0, 0},
      {"0x", std::nullopt, 0, 0},
      {"0xG1", std::nullopt, 0, 0},
      {"-0x10", std::nullopt, 0, 0},
      {"12abc", std::nullopt, 0, 0},
      {"inf", std::nullopt, 0, 0},
      {"nan", std::nullopt, 0, 0},
      {"1e", std::nullopt, 0, 0},
      {"1e999", INFINITY, 0, 0},
      {"4294967296", 4294967296.0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(playlistNumber(c.text), c.number);
    EXPECT_EQ(asInteger(c.text), c.integer);
    EXPECT_EQ(asUnsigned(c.text), c.unsignedValue);
    // NaN is unequal even to itself, so asNumber's mark for no number has to be tested with isnan.
    EXPECT_EQ(std::isnan(asNumber(c.text)), !c.number.has_value());
  }
}

// The gaps and oddities feed the checks below: an empty folder beside a filled cat, a resource
// repeated as its alternative, a playlimit that is no number, and a last item of a type that is
// not known.
constexpr const char* kList = R"(<anything>
  <hash>H</hash><uidlist>U</uidlist>
  <config>
    <ativacao>1</ativacao><codigo>ABCDE</codigo><debug>1</debug>
    <entretenimentos><lastversion>3</lastversion><path>P</path><required>2</required></entretenimentos>
    <assets><asset><resource>R1</resource><cachename>c1</cachename><path>logo</path></asset><asset><resource>R2</resource></asset></assets>
    <update><type>full</type><full><androidx86URL>A86</androidx86URL></full></update>
    <paths><hash>ph</hash></paths>
  </config>
  <timeline><items>
    <item><type>imagem</type><hash>i1</hash><resource>r</resource><resource_alt>r</resource_alt><folder></folder><cat>pics</cat>
      <length>12.7</length><requireonline>1</requireonline><playlimit>x</playlimit></item>
    <item><type>video</type><resource>r</resource><resource_alt>r2</resource_alt><filesize>0x10</filesize></item>
    <item><type>swf</type></item>
  </items></timeline>
</anything>)";

// Texts by name below their parent; absent elements read "" and 0; the root's name is not looked at.
TEST(SyncPlaylistReader, ReadsTheDocumentByItsRules) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(kList));
  const MainPlaylist list(doc);
  EXPECT_TRUE(list.isMainPlaylist());
  EXPECT_EQ(list.hash(), "H");
  EXPECT_EQ(list.uidlist(), "U");
  EXPECT_EQ(list.ativacao(), "1");
  EXPECT_EQ(list.codigo(), "ABCDE");
  EXPECT_EQ(list.codigo_curto(), "");
  EXPECT_EQ(list.debug(), "1");
  EXPECT_EQ(list.otimizacao(), "");
  const auto e = list.entretenimentos();
  EXPECT_EQ(e.lastversion, "3");
  EXPECT_EQ(e.path, "P");
  EXPECT_EQ(e.lastversionb, "");
  EXPECT_EQ(e.required, "2");
  const auto assets = list.assets();
  ASSERT_EQ(assets.size(), 2u);
  EXPECT_EQ(assets[0].path, "logo");
  EXPECT_EQ(assets[1].cachename, "");
  EXPECT_EQ(list.update().androidx86URL, "A86");
  EXPECT_EQ(list.update().androidx64URL, "");
  EXPECT_EQ(elementText(list.paths(), "hash"), "ph");

  const auto items = list.items();
  // Asserted rather than expected, since the items are indexed from here on.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(list.itemCount(), 3);
  EXPECT_TRUE(items[0].isMedia());
  EXPECT_EQ(items[0].category(), "pics") << "the first non-empty of folder and cat";
  EXPECT_EQ(items[0].resource_alt(), "") << "the same locator twice is one";
  EXPECT_EQ(items[0].length(), 12);
  EXPECT_EQ(items[0].requireonline(), 1);
  EXPECT_EQ(items[0].playlimit(), 0);
  // A missing filesize is the exception to absent numbers reading 0. The second item's 0x10 is
  // read as hexadecimal, giving 16.
  EXPECT_EQ(items[0].filesize(), 20000) << "absent";
  EXPECT_EQ(items[1].resource_alt(), "r2");
  EXPECT_EQ(items[1].filesize(), 16);
  EXPECT_EQ(items[1].category(), "global");
  EXPECT_EQ(items[1].hash(), "");
  // An item of unknown kind keeps its place in the list and is counted among the 3, so a caller
  // has to check the kind itself.
  EXPECT_FALSE(items[2].isKnownKind());
}

TEST(SyncPlaylistReader, DocumentsWithoutTheirParts) {
  // A config or a timeline directly below the root is enough to count as a main playlist, even an
  // empty one. A config deeper down, as in the html row, does not count.
  struct Case {
    const char* xml;
    bool isMainPlaylist;
    int items;
  } cases[] = {
      {"<p><config/></p>", true, 0},   {"<p><timeline><items/></timeline></p>", true, 0},
      {"<p><timeline/></p>", true, 0}, {"<html><body><config/></body></html>", false, 0},
      {"<error>no</error>", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(c.xml));
    const MainPlaylist list(doc);
    EXPECT_EQ(list.isMainPlaylist(), c.isMainPlaylist);
    EXPECT_EQ(list.itemCount(), c.items);
    EXPECT_EQ(list.ativacao(), "");
  }
}

}  // namespace
}  // namespace krw
