/*
 * Checks what a web page is given and what it may open. Addresses get encoded parameters and are
 * sorted into remote or not, a data object is turned into the text of a script call, and file
 * paths asked for by local pages are held against a list of allowed folders. The first tests work
 * on strings alone; the last builds a small folder tree, because its answers depend on real files
 * and links.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "platform/web/LocalReadAccess.h"
#include "web/PageUrl.h"

namespace krw {
namespace {

TEST(PageUrlParameters, AppendsEncodedPairsAfterTheAddressesOwnQueryAndBeforeItsFragment) {
  struct Case {
    const char* address;
    const char* expected;
  } cases[] = {
      {"http://s.test/v", "http://s.test/v?windows=0&cc=a%26b%3Dc%23x&lang=pt_BR"},
      {"http://s.test/v?id=7", "http://s.test/v?id=7&windows=0&cc=a%26b%3Dc%23x&lang=pt_BR"},
      {"http://s.test/v?id=7#top", "http://s.test/v?id=7&windows=0&cc=a%26b%3Dc%23x&lang=pt_BR#top"},
      {"http://s.test/v#top", "http://s.test/v?windows=0&cc=a%26b%3Dc%23x&lang=pt_BR#top"},
      {"http://s.test/v?", "http://s.test/v?windows=0&cc=a%26b%3Dc%23x&lang=pt_BR"},
  };
  for (const auto& c : cases) {
    // Pairs keep the order in which they were added. In the value a&b=c#x each of the three marks
    // is encoded, as otherwise it would start a new pair or a fragment.
    const std::string url =
        PageUrlParameters().add("windows", "0").add("cc", "a&b=c#x").add("lang", "pt_BR").appendTo(c.address);
    EXPECT_EQ(url, c.expected) << c.address;
  }
}

TEST(PageUrlParameters, EmptyValuesStayAsEmptyPairs) {
  EXPECT_EQ(PageUrlParameters().add("cc", "").add("rotate", "").appendTo("p.html"), "p.html?cc=&rotate=");
  // A space becomes %20 and not a plus, the slash is encoded too, and é gives two codes, one for
  // each of its UTF-8 bytes.
  EXPECT_EQ(percentEncode("rotated_right 1/2?é"), "rotated_right%201%2F2%3F%C3%A9");
}

// Web items are remote pages: nothing but http and https reaches the view as one.
TEST(PageUrl, OnlyHttpAndHttpsAddressesAreRemotePages) {
  const struct {
    const char* address;
    bool remote;
  } cases[] = {
      {"http://s.test/page", true},       {"HTTPS://s.test/", true},      {"file:///etc/os-release", false},
      {"FILE:///root/config.xml", false}, {"/storage/config.xml", false}, {"http://", false},
      {"javascript:alert(1)", false},     {"ftp://s.test/x", false},      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isRemotePageAddress(c.address), c.remote) << c.address;
}

// The page's data object becomes the call's argument only as a re-serialised JSON object.
TEST(PageCall, OnlyAJsonObjectReachesThePageAndOnlyAsJson) {
  struct Case {
    const char* jsobj;
    const char* expected;
  } cases[] = {
      {R"({"a":1,"b":"x"})", R"(init({"a":1,"b":"x"});)"},
      {R"({"t":"\");alert(1);//"})", R"(init({"t":"\");alert(1);//"});)"},
      {R"({"t":"line)"
       "\xE2\x80\xA8"
       R"(sep"})",
       R"(init({"t":"line\u2028sep"});)"},
      {"\");alert(1);//", "init();"},
      {"[1,2,3]", "init();"},
      {"{\"a\":", "init();"},
      {"42", "init();"},
      {"", "init();"},
      {"{} );alert(1);//", "init();"},
  };
  for (const auto& c : cases) EXPECT_EQ(pageCallWithObject("init", c.jsobj), c.expected) << c.jsobj;
}

// Local pages may read the package, the media and the empty page; nothing else of the root, by any path.
TEST(LocalReadAccess, OpensOnlyTheAllowedFilesWhateverThePathSays) {
  TempDir dir;
  const auto root = std::filesystem::path(dir.path()) / "root";
  for (const char* file : {"config.xml", "empty.html", "cache/entretenimentos/quiz/h.html", "cache/global/a.png",
                           "cache/web/cookies", "cache/xmls/sub.xml"}) {
    std::filesystem::create_directories((root / file).parent_path());
    std::ofstream(root / file) << "x";
  }
  // Lies beside the root and really exists, so a path leading to it is refused for where it is and
  // not for being absent.
  std::ofstream(std::filesystem::path(dir.path()) / "outside.txt") << "x";
  // A link in an allowed folder to a file outside the allowed ones; it is judged by its target.
  std::filesystem::create_symlink(root / "config.xml", root / "cache/entretenimentos/quiz/key.xml");
  // After the root come the open folders, the folders closed again within them, and single open
  // files. cache/web/ lies below cache/, and the closed entry wins.
  const LocalReadAccess access{root, {"cache/"}, {"cache/web/", "cache/xmls/"}, {"empty.html"}};
  struct Case {
    const char* relative;
    bool open;
  } cases[] = {
      {"cache/entretenimentos/quiz/h.html", true},
      {"cache/global/a.png", true},
      {"empty.html", true},
      {"config.xml", false},
      {"cache/entretenimentos/quiz/../../../config.xml", false},
      {"cache/entretenimentos/quiz/key.xml", false},
      {"cache/../outside.txt", false},
      {"../outside.txt", false},
      {"cache/web/cookies", false},
      {"cache/xmls/sub.xml", false},
      {"cache/entretenimentos/quiz", false},
      {"cache/entretenimentos/quiz/missing.html", false},
      {"/etc/passwd", false},
      {"", false},
  };
  // A folder and a missing file give no result either, so a result always names an existing file
  // in these cases.
  for (const auto& c : cases) EXPECT_EQ(access.resolve(c.relative).has_value(), c.open) << c.relative;
  EXPECT_EQ(access.relativeOf((root / "cache/entretenimentos/quiz/h.html").string()),
            "cache/entretenimentos/quiz/h.html");
  // The way back from a full path works only below the root; elsewhere there is no relative path
  // to give.
  EXPECT_FALSE(access.relativeOf((std::filesystem::path(dir.path()) / "outside.txt").string()));
}

}  // namespace
}  // namespace krw
