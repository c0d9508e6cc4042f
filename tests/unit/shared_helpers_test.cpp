/*
 * Checks small text, array, map and encoding helpers, the parser for a resume point, and a flag
 * that can be set for a while. The helper and parser checks are plain pairs of input and result
 * that share no state. The flag check is one running story: its count of listener calls carries
 * over from step to step, so the steps depend on their order.
 */
#include <gtest/gtest.h>

#include <map>

#include "shell/ClosingFlag.h"
#include "shell/SharedHelpers.h"
#include "upkeep/ResumePoint.h"

namespace krw {
namespace {

TEST(SharedHelpers, TextSearches) {
  EXPECT_TRUE(text_exists_in("MXQ Pro 4K", "MXQ"));
  EXPECT_FALSE(text_exists_in("mxq", "MXQ"));
  EXPECT_TRUE(text_exists_in("anything", ""));
  EXPECT_TRUE(text_exists_in("", ""));
  EXPECT_FALSE(text_exists_in_array("anything", {}));
  EXPECT_TRUE(text_exists_in_array("Amazon AFTMM", {"Google", "Amazon"}));
  EXPECT_FALSE(text_exists_in_array("Amazon", {"Google", "amazon"}));
}

// A key past the end, a negative key and a key whose entry is empty text give 0. In gap, key 1
// holds empty text and gives 0, while key 2 is kept. An empty array gives 0 too, so 0 does not
// prove that an entry exists.
TEST(SharedHelpers, ArrayKeyWrapsAround) {
  const std::vector<std::string> two{"a", "b"};
  const std::vector<std::string> gap{"a", "", "c"};
  EXPECT_EQ(get_new_array_key_from_array(two, 1), 1);
  EXPECT_EQ(get_new_array_key_from_array(two, 2), 0);
  EXPECT_EQ(get_new_array_key_from_array(gap, 1), 0);
  EXPECT_EQ(get_new_array_key_from_array(gap, 2), 2);
  EXPECT_EQ(get_new_array_key_from_array(two, -1), 0);
  EXPECT_EQ(get_new_array_key_from_array({}, 0), 0);
}

TEST(SharedHelpers, ObjectLength) {
  const std::map<std::string, int> record{{"0", 1}, {"name", 2}};
  const std::map<std::string, int>* missing = nullptr;
  EXPECT_EQ(getObjectLength(record), 2u);
  EXPECT_EQ(getObjectLength(std::map<std::string, int>{}), 0u);
  EXPECT_EQ(getObjectLength(missing), 0u);
}

TEST(SharedHelpers, Base64OfTextInSeventySixColumns) {
  // 57 characters make exactly one full line, which still ends in a line break.
  std::string line;
  for (int i = 0; i < 19; ++i) line += "YWFh";
  EXPECT_EQ(base64_encode(std::string(57, 'a')), line + "\n");
  const std::string two = base64_encode(std::string(58, 'a'));
  // 58 bytes are one full line of 57 and one byte over: 76 characters, a line break, then YQ==.
  // The short last line gets no break.
  EXPECT_EQ(two.size(), 76u + 1 + 4);
  EXPECT_EQ(two.substr(76), "\nYQ==");
  // Each character is one byte: an e with acute accent is 0xE9, not its two UTF-8 bytes.
  EXPECT_EQ(base64_encode("\xC3\xA9"), "6Q==");
  EXPECT_EQ(base64_encode(""), "");
}

TEST(SharedHelpers, VersionTag) {
  EXPECT_EQ(versionTag("5.2.14"), "5_2");
  EXPECT_EQ(versionTag("5.2"), "5");
  EXPECT_EQ(versionTag("5"), "");
  EXPECT_EQ(versionTag(""), "");
  EXPECT_EQ(versionTag("1.0.0.7"), "1_0.0");
}

TEST(ResumePoint, Parse) {
  struct Case {
    const char* text;
    std::optional<ResumePoint> expected;
  } cases[] = {
      {"L::4::2", ResumePoint{"L", 4, 2}},
      {"L", ResumePoint{"L", 0, 0}},
      {"L::4", ResumePoint{"L", 4, 0}},
      {"L::x::2", ResumePoint{"L", 0, 2}},
      {"L::4a::2", ResumePoint{"L", 0, 2}},
      {"L::-3::2", ResumePoint{"L", 0, 2}},
      {"L::::7", ResumePoint{"L", 0, 7}},
      {"L::99999999999::1", ResumePoint{"L", 0, 1}},
      {"L::4::2\n", ResumePoint{"L", 4, 2}},
      {"::1::1", ResumePoint{"", 1, 1}},
      {"", std::nullopt},
  };
  // A number that is not plain digits or is too large reads as 0 and leaves the other fields
  // alone: L::4a::2 still keeps its 2.
  for (const auto& c : cases) {
    const auto got = parseResumePoint(c.text);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->uidList, c.expected->uidList) << c.text;
    EXPECT_EQ(got->savedIndex, c.expected->savedIndex) << c.text;
    EXPECT_EQ(got->savedIndexSubItem, c.expected->savedIndexSubItem) << c.text;
  }
}

TEST(ClosingFlag, AutomaticClearUndoesOnlyItsOwnSetting) {
  ClosingFlag flag;
  int cleared = 0;
  flag.onCleared([&] { ++cleared; });
  EXPECT_FALSE(flag);

  auto a = flag.setTemporarily();
  EXPECT_TRUE(flag);
  flag.undo(a);
  EXPECT_FALSE(flag);
  EXPECT_EQ(cleared, 1);

  // Set for good meanwhile: the clear leaves it set.
  auto b = flag.setTemporarily();
  flag = true;
  // The lasting write came after b, so undoing b neither clears the flag nor calls the listener.
  flag.undo(b);
  EXPECT_TRUE(flag);
  EXPECT_EQ(cleared, 1);

  // Two automatic settings: the flag stays until the second is undone.
  flag = false;
  EXPECT_EQ(cleared, 2);
  auto c = flag.setTemporarily();
  auto d = flag.setTemporarily();
  flag.undo(c);
  EXPECT_TRUE(flag);
  flag.undo(d);
  EXPECT_FALSE(flag);
  EXPECT_EQ(cleared, 3);

  // A write of false clears every setting; a late undo changes nothing.
  auto e = flag.setTemporarily();
  flag = false;
  EXPECT_EQ(cleared, 4);
  flag.undo(e);
  EXPECT_FALSE(flag);
  EXPECT_EQ(cleared, 4);
}

}  // namespace
}  // namespace krw
