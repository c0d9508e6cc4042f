#include <gtest/gtest.h>

#include "content-server/PlayLog.h"
#include "platform/codec/Base64.h"
#include "upkeep/FirstNonEmpty.h"
#include "upkeep/PlayLogLine.h"

namespace krw {
namespace {

using server::PlayLog;

// The message is written as it is, except that a line break becomes a blank: one message, one
// line, and a server reading the plain form gets the text back.
TEST(PlayLogLine, MessagesStayPlainAndOnOneLine) {
  struct Case {
    const char* name;
    std::string msg;
    std::string written;  // what the server reads back
  } cases[] = {
      {"plain", "item-7", "item-7"},
      {"record separators inside", "a#b;c;", "a#b;c;"},
      {"a percent sign", "50% off", "50% off"},
      {"a written escape", "100% and %0A literally", "100% and %0A literally"},
      {"line feed", "first line\nsecond line", "first line second line"},
      {"carriage return and line feed", "a\r\nb\r", "a  b "},
      {"UTF-8 and control bytes", std::string("caf\xc3\xa9 \x01\x7f"), std::string("caf\xc3\xa9 \x01\x7f")},
      {"only separators", "#;\n", "#; "},
  };
  const std::string timestamp = "Thu Jan 1 00:00:00 GMT+0000 2026";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = playLogLine(timestamp, c.msg);
    EXPECT_EQ(line, timestamp + "#" + c.written + ";");
    const auto parsed = PlayLog::parseLogFile(line + "\n");
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].timestamp, timestamp);
    EXPECT_EQ(parsed[0].msg, c.written);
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
  EXPECT_EQ(parsed[1].msg, "two lines");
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
