/*
 * Checks how a language is picked from the device's settings, that the six languages hold the same
 * set of messages, and that longer screen texts are put together from them. A rig feeds the table
 * its settings through callbacks, so a test changes a field and the next lookup sees it. The
 * choice is tested both as a plain function and through a lookup, and the composed texts are then
 * compared in English, word for word.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/ComposedMessages.h"
#include "shell/MessageTable.h"

namespace krw {
namespace {

// The message table with the device's language settings under the test's control.
struct LocaleRig {
  // Declared before the table, since members are built in this order and the callbacks handed to
  // the table read these two fields.
  std::string device;
  std::vector<std::string> preferred;
  MessageTable table{context()};

  ShellContext context() {
    ShellContext ctx;
    // The callbacks hold this and read the fields when called, not when made. They stay bound to
    // this one object: a copied rig would go on reading the fields of the old one.
    ctx.deviceLanguage = [this] { return device; };
    ctx.preferredLanguages = [this] { return preferred; };
    return ctx;
  }
};

const char* const kLanguages[] = {"pt", "en", "es", "fr", "id", "it"};

// Counts breaks, not lines: a text of two lines gives 1.
long lineBreaks(const std::string& s) { return std::count(s.begin(), s.end(), '\n'); }

TEST(MessageTable, LanguageChoice) {
  struct Case {
    const char* device;
    std::vector<std::string> preferred;
    const char* language;
  };
  // Letter case and form both matter: PT-BR and id-ID fall to en, while in-ID gives id. The
  // preferred language decides only at times: en-US with it-IT gives it, but en-US with pt-BR or
  // es stays en, and pt-PT keeps pt although it is preferred. With en-GB followed by it the result
  // is en, so the second entry does not count.
  const Case cases[] = {
      {"pt-BR", {}, "pt"},
      {"PT-BR", {}, "en"},
      {"pt_BR", {}, "en"},
      {"br", {}, "pt"},
      {"pt-PT", {"it"}, "pt"},
      {"pt", {"it"}, "pt"},
      {"en-US", {"it-IT"}, "it"},
      {"en-US", {"pt-BR"}, "en"},
      {"en-US", {"es"}, "en"},
      {"in", {"it"}, "it"},
      {"in-ID", {}, "id"},
      {"id", {}, "id"},
      {"id-ID", {}, "en"},
      {"id-ID", {"in"}, "id"},
      {"it-CH", {}, "it"},
      {"de-DE", {"it-SM"}, "it"},
      {"es-MX", {}, "en"},
      {"fr-BE", {}, "en"},
      {"es-US", {}, "es"},
      {"fr-CA", {"it"}, "fr"},
      {"en-GB", {"en-GB", "it"}, "en"},
      {"", {}, "en"},
      {"de", {""}, "en"},
  };
  for (const auto& c : cases) {
    LocaleRig rig;
    rig.device = c.device;
    rig.preferred = c.preferred;
    SCOPED_TRACE(std::string(c.device) + " / " + (c.preferred.empty() ? "(none)" : c.preferred[0]));
    // An empty string stands for having no preferred language. Only the first entry is passed
    // here, while the lookup below gets the whole list through the rig and must still arrive at
    // the same language.
    EXPECT_EQ(MessageTable::chooseLanguage(c.device, c.preferred.empty() ? "" : c.preferred[0]), c.language);
    EXPECT_EQ(rig.table.get_Locale_String("CARREGANDO"), rig.table.texts.at(c.language).at("CARREGANDO"));
  }
}

TEST(MessageTable, ChosenAnewAtEveryLookup) {
  LocaleRig rig;
  rig.device = "pt-BR";
  EXPECT_EQ(rig.table.get_Locale_String("CARREGANDO"), "CARREGANDO");
  // The table is the same one; a language remembered from the first lookup would give CARREGANDO
  // again.
  rig.device = "fr";
  EXPECT_EQ(rig.table.get_Locale_String("CARREGANDO"), "CHARGEMENT");
}

TEST(MessageTable, EveryKeyInEveryLanguage) {
  LocaleRig rig;
  const auto& keys = MessageTable::messageKeys();
  ASSERT_EQ(keys.size(), 42u);
  EXPECT_EQ(keys.front(), "CARREGANDO");
  EXPECT_EQ(keys.back(), "AUTOSTART_NOT_SUPPORTED");
  for (const char* lang : kLanguages) {
    const auto& texts = rig.table.texts.at(lang);
    // As long as the keys are distinct, this size and the search for each key below together rule
    // out an extra text in one language.
    EXPECT_EQ(texts.size(), 42u) << lang;
    for (const auto& key : keys) {
      // Has to stop the test, because at() on the next line throws for a key that is absent.
      ASSERT_TRUE(texts.count(key)) << lang << " " << key;
      EXPECT_FALSE(texts.at(key).empty()) << lang << " " << key;
    }
  }
  // Translations keep the Portuguese line breaks.
  for (const char* lang : {"es", "fr", "id", "it"})
    for (const auto& key : keys)
      EXPECT_EQ(lineBreaks(rig.table.texts.at(lang).at(key)), lineBreaks(rig.table.texts.at("pt").at(key)))
          << lang << " " << key;
}

TEST(MessageTable, CorporatePairingInstructionHasTwoLines) {
  LocaleRig rig;
  for (const char* lang : kLanguages) {
    const auto& text = rig.table.texts.at(lang).at("PARA_VEICULAR_DIGITE_CODIGO");
    EXPECT_EQ(lineBreaks(text), 1) << lang;
    EXPECT_EQ(text.find("http"), std::string::npos) << lang;
    EXPECT_EQ(text.find('('), std::string::npos) << lang;
  }
  rig.device = "it-IT";
  EXPECT_EQ(rig.table.get_Locale_String("PARA_VEICULAR_DIGITE_CODIGO"),
            "PER VISUALIZZARE I CONTENUTI SU QUESTA TV,\nINSERIRE QUESTO CODICE NEL PANNELLO DI CONTROLLO:");
}

TEST(MessageTable, UnknownKeyIsEmptyInEveryLanguage) {
  for (const char* device : {"pt", "en", "es", "fr", "in", "it"}) {
    LocaleRig rig;
    rig.device = device;
    EXPECT_EQ(rig.table.get_Locale_String("NO_SUCH_KEY"), "") << device;
  }
  // No fallback to English for a text that is missing or empty in the chosen language.
  LocaleRig rig;
  rig.device = "fr";
  // Two ways for a text to be lacking: present but empty, and gone with its key. Both come back as
  // an empty string.
  rig.table.texts["fr"]["AGUARDE"] = "";
  rig.table.texts["fr"].erase("LIMPANDO_CACHE");
  EXPECT_EQ(rig.table.get_Locale_String("AGUARDE"), "");
  EXPECT_EQ(rig.table.get_Locale_String("LIMPANDO_CACHE"), "");
}

TEST(ComposedMessages, Texts) {
  LocaleRig rig;
  rig.device = "en";
  const ComposedMessages m{rig.table};
  struct Case {
    std::string got, expected;
  };
  // The texts are composed while this array is filled, so the language must be set before it.
  // downloadLine takes a fraction: 0.125 is 12.5 percent and shows as 13, while 0 and 1.4 show no
  // percentage. packageProgress takes whole percent, and 100 switches to the installing text.
  const Case cases[] = {
      {m.loadingLine(27), "LOADING...\n\n(27%)"},
      {m.downloadLine(std::nullopt), "LOADING...\n\nDOWNLOADING CONTENT"},
      {m.downloadLine(0.125), "LOADING...\n\nDOWNLOADING CONTENT (13%)"},
      {m.downloadLine(0.0), "LOADING...\n\nDOWNLOADING CONTENT"},
      {m.downloadLine(1.4), "LOADING...\n\nDOWNLOADING CONTENT"},
      {m.connectionProblem(),
       "MAKE SURE THE INTERNET CONNECTION IS WORKING CORRECTLY...\nTRYING TO LOAD AGAIN...\n\n(content will play "
       "automatically as soon as there is a connection)"},
      {m.connectionProblemShort(),
       "MAKE SURE THE INTERNET CONNECTION IS WORKING CORRECTLY...\n\n(content will play automatically as soon as "
       "there is a connection)"},
      {m.serverProblem(),
       "THERE WAS A PROBLEM CONNECTING TO THE SERVERS...\nTRYING TO LOAD AGAIN...\n\n(if problem persists, contact "
       "support)"},
      {m.networkBlocked(),
       "MAKE SURE THERE ARE NO BLOCKS ON THE NETWORK...\nTRYING TO LOAD AGAIN...\n\n(if problem persists, contact "
       "support)"},
      {m.autoStartRequest(),
       "We need the permission for the App to automatically start with the system.\nIn the window that opens, select "
       "the App and then return here."},
      {m.packageDownloadStart(false), "DOWNLOADING UPDATE..."},
      {m.packageDownloadStart(true), "TRYING TO DOWNLOAD UPDATE AGAIN..."},
      {m.packageProgress(42), "DOWNLOADING UPDATE...\n\n(42%)"},
      {m.packageProgress(100), "INSTALLING UPDATE"},
      {m.withDots("LIMPANDO_CACHE"), "CLEARING CACHE..."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

}  // namespace
}  // namespace krw
