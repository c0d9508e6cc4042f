/*
 * Checks the cache folder's file operations: finding, saving and deleting files, and the two
 * tables kept beside them. A lookup that hits returns a locator and renews the file's entry in the
 * access table; a miss returns an empty string. One table holds a status record for a resource,
 * the other maps a cached path back to its resource, which lets a deletion given only a path reset
 * the right record. Tests seed files and tables in a StoreRig, call an operation and compare both
 * the disk and the tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <glib.h>

#include "StoreRig.h"
#include "platform/net/UrlCoding.h"

namespace krw {
namespace {
namespace fs = std::filesystem;

// The path is absolute, so its own leading slash follows the three in the prefix. weakly_canonical
// resolves links on the way to the rig's folder and also accepts a path whose end does not exist.
std::string locator(const StoreRig& rig, const std::string& path) {
  return "file:///" + fs::weakly_canonical(rig.root() / path).string();
}

TEST(CacheFiles, LookupOfACachedFile) {
  StoreRig rig;
  rig.put("cache/imagem/a.jpg", "j");
  rig.put("cache/imagem/empty.jpg", "");
  // Seeded part-way to deletion, so the hit shows what a use renews: steps 2 goes to 0 and the
  // expiry moves, while errors stays 4.
  rig.access.Global_AcessControl.obtain("imagem/a.jpg") = {"1", "2", "4"};

  EXPECT_EQ(rig.cacheFiles.resourceExistsInCache("", "a.jpg"), "");
  EXPECT_EQ(rig.cacheFiles.resourceExistsInCache("imagem", ""), "");
  EXPECT_EQ(rig.cacheFiles.resourceExistsInCache("imagem", "missing.jpg"), "");
  EXPECT_EQ(rig.access.Global_AcessControl.size(), 1u) << "a miss records no use";

  const std::string hit = rig.cacheFiles.resourceExistsInCache("imagem", "a.jpg");
  EXPECT_EQ(hit, locator(rig, "cache/imagem/a.jpg"));
  EXPECT_EQ(hit.rfind("file:////", 0), 0u) << "the native path follows the three slashes at once";
  const auto* entry = rig.access.Global_AcessControl.find("imagem/a.jpg");
  ASSERT_TRUE(entry);
  EXPECT_EQ(*entry->dataexpiracao, nextDaySameClockTime(rig.clock.wallMs()));
  EXPECT_EQ(entry->steps, "0");
  EXPECT_EQ(entry->errors, "4") << "a use keeps the error count";

  EXPECT_EQ(rig.cacheFiles.resourceExistsInCache("imagem", "empty.jpg"), "");
  EXPECT_FALSE(rig.exists("cache/imagem/empty.jpg")) << "an empty file is deleted and counts as missing";
}

// The store's locator keeps the native path as it is; a URL parser (GLib's, as the web engine and
// the media framework use) gets a URL that names exactly that file.
TEST(CacheFiles, LocatorsOfOddNamesAreUsableByAUrlParser) {
  StoreRig rig;
  // Names that a URL would read otherwise: # starts a fragment, ? a query, and %41 decodes to A,
  // so the percent sign itself must be escaped for the round trip to give the same file.
  for (const std::string name : {"a#1.jpg", "why?.jpg", "50%.jpg", "%41.jpg", "two words.jpg", "caf\xc3\xa9.jpg"}) {
    SCOPED_TRACE(name);
    rig.put("cache/imagem/" + name, "j");
    const std::string hit = rig.cacheFiles.resourceExistsInCache("imagem", name);
    const std::string native = fs::weakly_canonical(rig.root() / "cache/imagem" / name).string();
    EXPECT_EQ(hit, "file:///" + native);
    const std::string url = locatorAsUrl(hit);
    gchar* parsed = g_filename_from_uri(url.c_str(), nullptr, nullptr);
    ASSERT_TRUE(parsed) << url;
    EXPECT_EQ(std::string(parsed), native) << url;
    g_free(parsed);
  }
  EXPECT_EQ(locatorAsUrl("http://h.test/a%20b.jpg"), "http://h.test/a%20b.jpg") << "other locators pass as they are";
}

TEST(CacheFiles, DeleteResetsTheRecordOfItsResource) {
  struct Case {
    const char* name;
    CacheStatusRecord before;
    bool fileThere;
    bool resetExpected;
  };
  // A deletion clears the record only if a file was there and no pass is running. In the third
  // case the file still goes, but the record stays as it was.
  const Case cases[] = {
      {"cached record", {false, true, 2, 1, "imagem", {}, false}, true, true},
      {"given-up record", {false, false, 1, 0, "", {}, false}, true, true},
      {"pass under way keeps its state", {true, false, 2, 0, "imagem", {}, false}, true, false},
      {"missing file changes no record", {false, true, 2, 0, "imagem", {}, false}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first form knows just the path and finds its resource through the path table; the second
    // names resource R itself. Both records start alike, so a reset of the wrong one would show.
    for (int form = 0; form < 2; ++form) {
      StoreRig rig;
      if (c.fileThere) rig.put("cache/imagem/a.jpg", "j");
      // The spaces around the resource are trimmed on storing, so the path-only deletion reaches
      // the record seeded under the bare name.
      rig.cacheFiles.set_cacheResources_LocalOnlineRef(" http://h/a.jpg ", "imagem", "a.jpg");
      rig.cacheFiles.Global_cacheResources_Status["http://h/a.jpg"] = c.before;
      rig.cacheFiles.Global_cacheResources_Status["R"] = c.before;
      if (form == 0) rig.cacheFiles.deleteResourceInCache("imagem/a.jpg");          // the expiry pass's form
      if (form == 1) rig.cacheFiles.deleteResourceInCache("imagem", "a.jpg", "R");  // the players' form
      EXPECT_FALSE(rig.exists("cache/imagem/a.jpg"));
      const auto& after = rig.cacheFiles.Global_cacheResources_Status[form == 0 ? "http://h/a.jpg" : "R"];
      const auto& other = rig.cacheFiles.Global_cacheResources_Status[form == 0 ? "R" : "http://h/a.jpg"];
      EXPECT_EQ(after.cached, c.resetExpected ? false : c.before.cached) << "form " << form;
      EXPECT_EQ(after.caching, c.resetExpected ? false : c.before.caching);
      EXPECT_EQ(after.count_fails, c.resetExpected ? 0 : c.before.count_fails);
      // The reset covers cached, caching and count_fails; this field and the next must outlive the
      // deleted file.
      EXPECT_EQ(after.setted_refazer_cache_times, c.before.setted_refazer_cache_times);
      EXPECT_EQ(after.loader_queue, c.before.loader_queue);
      EXPECT_EQ(other.cached, c.before.cached) << "only the named resource is reset";
    }
  }
}

TEST(CacheFiles, SaveBytesAsACacheFile) {
  StoreRig rig;
  EXPECT_EQ(rig.cacheFiles.saveResourceToCache("assets/app", "logo.png", ""), "");
  EXPECT_FALSE(rig.exists("cache/assets/app/logo.png")) << "zero bytes leave no file";

  EXPECT_EQ(rig.cacheFiles.saveResourceToCache("assets/app", "logo.png", "png1"),
            locator(rig, "cache/assets/app/logo.png"));
  // The location comes back although png2 is not written: the result says that a file is there,
  // not that these bytes were stored.
  EXPECT_EQ(rig.cacheFiles.saveResourceToCache("assets/app", "logo.png", "png2"),
            locator(rig, "cache/assets/app/logo.png"));
  EXPECT_EQ(rig.text("cache/assets/app/logo.png"), "png1") << "without force an existing file stays";
  rig.cacheFiles.saveResourceToCache("assets/app", "logo.png", "png3", true);
  EXPECT_EQ(rig.text("cache/assets/app/logo.png"), "png3");
  rig.cacheFiles.saveResourceToCache("assets/app", "logo.png", "png4", true);
  EXPECT_FALSE(rig.exists("cache/assets/app/.logo.png.spare.krw-part"))
      << "a page may hold a cached file open: each save is a new file, no spare rewritten in place";

  // Zero length counts as absent, so no force is needed. The forced save of zero bytes below goes
  // further and removes the good file already there.
  rig.put("cache/t/tpl.swf", "");
  EXPECT_NE(rig.cacheFiles.saveResourceToCache("t", "tpl.swf", "tpl"), "") << "an empty file is rewritten";
  EXPECT_EQ(rig.text("cache/t/tpl.swf"), "tpl");
  EXPECT_EQ(rig.cacheFiles.saveResourceToCache("t", "tpl.swf", "", true), "");
  EXPECT_FALSE(rig.exists("cache/t/tpl.swf"));

  rig.closing = true;
  EXPECT_NE(rig.cacheFiles.saveResourceToCache("t", "late.swf", "x"), "") << "a finished download is still stored";
}

TEST(CacheFiles, IsResourceCached) {
  StoreRig rig;
  rig.put("cache/global/x.jpg", "x");
  rig.put("cache/global/0cc175b9c0f1b6a831c399e269772661", "md5 named");
  auto& table = rig.cacheFiles.Global_cacheResources_Status;

  // A file with a hash for a name lies in the folder, yet an empty name must not lead to it.
  EXPECT_FALSE(rig.cacheFiles.is_resource_cached("global", "", "a")) << "no default name";
  EXPECT_TRUE(table.count("a")) << "a missing record is created";
  EXPECT_TRUE(rig.cacheFiles.is_resource_cached("global", "x.jpg", ""));
  EXPECT_EQ(table.size(), 1u) << "an empty resource creates no record";
  EXPECT_TRUE(rig.cacheFiles.is_resource_cached("global", "x.jpg", "R"));
  EXPECT_TRUE(table["R"].cached);
  table["S"].cached = true;
  EXPECT_FALSE(rig.cacheFiles.is_resource_cached("global", "gone.jpg", "S")) << "the disk decides";
  // With the last argument false the missing file does not matter: the answer is true even
  // straight after the disk check said no.
  EXPECT_TRUE(rig.cacheFiles.is_resource_cached("global", "gone.jpg", "S", false));

  // The same answer with the file's location, for a caller who needs both.
  EXPECT_EQ(rig.cacheFiles.cachedLocation("global", "x.jpg", "T"), locator(rig, "cache/global/x.jpg"));
  EXPECT_TRUE(table["T"].cached);
  EXPECT_EQ(rig.cacheFiles.cachedLocation("global", "gone.jpg", "U"), "");
  EXPECT_FALSE(table["U"].cached);
}

// A cached file counts only while its path leads neither out of the cache folder nor out of the
// root, whichever link on the way would lead there; each refusal is traced.
TEST(CacheFiles, AFileReachedThroughALinkOutOfTheCacheOrTheRootIsNotCached) {
  StoreRig rig;
  const fs::path root = fs::weakly_canonical(rig.root());
  const fs::path outside = fs::path(rig.dir.path()) / "outside";
  rig.put("config.xml", "<data/>");
  rig.put("cache/imagem/a.jpg", "j");
  fs::create_directories(outside);
  std::ofstream(outside / "b.jpg") << "b";
  // The two links cross different borders: up leaves the cache folder but stays in the root, at
  // config.xml, while escape leaves the root altogether.
  fs::create_directory_symlink(root, root / "cache" / "up");
  fs::create_directory_symlink(outside, root / "cache" / "escape");

  EXPECT_EQ(rig.cacheFiles.resourceExistsInCache("imagem", "a.jpg"), locator(rig, "cache/imagem/a.jpg"));
  const struct {
    const char* category;
    const char* name;
  } refused[] = {{"up", "config.xml"}, {"escape", "b.jpg"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(std::string(c.category) + "/" + c.name);
    // Cleared so that a refusal traced for the first case cannot satisfy the second.
    rig.traceLines.clear();
    EXPECT_EQ(rig.cacheFiles.resourceExistsInCache(c.category, c.name), "");
    EXPECT_FALSE(rig.cacheFiles.is_resource_cached(c.category, c.name, "R"));
    EXPECT_FALSE(rig.access.Global_AcessControl.find(std::string(c.category) + "/" + c.name)) << "no use recorded";
    EXPECT_NE(
        std::find_if(rig.traceLines.begin(), rig.traceLines.end(),
                     [](const std::string& line) { return line.find("refused cache name") != std::string::npos; }),
        rig.traceLines.end());
  }

  // The cache folder itself swapped for a link out of the root.
  fs::rename(root / "cache", outside / "cache");
  fs::create_directory_symlink(outside / "cache", root / "cache");
  // The same a.jpg that was served above is now refused, since its real path lies outside the
  // root; a refusal must leave the file where it is.
  EXPECT_EQ(rig.cacheFiles.resourceExistsInCache("imagem", "a.jpg"), "");
  EXPECT_TRUE(fs::exists(outside / "cache" / "imagem" / "a.jpg"));
  EXPECT_TRUE(rig.exists("config.xml"));
}

TEST(CacheFiles, WebPagesAndThePathTable) {
  StoreRig rig;
  rig.cacheFiles.webview_cache("http://page");
  rig.cacheFiles.Global_cacheResources_Status["http://page"].count_fails = 1;
  // Marking a page again must keep its record, so the failure count set in between stays 1.
  rig.cacheFiles.webview_cache("http://page");
  EXPECT_TRUE(rig.cacheFiles.Global_cacheResources_Status["http://page"].cached);
  EXPECT_EQ(rig.cacheFiles.Global_cacheResources_Status["http://page"].count_fails, 1);

  EXPECT_FALSE(rig.cacheFiles.set_cacheResources_LocalOnlineRef("   ", "imagem", "a.jpg"));
  EXPECT_FALSE(rig.cacheFiles.get_cacheResources_LocalOnlineRef_byLocal("imagem", "a.jpg"));
  EXPECT_TRUE(rig.cacheFiles.set_cacheResources_LocalOnlineRef("R1", "imagem", "a.jpg"));
  // One path holds one resource: R2 replaces R1, with its tab and newline trimmed. The split and
  // joined forms of the path lead to the same entry.
  EXPECT_TRUE(rig.cacheFiles.set_cacheResources_LocalOnlineRef("\tR2\n", "imagem", "a.jpg"));
  EXPECT_EQ(rig.cacheFiles.get_cacheResources_LocalOnlineRef_byLocal("imagem", "a.jpg"), "R2");
  EXPECT_EQ(rig.cacheFiles.get_cacheResources_LocalOnlineRef_byLocal("imagem/a.jpg"), "R2");
  EXPECT_TRUE(rig.cacheFiles.set_cacheResources_LocalOnlineRef("R3", "assets/app"));
  // Keys in the path table start with the cache folder; without a file name the folder itself is
  // the key.
  EXPECT_EQ(rig.cacheFiles.Global_cacheResources_LocalOnlineRef["cache/assets/app"], "R3");
}

}  // namespace
}  // namespace krw
