/*
 * Exercises the table that tracks the use of cached files: loading it, expiring unused files,
 * saving it in batches and counting playback errors. A use sets an entry's expiry to the next day
 * and its steps to 0; the expiry pass raises steps, and the third expiry in a row nulls the entry
 * and deletes the file. Tests move time with runFor and jumpWallMs, then look at the table, the
 * files on disk and the idle queue, where the next pass or save is put.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <map>
#include <string>

#include "StoreRig.h"

namespace krw {
namespace {

// Elapsed time, 86,400,000 ms. The same clock time tomorrow can be 23 or 25 hours away when the
// clocks change.
constexpr int64_t kDayMs = 24 * 3600 * 1000LL;
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

std::string arquivo(const std::string& key, const std::string& expiry, const std::string& steps,
                    const std::string& errors) {
  return "<arquivo cachepath=\"" + key + "\" dataexpiracao=\"" + expiry + "\" steps=\"" + steps + "\" errors=\"" +
         errors + "\"/>";
}

TEST(CacheAccess, NextDayIsTheSameLocalClockTimeAcrossADaylightSavingChange) {
  const char* old = getenv("TZ");
  // Copied before setenv, because the pointer from getenv may no longer be valid once the
  // environment changes.
  const std::string saved = old ? old : "";
  setenv("TZ", "Europe/Lisbon", 1);
  tzset();
  // 2026-03-28 12:00 in Lisbon (UTC+0); the clocks go forward that night.
  const int64_t noon = 1774699200000LL;
  // Noon to noon across the change is 23 hours. Five days later no change lies ahead, so the step
  // is a full 24 hours and the 123 ms are kept.
  EXPECT_EQ(nextDaySameClockTime(noon), std::to_string(noon + 23 * 3600 * 1000LL));
  EXPECT_EQ(nextDaySameClockTime(noon + 5 * kDayMs + 123), std::to_string(noon + 6 * kDayMs + 123));
  // The zone belongs to the whole process, so it is put back, or unset if it was unset, and tzset
  // makes the C library read it again; otherwise later tests would run in Lisbon time.
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(CacheAccess, AFileUnusedForThreeDaysExpiresAndIsDeletedAndAFileInUseIsKept) {
  StoreRig rig;
  rig.put("cache/imagem/old.jpg", "o");
  rig.put("cache/imagem/used.jpg", "u");
  rig.cacheFiles.resourceExistsInCache("imagem", "old.jpg");
  rig.cacheFiles.resourceExistsInCache("imagem", "used.jpg");
  auto& table = rig.access.Global_AcessControl;

  // The unused file's steps before each day's second pass. Each expiry adds one and moves the
  // expiry a day on: 0 to 1, 1 to 2, and the third removes the entry.
  const char* expectedSteps[] = {"0", "1", "2"};
  for (int day = 0; day < 3; ++day) {
    SCOPED_TRACE("pass after day " + std::to_string(day));
    rig.clock.jumpWallMs(kDayMs / 2);
    rig.access.limparCacheAccess();  // half a day: nothing has expired
    EXPECT_EQ(table.find("imagem/old.jpg")->steps, expectedSteps[day]);
    // The extra second puts the clock past the expiry, which lies one day after the last use or
    // the last expired pass.
    rig.clock.jumpWallMs(kDayMs / 2 + 1000);
    rig.access.limparCacheAccess();
    if (day < 2) {
      EXPECT_EQ(table.find("imagem/old.jpg")->steps, expectedSteps[day + 1]);
      EXPECT_EQ(*table.find("imagem/old.jpg")->dataexpiracao, nextDaySameClockTime(rig.clock.wallMs()));
    }
    EXPECT_EQ(table.find("imagem/used.jpg")->steps, "1");
    // A use sets steps back to 0, so this file is at 1 after each day's expiry and does not reach
    // the third.
    rig.cacheFiles.resourceExistsInCache("imagem", "used.jpg");  // played again
  }
  EXPECT_EQ(table.find("imagem/old.jpg"), nullptr) << "null at once";
  EXPECT_TRUE(rig.exists("cache/imagem/old.jpg")) << "deleted 0.25 s after the pass";
  rig.runFor(0.3);
  EXPECT_FALSE(rig.exists("cache/imagem/old.jpg"));
  EXPECT_TRUE(rig.exists("cache/imagem/used.jpg"));

  rig.access.salvarCacheAccess();
  rig.runFor(2);
  EXPECT_EQ(rig.text("access.xml").find("old.jpg"), std::string::npos) << "gone from the next save";
  rig.cacheFiles.resourceExistsInCache("imagem", "used.jpg");
  rig.put("cache/imagem/old.jpg", "o");
  rig.cacheFiles.resourceExistsInCache("imagem", "old.jpg");
  EXPECT_EQ(table.find("imagem/old.jpg")->errors, "0") << "a later use creates a fresh entry";
}

TEST(CacheAccess, OnePassSpacesItsDeletions) {
  StoreRig rig;
  for (const char* name : {"a", "b", "c"}) rig.put(std::string("cache/video/") + name, "v");
  // Expiry 1 is long past and steps is 2, so this pass is the third expiry for both. Their
  // deletions fall 0.25 s apart: at 0.26 s a is gone and b remains, at 0.51 s b is gone too.
  for (const char* key : {"video/a", "video/b"}) rig.access.Global_AcessControl.obtain(key) = {"1", "2", "0"};
  // The empty expiry outweighs steps: 9 is past the limit, yet the entry is left as it is.
  rig.access.Global_AcessControl.obtain("video/c") = {"", "9", "0"};  // never expires
  rig.access.Global_AcessControl.obtain("") = {"1", "9", "0"};
  rig.access.limparCacheAccess();
  rig.runFor(0.26);
  EXPECT_FALSE(rig.exists("cache/video/a"));
  EXPECT_TRUE(rig.exists("cache/video/b"));
  rig.runFor(0.25);
  EXPECT_FALSE(rig.exists("cache/video/b"));
  EXPECT_TRUE(rig.exists("cache/video/c"));
  EXPECT_EQ(rig.access.Global_AcessControl.find("video/c")->steps, "9");
}

TEST(CacheAccess, ThePassQueuesItselfAgain) {
  struct Case {
    const char* name;
    bool online, closing;
    // Seconds until the next pass is queued. An online pass waits 2100; an offline one leaves the
    // entries alone and tries again after 60.
    double requeueAfter;  // 0: never
  };
  const Case cases[] = {{"online", true, false, 2100}, {"offline", false, false, 60}, {"closing", true, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreRig rig;
    rig.online = c.online;
    rig.closing = c.closing;
    rig.access.Global_AcessControl.obtain("imagem/a.jpg") = {"1", "0", "0"};
    rig.access.limparCacheAccess();
    EXPECT_EQ(rig.access.Global_AcessControl.find("imagem/a.jpg")->steps, c.online && !c.closing ? "1" : "0");
    rig.runFor(c.requeueAfter ? c.requeueAfter - 1 : 5000);
    EXPECT_TRUE(rig.idleQueue.empty());
    if (!c.requeueAfter) continue;
    rig.runFor(2);
    EXPECT_EQ(rig.idleQueue.size(), 1u);
    // Offline, the first pass left steps at 0, so this one raises it to 1. Online, the first pass
    // already did so and moved the expiry a day on, so 2100 s later nothing is added.
    rig.online = true;
    rig.runIdleTask();  // the queued pass runs: the entry has now been found expired once
    EXPECT_EQ(rig.access.Global_AcessControl.find("imagem/a.jpg")->steps, "1");
  }
}

TEST(CacheAccess, SavesInBatches) {
  struct Case {
    int entries;
    bool idle;
    int batches;
  };
  // A batch takes 25 entries, so 26 need two and 51 need three; an empty table still takes one.
  // With the engine idle a batch is larger and 51 fit in two.
  const Case cases[] = {{0, false, 1}, {25, false, 1}, {26, false, 2}, {51, false, 3}, {51, true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.entries) + (c.idle ? " entries, idle" : " entries"));
    StoreRig rig;
    rig.engineIdle = c.idle;
    std::string expected;
    for (int i = 0; i < c.entries; ++i) {
      const std::string key = "imagem/" + std::to_string(i) + ".jpg";
      rig.access.Global_AcessControl.obtain(key) = {std::to_string(1000 + i), "1", "2"};
      // Entries must come out in the order they were added: sorted by key, imagem/10.jpg would
      // come before imagem/2.jpg.
      expected += arquivo(key, std::to_string(1000 + i), "1", "2");
    }
    rig.access.salvarCacheAccess();
    EXPECT_TRUE(rig.access.Global_salvarCacheAccess_emAndamento);
    // Batches come 0.2 s apart, so three commit at 0.6 s, and the checks at 0.59 s and 0.61 s
    // stand on either side.
    rig.runFor(0.2 * c.batches - 0.01);
    EXPECT_FALSE(rig.access.Global_salvarCacheAccess_xml.empty()) << "not committed before the last batch";
    rig.runFor(0.02);
    EXPECT_TRUE(rig.access.Global_salvarCacheAccess_xml.empty()) << "committed after the last batch";
    rig.runFor(0.5);
    EXPECT_EQ(rig.text("access.xml"), kDeclaration + "<arquivos>" + expected + "</arquivos>");
  }
}

TEST(CacheAccess, TheSavePassesOverWhatCannotBeStored) {
  StoreRig rig;
  auto& table = rig.access.Global_AcessControl;
  // Blank steps and errors are written as 0. A null expiry, whether missing or the text null,
  // drops the entry, but the empty expiry further down is kept because it means the file never
  // expires.
  table.obtain("imagem/a.jpg") = {"1", "", ""};
  table.obtain("imagem/null.jpg") = {"null", "0", "0"};
  table.obtain("imagem/missing.jpg") = {std::nullopt, "0", "0"};
  table.obtain("imagem/gone.jpg");
  table.setNull("imagem/gone.jpg");
  table.obtain("") = {"1", "0", "0"};
  table.obtain("imagem/never.jpg") = {"", "0", "0"};
  table.obtain("imagem/a&b.jpg") = {"1", "0", "-3"};
  rig.access.salvarCacheAccess();
  rig.runFor(1);
  EXPECT_EQ(rig.text("access.xml"), kDeclaration + "<arquivos>" + arquivo("imagem/a.jpg", "1", "0", "0") +
                                        arquivo("imagem/never.jpg", "", "0", "0") +
                                        arquivo("imagem/a&amp;b.jpg", "1", "0", "-3") + "</arquivos>");
}

TEST(CacheAccess, TheSaveHoldsTheIdleQueueAndQueuesTheNextOne) {
  StoreRig rig;
  rig.access.salvarCacheAccess();
  rig.runFor(1);
  rig.access.salvarCacheAccess();  // while busy: nothing
  EXPECT_TRUE(rig.idleQueue.empty());
  // Counted from the first save, the commit comes at 0.2 s, the busy flag falls at 30.2 s and the
  // next save is queued at 600.2 s. The checks fall at 29.5, 30.5, 599.5 and 600.5 s.
  rig.runFor(28.5);
  EXPECT_TRUE(rig.access.Global_salvarCacheAccess_emAndamento);
  rig.runFor(1);
  EXPECT_FALSE(rig.access.Global_salvarCacheAccess_emAndamento) << "30 s after the commit";
  rig.runFor(569);
  EXPECT_TRUE(rig.idleQueue.empty());
  rig.runFor(1);
  EXPECT_EQ(rig.idleQueue.size(), 1u) << "600 s after the commit";

  rig.closing = true;
  rig.runIdleTask();
  rig.runFor(1);
  EXPECT_FALSE(rig.access.Global_salvarCacheAccess_emAndamento) << "a save does not start while closing";

  rig.closing = false;
  rig.access.Global_AcessControl.obtain("imagem/a.jpg") = {"1", "0", "0"};
  rig.access.salvarCacheAccess();
  rig.runFor(0.1);
  // Set between the start of the save and its commit at 0.2 s. The abandoned save must still
  // release its busy flag, or no later save could start; 1000 s outlasts both the 30 s and the 600
  // s waits.
  rig.closing = true;  // the commit finds the flag set
  rig.runFor(0.2);
  rig.closing = false;
  rig.runFor(1000);
  EXPECT_EQ(rig.text("access.xml"), kDeclaration + "<arquivos></arquivos>") << "nothing written";
  EXPECT_TRUE(rig.idleQueue.empty()) << "and the next save not queued";
  EXPECT_FALSE(rig.access.Global_salvarCacheAccess_emAndamento);
}

TEST(CacheAccess, LoadingWithRecovery) {
  const std::string stored = "<arquivos>" + arquivo("imagem/a.jpg", "5", "1", "3") + "</arquivos>";
  const std::string backup = "<arquivos>" + arquivo("imagem/b.jpg", "6", "2", "4") + "</arquivos>";
  // A restore writes the parsed backup out anew, with declaration and indentation, so the text
  // differs from the backup's own bytes.
  const std::string restored =
      kDeclaration +
      "<arquivos>\n  <arquivo cachepath=\"imagem/b.jpg\" dataexpiracao=\"6\" steps=\"2\" errors=\"4\" />\n</arquivos>";
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    const char* loadedKey;  // nullptr: nothing loaded
    // What the file holds directly after loading, and below it after 1.6 s. Entries from a backup
    // are in the table at once, but the file waits for the delayed restore. Without a usable
    // backup a missing file is created empty at once, and a damaged one is left as it is.
    std::string accessRightAfter;
    std::string accessLater;
  };
  const Case cases[] = {
      {"a good file", {{"access.xml", stored}}, "imagem/a.jpg", stored, stored},
      {"missing with a valid backup", {{"backup/access.xml", backup}}, "imagem/b.jpg", "", restored},
      {"missing without a backup", {}, nullptr, kDeclaration + "<arquivos/>", kDeclaration + "<arquivos/>"},
      {"missing with an invalid backup",
       {{"backup/access.xml", "<arq"}},
       nullptr,
       kDeclaration + "<arquivos/>",
       kDeclaration + "<arquivos/>"},
      {"damaged with a valid backup",
       {{"access.xml", "<arquivos><arq"}, {"backup/access.xml", backup}},
       "imagem/b.jpg",
       "<arquivos><arq",
       restored},
      {"damaged with an invalid backup",
       {{"access.xml", "<arquivos><arq"}, {"backup/access.xml", "x"}},
       nullptr,
       "<arquivos><arq",
       "<arquivos><arq"},
      {"damaged without a backup", {{"access.xml", "\x01\x02"}}, nullptr, "\x01\x02", "\x01\x02"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreRig rig;
    for (const auto& [path, text] : c.files) rig.put(path, text);
    rig.access.parserCacheAccess();
    EXPECT_EQ(rig.access.Global_AcessControl.size(), c.loadedKey ? 1u : 0u);
    if (c.loadedKey) {
      EXPECT_TRUE(rig.access.Global_AcessControl.find(c.loadedKey));
    }
    EXPECT_EQ(rig.text("access.xml"), c.accessRightAfter);
    rig.runFor(1.4);
    EXPECT_EQ(rig.text("access.xml"), c.accessRightAfter) << "the restore waits 1.5 s";
    rig.runFor(0.2);
    EXPECT_EQ(rig.text("access.xml"), c.accessLater);
  }
}

TEST(CacheAccess, LoadCounterAndRescan) {
  struct Case {
    const char* name;
    // Text of accessc.txt before the load. From 6 upwards the load rescans the cache and restarts
    // at 0; an empty file counts as 0 and becomes 1, while a missing file or an unusable number
    // gives 0 without a rescan.
    std::optional<std::string> counter;
    std::string written;
    bool rescans;
  };
  const Case cases[] = {
      {"missing", std::nullopt, "0", false},
      {"six", "6", "0", true},
      {"not a number", "abc", "0", false},
      {"empty", "", "1", false},
      {"three", "3", "4", false},
      {"far too big", "99999999999999999999", "0", false},
      {"large", "41", "0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreRig rig;
    if (c.counter) rig.put("accessc.txt", *c.counter);
    rig.put("cache/imagem/unlisted.jpg", "u");
    rig.access.parserCacheAccess();
    EXPECT_EQ(rig.text("accessc.txt"), c.written);
    EXPECT_EQ(rig.access.Global_AcessControl.find("imagem/unlisted.jpg") != nullptr, c.rescans);
  }

  // From a missing file: 0 to 6 over the first seven loads, then every seventh load rescans.
  StoreRig rig;
  // The first load finds no file and writes 0; the eighth and fifteenth read 6 and wrap to 0.
  const char* sequence[] = {"0", "1", "2", "3", "4", "5", "6", "0", "1", "2", "3", "4", "5", "6", "0"};
  for (const char* expected : sequence) {
    rig.access.parserCacheAccess();
    EXPECT_EQ(rig.text("accessc.txt"), expected);
  }
}

TEST(CacheAccess, TheRescanGivesEntriesOnlyToTheMediaFoldersAndStoredValuesWin) {
  StoreRig rig;
  for (const char* path : {"cache/imagem/a.jpg", "cache/global/sub/b.jpg", "cache/xmls/s.xml", "cache/screenshot.jpg",
                           "cache/assets/app/logo.png", "cache/entretenimentos/index.html", "cache/web/x"}) {
    rig.put(path, "x");
  }
  // A counter of 6 makes this load rescan. Keys are paths below the cache folder, so
  // screenshot.jpg, which lies directly in it, has no folder part.
  rig.put("accessc.txt", "6");
  rig.put("access.xml", "<arquivos>" + arquivo("imagem/a.jpg", "5", "2", "3") + "</arquivos>");
  rig.access.parserCacheAccess();
  const auto& table = rig.access.Global_AcessControl;
  for (const char* key : {"global/sub/b.jpg", "xmls/s.xml", "screenshot.jpg"}) {
    ASSERT_TRUE(table.find(key)) << key;
    EXPECT_EQ(*table.find(key)->dataexpiracao, nextDaySameClockTime(rig.clock.wallMs()));
    EXPECT_EQ(table.find(key)->errors, "0");
  }
  for (const char* key : {"assets/app/logo.png", "entretenimentos/index.html", "web/x"})
    EXPECT_FALSE(table.find(key)) << key;
  // The rescan must not reset a listed file: a fresh expiry and steps would undo the days already
  // counted.
  EXPECT_EQ(*table.find("imagem/a.jpg")->dataexpiracao, "5");
  EXPECT_EQ(table.find("imagem/a.jpg")->steps, "2");
  EXPECT_EQ(table.find("imagem/a.jpg")->errors, "3");
}

TEST(CacheAccess, ThePlaybackErrorCount) {
  struct Case {
    std::optional<std::string> errors;  // nullopt: no entry
    int get;
    int add;
    std::string stored;
  };
  // Text that is no number is read as 0. Adding stops at 2147483647 instead of overflowing, and
  // turns -3 into 0, not -2.
  const Case cases[] = {{std::nullopt, 0, 0, ""},
                        {"0", 0, 1, "1"},
                        {"2", 2, 3, "3"},
                        {"-3", 0, 0, "0"},
                        {"abc", 0, 1, "1"},
                        {"", 0, 1, "1"},
                        {"2147483647", 2147483647, 2147483647, "2147483647"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errors.value_or("(no entry)"));
    StoreRig rig;
    if (c.errors) rig.access.Global_AcessControl.obtain("video/v.mp4").errors = *c.errors;
    // Reading gives the stored -3 unchanged, so that row is compared with -3 in place of its get
    // value.
    EXPECT_EQ(rig.access.get_itemErrorsCount("video/v.mp4"), c.errors && *c.errors == "-3" ? -3 : c.get);
    EXPECT_EQ(rig.access.add_itemErrorsCount("video/v.mp4"), c.add);
    const auto* entry = rig.access.Global_AcessControl.find("video/v.mp4");
    EXPECT_EQ(entry ? entry->errors : "", c.stored);
    EXPECT_EQ(rig.access.Global_AcessControl.size(), c.errors ? 1u : 0u) << "no entry is created";
  }
}

}  // namespace
}  // namespace krw
