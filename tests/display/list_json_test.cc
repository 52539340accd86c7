// The list as JSON, parsed back and compared field by field with the lines it came from.
#include "display/list_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/board.h"
#include "support/json.h"

namespace tally::display {
namespace {

using tally::testing::JsonValue;
using tally::testing::ParseJson;

void ExpectSameList(const list::ListLines& lines, const std::string& json) {
  const std::optional<JsonValue> document = ParseJson(json);
  ASSERT_TRUE(document.has_value()) << json;
  const JsonValue& callers = (*document)["callers"];
  std::size_t at = 0;
  for (std::size_t place = 0; place < lines.size(); ++place) {
    if (lines[place].empty()) continue;
    SCOPED_TRACE(place + 1);
    ASSERT_LT(at, callers.items.size());
    const JsonValue& caller = callers.items[at++];
    EXPECT_EQ(caller["place"].number, static_cast<double>(place + 1));
    const std::vector<std::string> fields = tally::testing::ListLineFields(lines[place]);
    const char* names[] = {"name", "from", "time", "date", "bps", "ec", "node"};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(caller[names[i]].text, fields[i]) << names[i];
  }
  EXPECT_EQ(at, callers.items.size());
}

TEST(ListAsJsonTest, TheExampleListWithTypedNode) {
  input::ConfigRecord config;
  config.bbsTitle = "  The Marigold Garden BBS";
  list::ListLines lines = {"LUCY ORTIZ_PINE RIDGE, WA_ 1:05 PM_Dec 22_14400_EC_1",
                           "SAM BROWN_OAKDALE, CA_ 8:14 AM_Dec 22_ 2400_  _2"};
  const std::string json = ListAsJson(config, lines);
  ExpectSameList(lines, json);
  const JsonValue document = *ParseJson(json);
  EXPECT_EQ(document["board"].text, "The Marigold Garden BBS");
  EXPECT_EQ(document["callers"].items[0]["nodeNumber"].number, 1);
  EXPECT_EQ(document["callers"].items[1]["ec"].text, "");
}

TEST(ListAsJsonTest, AnyBytesShortLinesAndGapsStayValidAndWhole) {
  // Every byte a list line can hold (all but CR and the end-of-file mark, which end lines, and
  // "_", which separates fields), spread over the fields of the lines.
  const std::string bytes = tally::testing::EveryByteBut("\r\x1A_");
  list::ListLines lines;
  for (std::size_t i = 0; i < 7; ++i) {
    std::string line;
    for (std::size_t field = 0; field < 7; ++field) {
      line += bytes.substr((i * 7 + field) * 5 % bytes.size(), 5) + "_";
    }
    lines[i] = line.substr(0, 80);
  }
  lines[7] = "ONLY A NAME";              // a short line
  lines[8] = "NAME__EMPTY FIELD_X";     // an empty field: the rest read one place left
  input::ConfigRecord config;
  config.bbsTitle = "A\x01\"\\\xB0 title";
  const std::string json = ListAsJson(config, lines);
  ExpectSameList(lines, json);
  EXPECT_EQ((*ParseJson(json))["board"].text, "A\x01\"\\\xE2\x96\x91 title");
  EXPECT_EQ((*ParseJson(json))["callers"].items[7]["nodeNumber"].kind, JsonValue::Kind::kNull);
}

// A line with no field, as an editor leaves (a bare LF, blanks, only separators), is no caller.
TEST(ListAsJsonTest, ALineWithNoFieldIsNoCaller) {
  const list::ListLines lines = {"\n", "", "   ", "______", "SAM BROWN_OAKDALE, CA_ 8:14 AM_Dec 22_ 2400_  _2"};
  const JsonValue document = *ParseJson(ListAsJson({}, lines));
  ASSERT_EQ(document["callers"].items.size(), 1u);
  EXPECT_EQ(document["callers"].items[0]["place"].number, 5);
  EXPECT_EQ(document["callers"].items[0]["name"].text, "SAM BROWN");
}

TEST(ListAsJsonTest, AnEmptyList) {
  const std::optional<JsonValue> document = ParseJson(ListAsJson({}, {}));
  ASSERT_TRUE(document.has_value());
  EXPECT_TRUE((*document)["callers"].items.empty());
}

}  // namespace
}  // namespace tally::display
