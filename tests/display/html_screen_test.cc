// The web page of the colour screen: self-contained, 20 rows of 79 characters in layers, the
// glyphs over the backgrounds, each cell in the colours of the screen's model.
#include "display/html_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/list_screen.h"
#include "util/colour_table.h"

namespace tally::display {
namespace {

// What a PC screen shows of the model: each stretch in its attribute's colours, which go on
// where a stretch sets none; the colour screen's line ends give the terminal's own back.
TEST(ScreenCellsTest, EachStretchInItsAttributesColours) {
  Screen screen;
  screen.lines = {{"\x03", {{14, "A"}, {kNoColour, "B"}, {16 * 7 + 4, "C"}}, ""},
                  {"", {{kNoColour, "D"}}, ""},
                  {"", {}, ""}};
  const std::vector<CellRow> rows = Cells(screen);
  ASSERT_EQ(rows.size(), 3u);
  const auto colours = [&](std::size_t row, std::size_t column) {
    return std::to_string(rows[row][column].foreground) + "/" +
           std::to_string(rows[row][column].background) + rows[row][column].byte;
  };
  EXPECT_EQ(colours(0, 0), "14/0A");
  EXPECT_EQ(colours(0, 1), "14/0B");
  EXPECT_EQ(colours(0, 2), "4/7C");
  EXPECT_EQ(colours(0, 3), "7/0 ");  // the rest of the row: blank, the terminal's colours
  EXPECT_EQ(colours(1, 0), "7/0D");  // after the reset at the line's end
  screen.colour = false;             // a plain screen resets nothing
  EXPECT_EQ(Cells(screen)[1][0].foreground, 4);
}

// The text of one layer's <pre>, tags dropped and the three entities decoded, as rows.
std::vector<std::string> PreRows(const std::string& html, const std::string& layer) {
  const std::string tag = "<pre class=\"" + layer + "\"";
  const std::size_t start = html.find('>', html.find(tag)) + 1;
  const std::string pre = html.substr(start, html.find("</pre>", start) - start);
  std::string text;
  for (std::size_t i = 0; i < pre.size(); ++i) {
    if (pre[i] == '<') {
      i = pre.find('>', i);
    } else if (pre.compare(i, 5, "&amp;") == 0) {
      text += '&';
      i += 4;
    } else if (pre.compare(i, 4, "&lt;") == 0 || pre.compare(i, 4, "&gt;") == 0) {
      text += pre[i + 1] == 'l' ? '<' : '>';
      i += 3;
    } else {
      text += pre[i];
    }
  }
  std::vector<std::string> rows(1);
  for (const char c : text) {
    if (c == '\n') {
      rows.emplace_back();
    } else {
      rows.back() += c;
    }
  }
  return rows;
}

// Characters, not bytes: every UTF-8 sequence counts once.
std::size_t Characters(const std::string& utf8) {
  std::size_t count = 0;
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

TEST(RenderHtmlPageTest, TwentyRowsOfSeventyNineInOneSelfContainedPage) {
  input::ConfigRecord config;
  config.bbsTitle = "Bits & <Bytes> \xB1";
  input::ApplyConfigLine(config, 11, "10");  // the frame: attribute 9
  const list::ListLines lines = {"A <B> & C_HERE_ 1:00 PM_Jan 01_2400_EC_1"};
  const std::string html = RenderHtmlPage(config, lines);
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n"));
  EXPECT_NE(html.find("<title>Bits &amp; &lt;Bytes&gt; \xE2\x96\x92: Last Ten Callers</title>"),
            std::string::npos);
  for (const char* external : {"http", "src=", "<link", "@import", "url(", "<script"}) {
    EXPECT_EQ(html.find(external), std::string::npos) << external;
  }
  // Three layers of 20 rows of 79: the backgrounds (blanks), the blocks, and the letters over
  // them, each blank where another draws.
  const std::vector<std::string> rows = PreRows(html, "text");
  const std::vector<std::string> blocks = PreRows(html, "blocks");
  ASSERT_EQ(rows.size(), kScreenLines);
  ASSERT_EQ(blocks.size(), kScreenLines);
  for (std::size_t row = 0; row < kScreenLines; ++row) {
    EXPECT_EQ(Characters(rows[row]), 79u) << rows[row];
    EXPECT_EQ(Characters(blocks[row]), 79u) << blocks[row];
  }
  const std::vector<std::string> backgrounds = PreRows(html, "back");
  EXPECT_EQ(backgrounds, std::vector<std::string>(kScreenLines, std::string(79, ' ')));
  // The frame's half and whole blocks are boxes of blanks, a stretch of one colour a box; any
  // other block character is a glyph.
  EXPECT_EQ(blocks[4], std::string(79, ' '));
  EXPECT_NE(html.find("<span class=\"f9 lower\">" + std::string(79, ' ') + "</span>\n"),
            std::string::npos);
  EXPECT_NE(html.find("\n<span class=\"f9 whole\"> </span>"), std::string::npos);
  EXPECT_NE(blocks[1].find("\xE2\x96\x92"), std::string::npos) << blocks[1];
  EXPECT_EQ(rows[4], std::string(79, ' '));
  EXPECT_TRUE(rows[7].starts_with(" A <B> & C ")) << rows[7];
  EXPECT_EQ(blocks[7].substr(0, 11), std::string(11, ' '));
}

// On a phone, each caller a line of text: his fields, escaped, a speed in bps with its EC flag
// and a word such as LOCAL as it stands, said once, in the colours of his row on the screen.
TEST(RenderHtmlPageTest, ThePhonesListHoldsEachCallersFields) {
  input::ConfigRecord config;
  input::ApplyConfigLine(config, 13, "12");  // odd rows: attribute 11
  input::ApplyConfigLine(config, 14, "9");   // even rows: 8
  const list::ListLines lines = {"A <B> & C_HERE_ 1:00 PM_Jan 01_2400_EC_1",
                                 "THE SYSOP_LOCAL_11:58 PM_Dec 21_LOCAL_  _0", "______",
                                 " _ _ _ _ _ _ "};
  const std::string html = RenderHtmlPage(config, lines);
  const std::size_t list = html.find("<ol>");
  ASSERT_NE(list, std::string::npos);
  const std::string items = html.substr(list, html.find("</ol>") - list);
  EXPECT_NE(items.find("<li class=\"f11 b0\"><span class=\"name\">A &lt;B&gt; &amp; C</span> <span "
                       "class=\"from\">HERE</span> <span class=\"time\">1:00 PM</span> <span "
                       "class=\"date\">Jan 01</span> <span class=\"bps\">2400 bps EC</span> <span "
                       "class=\"node\">node 1</span></li>"),
            std::string::npos)
      << items;
  EXPECT_NE(items.find("<span class=\"name\">THE SYSOP</span> <span class=\"time\">11:58 PM</span> "
                       "<span class=\"date\">Dec 21</span> <span class=\"bps\">LOCAL</span> "
                       "<span class=\"node\">node 0</span>"),
            std::string::npos)
      << items;
  // A line of empty fields shows none of them: no unit, no "node" without its number.
  const std::string empty = "<li class=\"f11 b0\"><span class=\"name\"></span></li>\n";
  EXPECT_NE(items.find(empty + "<li class=\"f8 b0\"><span class=\"name\"></span></li>\n"),
            std::string::npos)
      << items;
  EXPECT_EQ(std::count(items.begin(), items.end(), '\n'), 5) << "a line for an empty place";
}

// With the history, each list row's call number in the column beside the screen, on the row's
// own line; nothing beside a row whose call the history lacks.
TEST(RenderHtmlPageTest, EachCallsNumberBesideItsRow) {
  input::ConfigRecord config;
  const list::ListLines lines = {"A_HERE_ 1:00 PM_Jan 01_2400_EC_1",
                                 "B_THERE_ 2:00 PM_Jan 01_2400_EC_1"};
  list::HistorySummary history;
  history.any = true;
  history.total = 1234;
  history.listed[0].known = true;
  history.listed[0].call.number = 1234;
  PageOfBoard about;
  about.history = &history;
  const std::string html = RenderHtmlPage(config, lines, about);
  const std::vector<std::string> numbers = PreRows(html, "numbers f7 b0");
  ASSERT_EQ(numbers.size(), kScreenLines + 1) << "a line end after <pre>, which the parser drops";
  EXPECT_EQ(numbers[1 + 7], "#1,234");  // the screen's eighth row: the list's first
  EXPECT_EQ(numbers[1 + 8], "");
  for (std::size_t line = 0; line <= 7; ++line) EXPECT_EQ(numbers[line], "") << line;
  EXPECT_EQ(RenderHtmlPage(config, lines).find("numbers"), std::string::npos);
}

}  // namespace
}  // namespace tally::display
