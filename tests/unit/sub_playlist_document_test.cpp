/*
 * Checks how the ttl text of a sub-playlist becomes a timer period, in two steps. Each XML row
 * goes through refreshMinutes, and that result is fed to refreshPeriodSeconds, so a row pins both
 * values. A last loop hands odd minutes straight to the second step, which has to hold without the
 * first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "playlist/SubPlaylistDocument.h"

namespace krw {
namespace {

// The refresh period of a sub-playlist document, in minutes and in timer seconds.
TEST(SubPlaylistDocument, RefreshMinutesAndPeriod) {
  // A ttl of 7.9 stays 7.9 minutes but gives 7 * 60 = 420 seconds: the fraction is dropped only in
  // the second step. Without an item the ttl is ignored, so 15 gives 2 minutes.
  struct Case {
    const char* xml;
    double minutes;
    double seconds;
  } cases[] = {
      {"<s><ttl>15</ttl><items><item/></items></s>", 15, 900},
      {"<s><ttl>7.9</ttl><items><item/></items></s>", 7.9, 420},
      {"<s><ttl>0x0A</ttl><items><item/></items></s>", 10, 600},
      {"<s><ttl> 3 </ttl><items><item/></items></s>", 3, 180},
      {"<s><items><item/></items></s>", 5, 300},
      {"<s><ttl></ttl><items><item/></items></s>", 5, 300},
      {"<s><ttl>15</ttl><items/></s>", 2, 120},
      {"<s><ttl>15</ttl></s>", 2, 120},
      {"<s><ttl>0</ttl><items><item/></items></s>", 5, 300},
      {"<s><ttl>0.9</ttl><items><item/></items></s>", 5, 300},
      {"<s><ttl>-4</ttl><items><item/></items></s>", 5, 300},
      {"<s><ttl>nan</ttl><items><item/></items></s>", 5, 300},
      {"<s><ttl>1e300</ttl><items><item/></items></s>", 5, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(c.xml));
    const double minutes = refreshMinutes(doc.document_element());
    EXPECT_DOUBLE_EQ(minutes, c.minutes);
    EXPECT_DOUBLE_EQ(refreshPeriodSeconds(minutes), c.seconds);
  }
  // Whatever the caller passes, a timer never runs faster than once a minute.
  for (const double odd : {0.0, -1.0, 0.5, std::nan(""), 1e300}) EXPECT_DOUBLE_EQ(refreshPeriodSeconds(odd), 300);
}

}  // namespace
}  // namespace krw
