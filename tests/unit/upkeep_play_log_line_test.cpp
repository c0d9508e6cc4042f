#include <gtest/gtest.h>

#include "content-server/PlayLog.h"
#include "platform/codec/Base64.h"
#include "upkeep/FirstNonEmpty.h"
#include "upkeep/PlayLogLine.h"

namespace krw {
namespace {

using server::PlayLog;

TEST(PlayLogLine, AnyTextKeepsToOneLineAndSplitsBackExactly) {
  struct Case {
    const char* name;
    std::string timestamp;
    std::string msg;
  } cases[] = {
      {"plain", "Thu Jan 1 00:00:00 GMT+0000 2026", "item-7"},
      {"record separators inside", "Thu Jan 1 00:00:00 GMT+0000 2026", "a#b;c;"},
      {"line feed", "t", "first line\nsecond line"},
      {"carriage return and line feed", "t", "a\r\nb\r"},
      {"percent and a written escape", "t", "100% and %0A literally"},
      {"a hash in the timestamp", "12#34", "x"},
      {"UTF-8 and control bytes", "t", std::string("caf\xc3\xa9 \x01\x7f")},
      {"only separators", "#;", "#;\n"},
  };
  for (const auto& c : cases) {
    const std::string line = playLogLine(c.timestamp, c.msg);
    EXPECT_EQ(line.find('\n'), std::string::npos) << c.name;
    EXPECT_EQ(line.find('\r'), std::string::npos) << c.name;
    const auto parsed = PlayLog::parseLogFile(line + "\n");
    ASSERT_EQ(parsed.size(), 1u) << c.name;
    EXPECT_EQ(parsed[0].timestamp, c.timestamp) << c.name;
    EXPECT_EQ(parsed[0].msg, c.msg) << c.name;
  }
}

TEST(PlayLogLine, OrdinaryMessagesKeepTheirPlainForm) {
  const std::string status = fromObject_toJSON_B64({{"MSG", "#startingplay"}, {"TL", "0"}});
  EXPECT_EQ(playLogLine("Thu Jan 1 00:00:00 GMT+0000 2026", status),
            "Thu Jan 1 00:00:00 GMT+0000 2026#" + status + ";");
  EXPECT_EQ(playLogLine("1767225600000", "a;b#c"), "1767225600000#a;b#c;");
}

TEST(PlayLogLine, AFileOfSeveralLinesWithAnEmptyLineAndOneWithoutEnd) {
  const std::string file = playLogLine("t1", "one") + "\n\n" + playLogLine("t2", "two\nlines") + "\n" + "t3#three;";
  const auto parsed = PlayLog::parseLogFile(file);
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[0].msg, "one");
  EXPECT_EQ(parsed[1].msg, "two\nlines");
  EXPECT_EQ(parsed[2].timestamp, "t3");
  EXPECT_EQ(parsed[2].msg, "three");
}

TEST(StatusMessage, DecodesToExactlyMsgAndTl) {
  for (const char* text : {"#loadingapp", "#reloadingapp", "#startingplay", "#restartingplay", "#takingscreenshot#c"}) {
    const std::string b64 = fromObject_toJSON_B64({{"MSG", text}, {"TL", "0"}});
    EXPECT_EQ(b64.find('\n'), std::string::npos) << text;
    const auto json = base64Decode(b64);
    ASSERT_TRUE(json) << text;
    EXPECT_EQ(*json, std::string("{\"MSG\":\"") + text + "\",\"TL\":\"0\"}");
  }
}

TEST(StatusMessage, LongRecordsBreakAfterEvery76Characters) {
  const std::string b64 = fromObject_toJSON_B64({{"MSG", std::string(100, 'x')}, {"TL", "0"}});
  ASSERT_GT(b64.size(), 77u);
  EXPECT_EQ(b64[76], '\n');
}

TEST(FirstNonEmpty, PicksInArgumentOrder) {
  EXPECT_EQ(getFirstNonEmpty({"", "", "global"}), "global");
  EXPECT_EQ(getFirstNonEmpty({"photos", "cat", "global"}), "photos");
  EXPECT_EQ(getFirstNonEmpty({"", "cat", "global"}), "cat");
  EXPECT_EQ(getFirstNonEmpty({"", ""}), std::nullopt);
  EXPECT_EQ(getFirstNonEmpty({}), std::nullopt);
}

}  // namespace
}  // namespace krw
