/*
 * Checks how the player's configuration record is found, held in memory and saved. Loading turns
 * from config.xml to its backup and then to a cached playlist; depending on which files exist, it
 * may also create a new record or give none. A save reaches config.xml two frames after the call
 * and the backup 7.5 s after that write. The tests therefore step the clock to just before and
 * just after those moments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "StoreRig.h"
#include "platform/codec/Xml.h"
#include "store/XmlText.h"

namespace krw {
namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";
const std::string kGood = "<data><codigo>ABC</codigo><ativacao>1</ativacao><bgcolor>#112233</bgcolor></data>";
const std::string kBackup = "<data><codigo>BAK</codigo><ativacao>1</ativacao></data>";
// Its config element carries a bgcolor that the rebuilt records in the table lack: they take over
// codigo, ativacao and usargpu.
const std::string kPlaylist =
    "<xml><hash>h</hash><config><codigo>PL</codigo><ativacao>1</ativacao><usargpu>1</usargpu>"
    "<bgcolor>#000</bgcolor></config></xml>";
// The exact bytes of a newly created file, with no line ending after the last tag. The device key
// goes into deviceid, while codigo starts empty.
const std::string kCreated =
    std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n  <codigo />\n  <ativacao>0</ativacao>\n") +
    "  <deviceid>" + kKey + "</deviceid>\n  <currentversion>3.4.1.7</currentversion>\n</data>";

// A restore prints the parsed record anew instead of copying the backup's bytes, so the expected
// text needs the same treatment. The text has to parse, because the element is dereferenced
// straight away.
std::string formOf(const std::string& text) { return xmlFileForm(*parseXmlElement(text)); }

TEST(PlayerConfig, Loading) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::string result;                  // printed record, "" for none
    std::string configAfter;             // "config.xml" 8 s later
    std::string backupAfter = "(same)";  // "backup/config.xml" 8 s later
  };
  // An empty text for a file means that it is not there. The presence of a backup decides how an
  // unreadable config.xml ends: with a junk backup the search goes on to the cached playlist, with
  // no backup at all it stops and gives nothing. A record rebuilt from a playlist is not saved, so
  // the disk keeps what it had.
  const Case cases[] = {
      {"a good file", {{"config.xml", kGood}}, kGood, kGood, ""},
      {"a root not named data",
       {{"config.xml", "<cfg><ativacao>1</ativacao></cfg>"}},
       "<cfg><ativacao>1</ativacao></cfg>",
       "<cfg><ativacao>1</ativacao></cfg>",
       ""},
      {"created when absent", {}, kCreated, kCreated, kCreated},
      {"created when absent with an unusable backup and no cached playlist",
       {{"backup/config.xml", "<data>"}},
       kCreated,
       kCreated,
       kCreated},
      {"absent with a usable backup", {{"backup/config.xml", kBackup}}, kBackup, formOf(kBackup), kBackup},
      {"empty, repaired from the backup",
       {{"config.xml", ""}, {"backup/config.xml", kBackup}},
       kBackup,
       formOf(kBackup),
       kBackup},
      {"truncated, repaired from the backup",
       {{"config.xml", "<data><codigo>ABC</codigo><ativacao>1"}, {"backup/config.xml", kBackup}},
       kBackup,
       formOf(kBackup),
       kBackup},
      {"both unreadable: rebuilt from the cached playlist",
       {{"config.xml", "junk"}, {"backup/config.xml", "junk"}, {"cache_principal.xml", kPlaylist}},
       "<data><codigo>PL</codigo><ativacao>1</ativacao><usargpu>1</usargpu></data>",
       "junk",
       "junk"},
      {"rebuilt from the playlist's backup copy",
       {{"config.xml", "junk"},
        {"backup/config.xml", "junk"},
        {"cache_principal.xml", "<xml>"},
        {"backup/cache_principal.xml", kPlaylist}},
       "<data><codigo>PL</codigo><ativacao>1</ativacao><usargpu>1</usargpu></data>",
       "junk",
       "junk"},
      {"absent, unusable backup, usable cached playlist",
       {{"backup/config.xml", "junk"}, {"cache_principal.xml", kPlaylist}},
       "<data><codigo>PL</codigo><ativacao>1</ativacao><usargpu>1</usargpu></data>",
       "",
       "junk"},
      {"unreadable without a backup: nothing, even with a cached playlist",
       {{"config.xml", "junk"}, {"cache_principal.xml", kPlaylist}},
       "",
       "junk",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreRig rig;
    for (const auto& [path, text] : c.files) rig.put(path, text);
    const auto result = rig.config.carregarConfig();
    // Both sides are printed from parsed trees, so the spacing of the source text does not count.
    EXPECT_EQ(result ? printXml(*result) : "", c.result.empty() ? "" : printXml(*parseXmlElement(c.result)));
    // A restored record is written back 7.5 s after the load, between this stop at 7.4 s and the
    // next at 8.0 s. The later stop also leaves room for a save after two frames and its backup,
    // 0.4 + 7.5 = 7.9 s.
    rig.runFor(7.4);
    if (c.result == kBackup) {
      EXPECT_EQ(rig.text("config.xml"), c.files.count("config.xml") ? c.files.at("config.xml") : "")
          << "not before 7.5 s";
    }
    rig.runFor(0.6);
    EXPECT_EQ(rig.text("config.xml"), c.configAfter);
    EXPECT_EQ(rig.text("backup/config.xml"), c.backupAfter == "(same)" ? c.configAfter : c.backupAfter);
  }
}

TEST(PlayerConfig, TheRecordInPlace) {
  {
    StoreRig rig;
    // Junk without a backup gives no record, so the initialisation falls back to one that holds
    // just the device key as codigo.
    rig.put("config.xml", "junk");
    EXPECT_EQ(rig.config.Status_Ativacao_TV(), "0") << "before the load: the start value";
    rig.config._init_gerarConfig();
    EXPECT_TRUE(rig.config.Global_Config_Carregado);
    EXPECT_EQ(printXml(rig.config.Global_Config), "<data>\n  <codigo>" + kKey + "</codigo>\n</data>");
    EXPECT_EQ(rig.config.Status_Ativacao_TV(), "") << "no ativacao element";
    rig.runFor(10);
    EXPECT_EQ(rig.text("config.xml"), "junk") << "the minimal record waits for the next save";
  }
  {
    StoreRig rig;
    rig.put("config.xml", "<data><ativacao>2</ativacao></data>");
    rig.config._init_gerarConfig();
    EXPECT_EQ(rig.config.value("codigo"), "") << "a record lacking codigo stays unchanged";
    // Passing false reads the status without storing it, so Global_StatusAtivacaoTV keeps its
    // start value until the call without an argument.
    EXPECT_EQ(rig.config.Status_Ativacao_TV(false), "2");
    EXPECT_EQ(rig.config.Global_StatusAtivacaoTV, "0");
    EXPECT_EQ(rig.config.Status_Ativacao_TV(), "2");
    EXPECT_EQ(rig.config.Global_StatusAtivacaoTV, "2");
  }
}

TEST(PlayerConfig, SavingAndItsBackup) {
  StoreRig rig;
  rig.config._init_gerarConfig();
  // Lets the created record reach both config.xml and the backup, so that kCreated is the old
  // content in the checks below.
  rig.runFor(10);
  rig.config.setValue("ativacao", "1");
  rig.config.setValue("bgcolor", "#fff");
  const std::string saved = xmlFileForm(rig.config.Global_Config);
  rig.config.salvarConfig();
  // Two frames at 5 fps take 0.4 s; the checks stand at 0.39 s and 0.41 s.
  rig.runFor(0.39);
  EXPECT_EQ(rig.text("config.xml"), kCreated) << "two frames later";
  rig.runFor(0.02);
  EXPECT_EQ(rig.text("config.xml"), saved);
  // The backup is due at 0.4 + 7.5 = 7.9 s after the call; the checks stand at 7.86 s and 7.96 s.
  rig.runFor(7.45);
  EXPECT_EQ(rig.text("backup/config.xml"), kCreated) << "7.5 s after the write";
  rig.runFor(0.1);
  EXPECT_EQ(rig.text("backup/config.xml"), saved);

  rig.traceLines.clear();
  rig.config.salvarConfig();
  rig.config.salvarConfig();
  rig.runFor(0.5);
  EXPECT_EQ(std::count(rig.traceLines.begin(), rig.traceLines.end(), "3 _salvarConfig"), 2) << "calls are not merged";

  rig.config.setValue("ativacao", "0");
  rig.config.salvarConfig();
  // The save was accepted while the store was open, so this shows that the guard is asked again
  // when the write is due.
  rig.closing = true;
  rig.runFor(10);
  EXPECT_EQ(rig.text("config.xml"), saved) << "closing between the call and the write";
}

TEST(PlayerConfig, DeviceCodeForUrls) {
  StoreRig rig;
  rig.ctx.deviceKey = [] { return std::string(); };
  EXPECT_EQ(rig.config.getCodigoParaURL(), "");
  rig.ctx.deviceKey = [] { return kKey; };
  // The record's codigo differs from the device key on purpose, to show which of the two goes into
  // URLs.
  rig.put("config.xml", "<data><codigo>OTHER</codigo></data>");
  rig.config._init_gerarConfig();
  EXPECT_EQ(rig.config.getCodigoParaURL(), kKey);
}

}  // namespace
}  // namespace krw
