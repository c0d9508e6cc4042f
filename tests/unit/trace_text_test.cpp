#include <gtest/gtest.h>

#include <optional>

#include "shell/DateText.h"
#include "shell/Trace.h"
#include "shell/TraceRedactor.h"
#include "shell/TraceText.h"

namespace krw {
namespace {

constexpr int64_t kMay1st2024_140509Utc = 1714572309000;

TEST(DateText, Forms) {
  struct Case {
    int64_t ms;
    int offset;
    const char* text;
    const char* day;
  } cases[] = {
      {kMay1st2024_140509Utc, 0, "Wed May 1 14:05:09 GMT+0000 2024", "2024-05-01"},
      {kMay1st2024_140509Utc, 120, "Wed May 1 16:05:09 GMT+0200 2024", "2024-05-01"},
      // A negative offset with minutes, across midnight into the previous day.
      {kMay1st2024_140509Utc - 12 * 3600000LL, -210, "Tue Apr 30 22:35:09 GMT-0330 2024", "2024-04-30"},
      {0, 0, "Thu Jan 1 00:00:00 GMT+0000 1970", "1970-01-01"},
      // Before the epoch, the millisecond part must not round the second up.
      {-1, 0, "Wed Dec 31 23:59:59 GMT+0000 1969", "1969-12-31"},
      {951782400000, 0, "Tue Feb 29 00:00:00 GMT+0000 2000", "2000-02-29"},
      {1767225599999, 0, "Wed Dec 31 23:59:59 GMT+0000 2025", "2025-12-31"},
      {1767225600000, 330, "Thu Jan 1 05:30:00 GMT+0530 2026", "2026-01-01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dateText(c.ms, c.offset), c.text) << c.ms;
    EXPECT_EQ(dayText(c.ms, c.offset), c.day) << c.ms;
  }
}

TEST(DateText, LocalFormFollowsTheProcessTimeZone) {
  const int64_t ms = kMay1st2024_140509Utc;
  EXPECT_EQ(localDateText(ms), dateText(ms, localUtcOffsetMinutes(ms)));
}

TEST(TraceLine, LevelsLabelsAndThresholds) {
  EXPECT_EQ(traceLevelOf("error"), 1);
  EXPECT_EQ(traceLevelOf("debug"), 2);
  EXPECT_EQ(traceLevelOf("info"), 3);
  EXPECT_EQ(traceLevelOf("INFO"), 0);
  EXPECT_STREQ(traceLabel(1), "ERROR");
  EXPECT_STREQ(traceLabel(2), "DEBUG");
  EXPECT_STREQ(traceLabel(3), "INFO");
  EXPECT_STREQ(traceLabel(7), "ERROR");
  EXPECT_STREQ(traceLabel(0), "ERROR");

  struct Case {
    int threshold, level;
    bool written;
  } cases[] = {{4, 7, true},  {4, 1, true},  {4, 3, true},   {2, 2, true}, {2, 3, false},
               {2, 1, false}, {0, 1, false}, {-1, 4, false}, {3, 0, false}};
  for (const auto& c : cases) EXPECT_EQ(traceSelects(c.threshold, c.level), c.written) << c.threshold << "/" << c.level;
}

TEST(TraceLine, Form) {
  const std::string date = "Wed May 1 14:05:09 GMT+0200 2024";
  EXPECT_EQ(traceLine(date, 3, "text_exists_in() -> true"), date + " > INFO: text_exists_in() -> true");
  EXPECT_EQ(traceLine(date, 9, ""), date + " > ERROR: ");
  EXPECT_EQ(traceValues(std::string("a"), true, false, 12, -3L, 1.5, 2.0, "z", std::optional<int>()),
            "a true false 12 -3 1.5 2 z null");
  // An empty value still takes its place between blanks.
  EXPECT_EQ(traceValues("", "b"), " b");
  EXPECT_EQ(traceValues(), "");
}

TEST(TraceRedactor, MasksSecretsAndFileTextsWhileHeld) {
  TraceRedactor r;
  r.addSecret("0123456789abcdef0123456789abcdef");
  r.addSecret("pw");
  r.addSecret("pw-long");
  EXPECT_EQ(r.scrub("key=0123456789abcdef0123456789abcdef&x=1"), "key=***&x=1");
  EXPECT_EQ(r.scrub("user:pw-long@host pw"), "user:***@host ***");

  const std::string config =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data><codigo>ABCDEFGHIJKLMNOP</codigo></data>";
  {
    auto hold = r.holdFileText(config);
    EXPECT_EQ(r.scrub("writing " + config), "writing ***");
    EXPECT_EQ(r.scrub("start " + config.substr(0, 60) + "..."), "start ***" + config.substr(48, 12) + "...");
    // Texts too short to be told apart from ordinary words are not held.
    auto shortHold = r.holdFileText("1");
    EXPECT_EQ(r.scrub("wrote 1"), "wrote 1");
  }
  EXPECT_EQ(r.scrub("after " + config.substr(0, 20)), "after " + config.substr(0, 20));
}

TEST(IsValidXML, Cases) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"", false},
      {"plain text", false},
      {"<a>", false},
      {"<a/><b/>", false},
      {"<a/>", true},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data><x>1</x></data>", true},
      {"<!-- note -->\n  <data/>\n<?pi x?>  ", true},
      {"<data/> trailing", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidXML(c.text), c.valid) << c.text;

  pugi::xml_document doc;
  doc.load_string("<data><x>1</x></data>");
  EXPECT_TRUE(isValidXML(doc.document_element()));
  EXPECT_FALSE(isValidXML(doc.document_element().first_child().first_child()));  // the text "1"
}

}  // namespace
}  // namespace krw
