#include <gtest/gtest.h>

#include "platform/web/PageArguments.h"

namespace krw {
namespace {

std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A page message holds a few scalars: what is too long or nested too deep is refused before it
// is parsed, with the reason; what passes keeps its scalars and turns a nested value into text.
TEST(PageArguments, TakesScalarsAndRefusesWhatIsLongOrDeep) {
  struct Case {
    const char* name;
    std::string json;
    bool taken;
    const char* why;  // part of the reason given for a refusal
  } cases[] = {
      {"five scalars", R"(["webvideo","play",1,30.5,"1"])", true, ""},
      {"one nested level", R"(["gifinwebview",[1,"]]]]"],{"a":"[["},2])", true, ""},
      {"brackets in a text", R"(["[[[[","{{{{"])", true, ""},
      {"three levels", R"(["x",[["deep"]]])", false, "nested"},
      {"200000 levels", nested(200000), false, "longer"},
      {"2000 levels", nested(2000), false, "nested"},
      {"a long text", "[\"" + std::string(kPageArgumentsMaxBytes, 'a') + "\"]", false, "longer"},
      {"an object", R"({"kind":"webvideo"})", false, "array"},
      {"no JSON", "js_to_as(", false, "array"},
      {"a lone surrogate", R"(["\ud800"])", false, "array"},
  };
  for (const auto& c : cases) {
    std::string why;
    const auto values = decodePageArguments(c.json, &why);
    EXPECT_EQ(values.has_value(), c.taken) << c.name;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
  }
  const auto values = decodePageArguments(R"(["gifinwebview",[1,{"a":2}],2,true,null])", nullptr);
  EXPECT_FALSE(values) << "an object in an array in the message is three levels deep";
  const auto taken = decodePageArguments(R"(["gifinwebview",[1,"x"],2,true,null])", nullptr);
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->size(), 5u);
  EXPECT_EQ(std::get<std::string>((*taken)[0]), "gifinwebview");
  EXPECT_EQ(std::get<std::string>((*taken)[1]), R"([1,"x"])");
  EXPECT_EQ(std::get<double>((*taken)[2]), 2);
  EXPECT_EQ(std::get<bool>((*taken)[3]), true);
  EXPECT_TRUE(std::holds_alternative<std::monostate>((*taken)[4]));
}

}  // namespace
}  // namespace krw
