/*
 * Checks how screens are paired with a content server and how their main playlist follows from
 * that. A Pairing mounted on the server hands out a short code per screen, admin requests change
 * the state held for a screen, and a request for the list joins the playlist file with that state.
 * The fixture puts a small playlist into a temporary folder that both objects are given, and
 * parses the answers with pugixml. The tests ask again after a change to see its effect.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "SimNetRig.h"
#include "content-server/Pairing.h"

namespace krw {
namespace {

using server::ContentServer;
using server::Pairing;

struct ContentServerPairing : ::testing::Test {
  // Declared first because the server and the pairing below are built from its path.
  TempDir content;
  ContentServer server{content.fsPath()};
  Pairing pairing{content.fsPath()};

  void SetUp() override {
    pairing.mount(server);
    content.write(Pairing::kPlaylistFile,
                  "<playlist><hash>h</hash><config><audio>0</audio></config>"
                  "<timeline><items><item><type>imagem</type></item></items></timeline></playlist>");
  }
  HttpResponse get(const std::string& path) {
    HttpRequest r;
    r.url = std::string(SimNetRig::kBase) + path;
    return server.handle(r);
  }
  // An answer without a code element gives an empty string, since missing nodes read as empty in
  // pugixml.
  std::string code(const std::string& device) {
    pugi::xml_document doc;
    doc.load_string(get("/player1_0/generatecode/" + device).body.c_str());
    return doc.document_element().child("code").text().as_string();
  }
  // Returns the whole document because pugixml nodes are mere handles into it: the caller must
  // keep it for as long as it uses a node from it.
  pugi::xml_document list(const std::string& device) {
    pugi::xml_document doc;
    doc.load_string(get("/player1_0/xml/" + device).body.c_str());
    return doc;
  }
};

TEST_F(ContentServerPairing, EachScreenGetsItsOwnCodeOfFiveCharacters) {
  const std::string a = code("screen-a");
  EXPECT_EQ(a.size(), 5u);
  // The alphabet has no I, O, 0 or 1, characters that are easily confused when read off a screen.
  EXPECT_EQ(a.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos);
  EXPECT_EQ(code("screen-a"), a) << "asked again, the same code";
  EXPECT_NE(code("screen-b"), a);
  EXPECT_EQ(pairing.codeOf("screen-a"), a);
  EXPECT_EQ(get("/player1_0/generatecode/").status, 400);
}

// The screen's list follows its pairing state: the settings always, the items only once paired.
TEST_F(ContentServerPairing, TheMainPlaylistCarriesTheScreensState) {
  auto unpaired = list("screen-a");
  auto config = unpaired.document_element().child("config");
  EXPECT_STREQ(config.child_value("ativacao"), "0");
  EXPECT_STREQ(config.child_value("audio"), "0");
  // The file does have a timeline; it is held back because the screen is not paired.
  EXPECT_FALSE(unpaired.document_element().child("timeline"));

  const std::string a = code("screen-a");
  // Asking for the code is enough to put it into the list as codigo_curto, before any pairing.
  EXPECT_STREQ(list("screen-a").document_element().child("config").child_value("codigo_curto"), a.c_str());

  EXPECT_EQ(get("/admin/pair?code=" + a).status, 200);
  auto paired = list("screen-a");
  // Points the handle at the new document, as the old one still shows the state before pairing.
  config = paired.document_element().child("config");
  EXPECT_STREQ(config.child_value("ativacao"), "1");
  EXPECT_STREQ(config.child_value("codigo"), a.c_str());
  EXPECT_TRUE(paired.document_element().child("timeline").child("items").child("item"));
  EXPECT_STREQ(list("screen-b").document_element().child("config").child_value("ativacao"), "0")
      << "others stay unpaired";

  // State 2 takes the items away again although the screen has been paired: of the states tried
  // here, 1 alone brings them.
  EXPECT_EQ(get("/admin/state?device=screen-a&state=2").status, 200);
  auto check = list("screen-a");
  EXPECT_STREQ(check.document_element().child("config").child_value("ativacao"), "2");
  EXPECT_FALSE(check.document_element().child("timeline"));
}

TEST_F(ContentServerPairing, AdminCallsRefuseWhatTheyDoNotKnow) {
  // Made of allowed letters but never handed out, so the code is looked up and not just checked
  // for its form.
  EXPECT_EQ(get("/admin/pair?code=ZZZZZ").status, 404);
  EXPECT_EQ(get("/admin/pair").status, 404);
  EXPECT_EQ(get("/admin/state?device=screen-a&state=3").status, 404);
  // The refused state 3 left no trace, and a screen that was never paired reads as "0".
  EXPECT_EQ(pairing.stateOf("screen-a"), "0");
}

TEST_F(ContentServerPairing, WithoutAPlaylistFileOrWithABrokenOne) {
  std::filesystem::remove(content.fsPath() / Pairing::kPlaylistFile);
  // A missing file is no error: the screen still gets a list with its state. A file that is there
  // but cannot be parsed is answered with 500 below.
  EXPECT_STREQ(list("screen-a").document_element().child("config").child_value("ativacao"), "0");
  content.write(Pairing::kPlaylistFile, "<playlist><config>");
  EXPECT_EQ(get("/player1_0/xml/screen-a").status, 500);
}

// Where the playlist names the server by its placeholder, the list served has the server's own
// address, in every item and setting, once the server knows it; the file is left as it is.
TEST_F(ContentServerPairing, TheServersOwnAddressIsFilledInWhereThePlaylistAsksForIt) {
  const std::string page = std::string("http://") + Pairing::kOwnAddress + "/files/page.html";
  // The placeholder stands once inside a longer address and once alone as a setting, so replacing
  // whole values would not be enough.
  content.write(Pairing::kPlaylistFile, "<playlist><config><ping>" + std::string(Pairing::kOwnAddress) +
                                            "</ping></config><timeline><items><item><type>webview</type><resource>" +
                                            page + "</resource></item></items></timeline></playlist>");
  // Needed to see the item at all, as an unpaired screen gets no timeline.
  pairing.pair(code("screen-a"));
  EXPECT_STREQ(
      list("screen-a").document_element().child("timeline").child("items").child("item").child_value("resource"),
      page.c_str())
      << "no address known yet: the placeholder stays";

  pairing.setOwnAddress("127.0.0.1:8123");
  const auto served = list("screen-a");
  EXPECT_STREQ(served.document_element().child("timeline").child("items").child("item").child_value("resource"),
               "http://127.0.0.1:8123/files/page.html");
  EXPECT_STREQ(served.document_element().child("config").child_value("ping"), "127.0.0.1:8123");
  EXPECT_NE(TempDir::read(content.fsPath() / Pairing::kPlaylistFile).find(Pairing::kOwnAddress), std::string::npos);
}

}  // namespace
}  // namespace krw
