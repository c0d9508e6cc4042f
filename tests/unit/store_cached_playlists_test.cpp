/*
 * Runs the cached-playlist code and the activity heartbeat against real files, with time moved by
 * hand. A test puts files below the rig's root, calls the object under test, lets the clock run
 * where work is deferred, and compares what is left on the disk. The rig's closing and permissions
 * switches decide whether a change may happen. The clean-up acts once per run, so the order of
 * calls within a test matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "StoreRig.h"

namespace krw {
namespace {

TEST(CachedPlaylists, TestsOfTheCachedCopies) {
  struct Case {
    const char* name;
    std::string text;
    bool usable;
  };
  // A copy is usable only if it parses as a whole, so existence is not enough. The truncated text
  // starts well but never closes its xml element and fails; a declaration is optional.
  const Case cases[] = {
      {"zero bytes", "", false},
      {"plain text", "not xml", false},
      {"truncated markup", "<xml><config><a>1</a>", false},
      {"without a declaration", "<xml>\n  <hash>h</hash>\n</xml>", true},
      {"with a declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xml/>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreRig rig;
    rig.put("cache_principal.xml", c.text);
    // The backup stays good throughout, so a broken main copy must not spoil the backup's answer,
    // nor the backup make the main copy look usable.
    rig.put("backup/cache_principal.xml", "<xml><hash>b</hash></xml>");
    rig.put("cache/xmls/s1.xml", c.text);
    EXPECT_EQ(rig.cachedPlaylists.verificaCacheXMLPrincipalExiste(), c.usable);
    EXPECT_TRUE(rig.cachedPlaylists.verificaBackupCacheXMLPrincipalExiste());
    EXPECT_EQ(rig.cachedPlaylists.verificaCacheSubXMLExiste("s1.xml"), c.usable);
    EXPECT_EQ(rig.cachedPlaylists.carregaCacheXMLPrincipal().has_value(), c.usable);
    EXPECT_EQ(rig.cachedPlaylists.carregaCacheSubXML("s1.xml").has_value(), c.usable);
    EXPECT_EQ(rig.cachedPlaylists.carregaBackupCacheXMLPrincipal()->document_element().child_value("hash"),
              std::string("b"));
  }
  StoreRig rig;
  // With the folder in place, an empty name leads to cache/xmls itself, which exists but is no
  // playlist.
  std::filesystem::create_directories(rig.root() / "cache/xmls");
  EXPECT_FALSE(rig.cachedPlaylists.verificaCacheSubXMLExiste(""));
  EXPECT_FALSE(rig.cachedPlaylists.verificaCacheXMLPrincipalExiste());
  EXPECT_FALSE(rig.cachedPlaylists.verificaBackupCacheXMLPrincipalExiste());
}

TEST(CachedPlaylists, TheCleanUpBeforePairingRemovesWhatItOwnsAndKeepsTheRest) {
  StoreRig rig;
  const char* kept[] = {"config.xml",     "access.xml",         "accessc.txt",      "activity.xml",
                        "logs/error.log", "cache/imagem/a.jpg", "cache/xmls/s.xml", "breakpoint"};
  // The same short text in each kept file lets the later check catch a rewrite as well as a
  // deletion.
  for (const char* path : kept) rig.put(path, "k");
  rig.put("cache_principal.xml", "<xml/>");
  rig.put("logs/analytics.log", "line 1\nline 2\n");
  rig.put("backup/config.xml", "<data/>");
  rig.put("backup/cache_principal.xml", "<xml/>");
  rig.put("backup/access.xml", "<arquivos/>");
  rig.put("backup/old/x", "x");

  rig.cachedPlaylists.apagarArquivosAntesAtivacao();
  rig.runFor(1);
  EXPECT_FALSE(rig.exists("cache_principal.xml"));
  EXPECT_EQ(rig.text("logs/analytics.log"), "\n") << "one line ending, not zero bytes";
  for (const char* path : {"backup/config.xml", "backup/cache_principal.xml", "backup/access.xml", "backup/old/x"}) {
    EXPECT_FALSE(rig.exists(path)) << path;
  }
  EXPECT_TRUE(std::filesystem::is_directory(rig.root() / "backup/old")) << "folders stay";
  for (const char* path : kept) EXPECT_EQ(rig.text(path), "k") << path;
  EXPECT_TRUE(rig.cachedPlaylists.Global_apagouInformacoesAntesAtivacao);

  // Both files are put back so that the second call has work to do again and must still leave it
  // alone.
  rig.put("cache_principal.xml", "<xml/>");
  rig.put("logs/analytics.log", "again\n");
  rig.cachedPlaylists.apagarArquivosAntesAtivacao();
  rig.runFor(1);
  EXPECT_TRUE(rig.exists("cache_principal.xml")) << "once per run";
  EXPECT_EQ(rig.text("logs/analytics.log"), "again\n");
}

TEST(CachedPlaylists, TheCleanUpWaitsWhileItMayNotWrite) {
  StoreRig rig;
  rig.put("cache_principal.xml", "<xml/>");
  // The two obstacles are tried one at a time, and neither refused call may use up the one
  // clean-up of the run.
  rig.closing = true;
  rig.cachedPlaylists.apagarArquivosAntesAtivacao();
  rig.runFor(1);
  EXPECT_TRUE(rig.exists("cache_principal.xml"));
  rig.closing = false;
  rig.permissions = false;
  rig.cachedPlaylists.apagarArquivosAntesAtivacao();
  rig.runFor(1);
  EXPECT_TRUE(rig.exists("cache_principal.xml"));
  rig.permissions = true;
  rig.cachedPlaylists.apagarArquivosAntesAtivacao();
  rig.runFor(1);
  EXPECT_FALSE(rig.exists("cache_principal.xml")) << "still pending for a later call";
}

TEST(ActivityHeartbeat, EveryTwentyFiveSecondsOnceTheConfigurationIsLoaded) {
  StoreRig rig;
  rig.activity.start();
  rig.runFor(30);
  EXPECT_FALSE(rig.exists("activity.xml")) << "before the configuration is loaded";

  rig.config.Global_Config_Carregado = true;
  // The period that ended at 25 s found no configuration and wrote nothing. Stopping exactly at 50
  // s matters, because the time in the file is compared with the clock's present value below.
  rig.runFor(20);  // t = 50: the second period has just ended
  const std::string first = rig.text("activity.xml");
  EXPECT_TRUE(std::regex_match(
      first, std::regex("<\\?xml version=\"1.0\" encoding=\"utf-8\"\\?>\n<data>\n  <time>[0-9]{13}</time>\n</data>")))
      << first;
  EXPECT_NE(first.find(std::to_string(rig.clock.wallMs())), std::string::npos);
  EXPECT_FALSE(rig.exists("backup/activity.xml"));
  // The backup is due 7.5 s after the write, at 57.5 s; the clock now stands at 57.6 s.
  rig.runFor(7.6);
  EXPECT_EQ(rig.text("backup/activity.xml"), first);

  rig.closing = true;
  // This runs to 107.6 s, past the periods ending at 75 s and 100 s.
  rig.runFor(50);
  EXPECT_EQ(rig.text("activity.xml"), first) << "nothing while closing";
}

}  // namespace
}  // namespace krw
