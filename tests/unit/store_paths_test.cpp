#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "StoreRig.h"
#include "store/SafePath.h"

namespace krw {
namespace {
using namespace std::string_literals;

// Names a playlist, a server reply or a damaged table could carry.
const std::string kHostile[] = {"../config.xml", "/etc/passwd", "a/../../x", "",    "..", "a\0b"s, ".", "a/", "/",
                                "cache/../../x", "a\tb",        "\x1b[2Jx",  "a\nb"};

TEST(SafePath, SegmentsAndRelativePaths) {
  struct Case {
    std::string name;
    bool segment;
    bool relative;
  };
  const Case cases[] = {
      {"a.jpg", true, true},
      {"imagem", true, true},
      {"assets/app", false, true},
      {"x y-1_(2).mp4", true, true},
      {".hidden", true, true},
      {"a..b", true, true},
      {"promo..jpg", true, true},
      {"12:30.jpg", true, true},
      {"C:x", true, true},
      {"a\\b", true, true},
      {"..\\config.xml", true, true},
      {"...", true, true},
      {"../config.xml", false, false},
      {"/etc/passwd", false, false},
      {"a/../../x", false, false},
      {"a/./b", false, false},
      {"./a", false, false},
      {"a/..", false, false},
      {"", false, false},
      {"..", false, false},
      {".", false, false},
      {"a\0b"s, false, false},
      {"a\tb", false, false},
      {"a\nb", false, false},
      {"\x1b[2J", false, false},
      {"a\x7f", false, false},
      {"a//b", false, false},
      {"a/", false, false},
      {"/a", false, false},
      {"v.mp4.krw-part", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isSafeSegment(c.name), c.segment);
    EXPECT_EQ(isSafeRelativePath(c.name), c.relative);
  }
}

TEST(SafePath, ResolveStaysBelowItsFolderThroughLinks) {
  TempDir dir;
  const std::filesystem::path base = dir.path();
  const auto cache = base / "root" / "cache";
  std::filesystem::create_directories(cache / "imagem");
  std::filesystem::create_directories(base / "outside");
  std::filesystem::create_directory_symlink(base / "outside", cache / "escape");
  std::filesystem::create_directory_symlink(base / "root", cache / "up");

  EXPECT_EQ(resolveBelow(cache, "imagem/a.jpg"), std::filesystem::weakly_canonical(cache / "imagem/a.jpg"));
  EXPECT_TRUE(resolveBelow(cache / "", "imagem/a.jpg"));
  EXPECT_FALSE(resolveBelow(cache, "escape/x")) << "a link out of the folder";
  EXPECT_FALSE(resolveBelow(cache, "up/config.xml")) << "a link to a parent inside the root";
  for (const auto& name : kHostile) EXPECT_FALSE(resolveBelow(cache, name)) << name;
}

// A path that has to be resolved (a link on the way, a folder not in its normal form) comes out
// as its canonical form, as one that needs no resolving comes out as written.
TEST(SafePath, ResolvedPathsAreCanonicalWhateverWayTheyAreReached) {
  TempDir dir;
  const auto base = std::filesystem::canonical(dir.path());
  const auto cache = base / "root" / "cache";
  std::filesystem::create_directories(cache / "imagem");
  std::filesystem::create_directories(base / "outside");
  std::ofstream(base / "outside" / "b.jpg") << "b";
  std::filesystem::create_directory_symlink(cache / "imagem", cache / "alias");
  std::filesystem::create_directory_symlink(cache, base / "cache-link");
  std::filesystem::create_symlink(base / "outside" / "b.jpg", cache / "imagem" / "b.jpg");
  const auto a = cache / "imagem" / "a.jpg";
  const struct {
    std::filesystem::path folder;
    std::string relative;
    std::optional<std::filesystem::path> resolved;
  } cases[] = {
      {cache, "imagem/a.jpg", a},
      {cache / "", "imagem/a.jpg", a},
      {cache, "alias/a.jpg", a},
      {base / "cache-link", "imagem/a.jpg", a},
      {base / "root" / "." / "cache", "imagem/a.jpg", a},
      {base / "root" / "cache" / ".." / "cache", "imagem/a.jpg", a},
      {cache, "imagem/b.jpg", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolveBelow(c.folder, c.relative), c.resolved) << c.folder << " " << c.relative;
}

// A path below a sub-folder resolved in one step holds to both checks it stands for: below the
// folder, and below the sub-folder however the links on the way lead.
TEST(SafePath, ResolveBelowASubFolderHoldsToBothFolders) {
  TempDir dir;
  const auto base = std::filesystem::canonical(dir.path());
  const auto root = base / "root";
  std::filesystem::create_directories(root / "cache" / "imagem");
  std::filesystem::create_directories(root / "other");
  std::filesystem::create_directories(base / "outside");
  std::filesystem::create_directories(base / "linked" / "other");
  std::filesystem::create_directories(base / "led-out");
  std::ofstream(root / "cache" / "imagem" / "a.jpg") << "a";
  std::filesystem::create_directory_symlink(root / "cache" / "imagem", root / "cache" / "alias");
  std::filesystem::create_directory_symlink(root, root / "cache" / "up");
  std::filesystem::create_directory_symlink(base / "outside", root / "cache" / "escape");
  std::filesystem::create_directory_symlink(base / "outside", base / "led-out" / "cache");
  std::filesystem::create_directory_symlink(base / "linked" / "other", base / "linked" / "cache");
  const struct {
    std::filesystem::path folder;
    std::string sub, relative;
    std::optional<std::filesystem::path> resolved;
  } cases[] = {
      {root, "cache", "imagem/a.jpg", root / "cache/imagem/a.jpg"},
      {root, "cache", "imagem/new.jpg", root / "cache/imagem/new.jpg"},
      {root, "cache", "alias/a.jpg", root / "cache/imagem/a.jpg"},
      {root, "cache", "up/other/b.jpg", std::nullopt},     // below the root, not below the cache
      {root, "cache", "escape/c.jpg", std::nullopt},       // below neither
      {base / "led-out", "cache", "c.jpg", std::nullopt},  // the cache folder itself leads out of the root
      {base / "linked", "cache", "b.jpg", base / "linked/other/b.jpg"},  // a link that stays inside
      {root, "cache/imagem", "a.jpg", root / "cache/imagem/a.jpg"},
      {root, "cache/", "imagem/a.jpg", std::nullopt},
      {root, "..", "root/cache/imagem/a.jpg", std::nullopt},
      {root, "", "cache/imagem/a.jpg", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string() + " " + c.sub + " " + c.relative);
    const auto resolved = resolveBelow(c.folder, c.sub, c.relative);
    EXPECT_EQ(resolved, c.resolved);
    if (!isSafeRelativePath(c.sub)) continue;
    const auto inFolder = resolveBelow(c.folder, c.sub + "/" + c.relative);
    const bool inSub = resolveBelow(c.folder / c.sub, c.relative).has_value();
    EXPECT_EQ(resolved, inSub ? inFolder : std::nullopt) << "the same as the two checks";
  }
  for (const auto& name : kHostile) EXPECT_FALSE(resolveBelow(root, "cache", name)) << name;
}

// Nothing about the links on a path is remembered from one resolve to the next.
TEST(SafePath, LinksPlacedAfterAResolveCountAtTheNext) {
  StoreRig rig;
  rig.put("cache/imagem/a.jpg", "jpeg");
  std::filesystem::create_directories(rig.dir / "outside");
  const auto root = std::filesystem::canonical(rig.root());
  ASSERT_EQ(rig.files.resolve("cache/imagem/a.jpg"), root / "cache/imagem/a.jpg");

  std::filesystem::rename(root / "cache/imagem", root / "cache/kept");
  std::filesystem::create_directory_symlink(rig.dir / "outside", root / "cache/imagem");
  EXPECT_FALSE(rig.files.resolve("cache/imagem/a.jpg")) << "a folder swapped for a link out";
  EXPECT_FALSE(rig.cacheFiles.cacheFilePath("imagem", "a.jpg"));

  // The root itself moved and a link left at its old place: paths come out in its new form.
  std::filesystem::rename(root, rig.dir / "moved");
  std::filesystem::create_directory_symlink(rig.dir / "moved", root);
  EXPECT_EQ(rig.files.resolve("cache/kept/a.jpg"), std::filesystem::canonical(rig.dir / "moved") / "cache/kept/a.jpg");
  EXPECT_EQ(rig.files.lerArquivo("cache/kept/a.jpg"), "jpeg");
}

// Every store operation that takes a name from outside, given a hostile name, must neither
// touch the files around the cache nor count the name as cached.
TEST(SafePath, HostileNamesReachNothingOutsideTheCache) {
  StoreRig rig;
  const std::string outside = rig.dir / "passwd";
  rig.put("config.xml", "<data><codigo>keep</codigo></data>");
  rig.put("x", "keep");
  rig.put("cache/imagem/a.jpg", "jpeg");
  std::ofstream(outside) << "keep";

  for (const auto& name : kHostile) {
    SCOPED_TRACE("name: " + name);
    EXPECT_EQ(rig.cacheFiles.resourceExistsInCache("imagem", name), "");
    EXPECT_EQ(rig.cacheFiles.resourceExistsInCache(name, "a.jpg"), "");
    EXPECT_EQ(rig.cacheFiles.saveResourceToCache("imagem", name, "evil"), "");
    // An empty category is the cache folder itself, where an asset without a path is stored.
    if (!name.empty()) {
      EXPECT_EQ(rig.cacheFiles.saveResourceToCache(name, "x", "evil", true), "");
    }
    rig.cacheFiles.deleteResourceInCache(name);
    rig.cacheFiles.deleteResourceInCache("imagem", name);
    rig.cacheFiles.deleteResourceInCache(name, "config.xml");
    EXPECT_FALSE(rig.cacheFiles.is_resource_cached("imagem", name, "R"));
    EXPECT_FALSE(rig.cachedPlaylists.verificaCacheSubXMLExiste(name));
    EXPECT_FALSE(rig.cachedPlaylists.carregaCacheSubXML(name));
    rig.access.refresh(name);
    rig.files.salvarArquivo(name, "<evil/>");
    rig.files.apagarArquivo(name);
  }
  rig.runFor(1);

  EXPECT_EQ(rig.text("config.xml"), "<data><codigo>keep</codigo></data>");
  EXPECT_EQ(rig.text("x"), "keep");
  EXPECT_EQ(rig.text("cache/imagem/a.jpg"), "jpeg");
  std::ifstream in(outside);
  std::string outsideText;
  in >> outsideText;
  EXPECT_EQ(outsideText, "keep");
  EXPECT_EQ(rig.access.Global_AcessControl.size(), 0u);
  EXPECT_FALSE(rig.exists("evil")) << "nothing written under a stripped name";
}

// Keys read back from "access.xml" are names from outside too: a hostile key gets no entry,
// so the expiry pass can never delete through it.
TEST(SafePath, HostileKeysOfTheStoredAccessTableAreRefused) {
  StoreRig rig;
  rig.put("config.xml", "<data/>");
  rig.put("cache/imagem/a.jpg", "jpeg");
  std::string arquivos = "<arquivos>";
  for (const auto& key :
       {"../config.xml", "/etc/passwd", "a/../../x", "..", "imagem/./a.jpg", "imagem/../../config.xml"}) {
    arquivos += "<arquivo cachepath=\""s + key + "\" dataexpiracao=\"1\" steps=\"5\" errors=\"0\"/>";
  }
  arquivos += "<arquivo cachepath=\"imagem/a.jpg\" dataexpiracao=\"1\" steps=\"5\" errors=\"0\"/></arquivos>";
  rig.put("access.xml", arquivos);

  rig.access.parserCacheAccess();
  ASSERT_EQ(rig.access.Global_AcessControl.size(), 1u);
  rig.access.limparCacheAccess();
  rig.runFor(5);
  EXPECT_TRUE(rig.exists("config.xml"));
  EXPECT_FALSE(rig.exists("cache/imagem/a.jpg")) << "the one sound key still expires";
}

}  // namespace
}  // namespace krw
