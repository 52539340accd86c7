// The web page as a person sees it in a real browser: every glyph whole, however the rows
// below it are coloured; the screen in the middle of a wide window; on a phone's narrow one,
// the callers as text to read, and nothing to scroll sideways.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/png.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

bool BrowserInstalled() { return std::system("command -v chromium >/dev/null") == 0; }

std::string Chromium(const ScratchDir& dir, const std::string& options, const std::string& page) {
  return "HOME=" + dir.path() + " timeout 60 chromium --headless --no-sandbox --disable-gpu " +
         "--hide-scrollbars " + options + " file://" + dir.PathOf(page) + " 2>/dev/null";
}

// The page as a browser window of that size shows it, on a screen of that many device pixels
// to the CSS pixel.
std::optional<Image> Screenshot(const ScratchDir& dir, const std::string& page, int width,
                                int height, double scale = 1) {
  const std::string shot = page + ".png";
  CommandOutput(Chromium(dir,
                         "--window-size=" + std::to_string(width) + "," + std::to_string(height) +
                             " --force-device-scale-factor=" + std::to_string(scale) +
                             " --screenshot=" + dir.PathOf(shot),
                         page));
  if (!dir.Exists(shot)) return std::nullopt;
  return ReadPng(dir.Read(shot));
}

std::string WithStyle(std::string page, const std::string& style) {
  page.insert(page.find("</head>"), "<style>" + style + "</style>\n");
  return page;
}

// The pixels of one colour, exactly: those a glyph of that colour covers whole.
struct Covered {
  int count = 0;
  int lowest = -1;  // the lowest row that has one
};

Covered CoveredBy(const Image& image, Pixel colour) {
  Covered covered;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.At(x, y) == colour) {
        ++covered.count;
        covered.lowest = y;
      }
    }
  }
  return covered;
}

// The example board with a frame on a red background: the row under the column header (white,
// with the g of "Calling") has a background of its own, as the blank row under the title (with
// the g of "Marigold") has the terminal's black.
std::string PageWithColouredFrame() {
  ScratchDir board;
  CopyExampleBoard(board);
  std::vector<std::string> config = SplitDosLines(board.Read("TALLY.CFG"));
  config[10] = "74";  // attribute 73: light blue on red
  board.Write("TALLY.CFG", DosLines(config));
  return RunTally(board.path(), {"--html"}).standardOutput;
}

// A row's background and its block characters (a box-drawing glyph reaches above its row) are
// drawn beneath every letter: the page shows exactly the pixels of the title's and the header's
// letters that it shows with no background and no block drawn at all, the lowest pixels of
// their g's among them, at a desktop's widths.
TEST(WebPageTest, NoRowPaintsOverTheGlyphsOfTheRowAbove) {
  if (!BrowserInstalled()) GTEST_SKIP() << "chromium is not installed";
  ScratchDir browser;
  const std::string page = PageWithColouredFrame();
  ASSERT_NE(page.find("</head>"), std::string::npos);
  browser.Write("page.html", page);
  browser.Write("bare.html", WithStyle(page,
                                       "span { background: transparent !important; } "
                                       ".blocks { visibility: hidden; }"));
  for (const int width : {800, 1024}) {
    SCOPED_TRACE(width);
    const std::optional<Image> shown = Screenshot(browser, "page.html", width, 420);
    const std::optional<Image> bare = Screenshot(browser, "bare.html", width, 420);
    if (!shown || !bare) GTEST_SKIP() << "chromium does not run here";
    for (const auto& [name, colour] : {std::pair{"the title's yellow", Pixel{0xFF, 0xFF, 0x55}},
                                       std::pair{"the header's white", Pixel{0xFF, 0xFF, 0xFF}}}) {
      SCOPED_TRACE(name);
      const Covered want = CoveredBy(*bare, colour);
      const Covered got = CoveredBy(*shown, colour);
      ASSERT_GT(want.count, 0);
      EXPECT_EQ(got.lowest, want.lowest);
      EXPECT_EQ(got.count, want.count);
    }
  }
}

// The frame's blocks join as one colour: no pixel of the example board's light blue frame is
// only partly covered, as the faint seams are where glyphs side by side have their edges between
// pixels. At a desktop's width, at one where a cell is a fraction of a pixel wide, and on a
// screen of 1.5 device pixels to the CSS pixel.
TEST(WebPageTest, TheFramesBlocksJoinWithoutSeams) {
  if (!BrowserInstalled()) GTEST_SKIP() << "chromium is not installed";
  ScratchDir board, browser;
  CopyExampleBoard(board);
  browser.Write("page.html", RunTally(board.path(), {"--html"}).standardOutput);
  struct Case {
    int width;
    double scale;
  };
  for (const auto& [width, scale] : {Case{1024, 1}, Case{700, 1}, Case{900, 1.5}}) {
    SCOPED_TRACE(std::to_string(width) + " px at " + std::to_string(scale));
    const std::optional<Image> shown = Screenshot(browser, "page.html", width, 420, scale);
    if (!shown) GTEST_SKIP() << "chromium does not run here";
    const Pixel frame{0x55, 0x55, 0xFF};
    int whole = 0, partly = 0;
    for (const Pixel& pixel : shown->pixels) {
      // #5555FF blended with the black around it keeps red equal to green and a third of blue.
      if (pixel == frame) {
        ++whole;
      } else if (pixel.red == pixel.green && pixel.blue >= 16 &&
                 std::abs(3 * pixel.red - pixel.blue) <= 3) {
        ++partly;
      }
    }
    EXPECT_GT(whole, 0);
    EXPECT_EQ(partly, 0) << "pixels of the frame only partly covered";
  }
}

// What a script measures of the page in a frame of that width (a browser's own window is no
// narrower than 500 pixels): the document's width, the frame's, where the screen's glyphs begin
// and end, and their height in rows; whether the screen shows, how many callers the list for
// a phone shows and the smallest font size of its text; of what a copy of the whole page gives,
// how often it holds the first caller's name and how many line ends it begins with; and the
// screen's font size.
std::vector<double> Measured(const ScratchDir& dir, const std::string& page, int width) {
  std::string quoted;
  for (const char c : page) {
    if (c == '&') {
      quoted += "&amp;";
    } else if (c == '"') {
      quoted += "&quot;";
    } else {
      quoted += c;
    }
  }
  const std::string frame =
      "<!DOCTYPE html>\n<html><body style=\"margin: 0\">\n<iframe style=\"width: " +
      std::to_string(width) + "px; height: 844px; border: 0\" srcdoc=\"" + quoted +
      "\"></iframe>\n" + R"(<script>
window.onload = () => {
  const page = document.querySelector('iframe').contentWindow;
  // The frame's blocks reach from the first column to the last.
  const screen = page.document.querySelector('pre.blocks') || page.document.querySelector('pre');
  const range = page.document.createRange();  // the glyphs' own extent, not their box's
  range.selectNodeContents(screen);
  const text = range.getBoundingClientRect();
  const row = parseFloat(page.getComputedStyle(screen).lineHeight);
  const shown = (e) => e.getClientRects().length > 0;
  const items = [...page.document.querySelectorAll('.list li')].filter(shown);
  const fonts = [...page.document.querySelectorAll('.list h1, .list p, .list span')]
      .filter(shown).map((e) => parseFloat(page.getComputedStyle(e).fontSize));
  page.getSelection().selectAllChildren(page.document.body);
  const copied = page.getSelection().toString();
  const out = document.createElement('textarea');
  out.id = 'measured';
  out.textContent = [page.document.documentElement.scrollWidth, page.innerWidth, text.left,
                     text.right, text.height / row, shown(screen) ? 1 : 0, items.length,
                     fonts.length ? Math.min(...fonts) : 0, copied.split('LUCY ORTIZ').length - 1,
                     copied.length - copied.replace(/^\n+/, '').length,
                     parseFloat(page.getComputedStyle(screen).fontSize)].join(' ');
  document.body.appendChild(out);
};
</script>
</body></html>
)";
  dir.Write("measured.html", frame);
  const std::string dom = CommandOutput(Chromium(
      dir, "--window-size=1400,900 --virtual-time-budget=5000 --dump-dom", "measured.html"));
  const std::size_t at = dom.find("<textarea id=\"measured\">");
  if (at == std::string::npos) return {};
  std::istringstream fields(dom.substr(dom.find('>', at) + 1));
  std::vector<double> values(11);
  for (double& value : values) fields >> value;
  return values;
}

// Where 79 columns fit at a readable size, the screen, centred; on a phone, the ten callers as
// lines of text of at least 12 pixels, in the screen's colours. Nothing scrolls sideways, and a
// copy of the page gives its text once, with no blank lines first.
TEST(WebPageTest, TheScreenWhereItFitsAndTheCallersAsTextOnAPhone) {
  if (!BrowserInstalled()) GTEST_SKIP() << "chromium is not installed";
  ScratchDir board, browser;
  CopyExampleBoard(board);
  const std::string page = RunTally(board.path(), {"--html"}).standardOutput;
  // Each side of the one edge, at 600 pixels, where 79 columns are 12 pixels high.
  for (const int width : {1280, 1024, 600, 599, 500, 390, 320}) {
    SCOPED_TRACE(width);
    const std::vector<double> m = Measured(browser, page, width);
    if (m.empty()) GTEST_SKIP() << "chromium does not run here";
    const double documentWidth = m[0], window = m[1], left = m[2], right = m[3], rows = m[4];
    const bool screen = m[5] == 1;
    const double callers = m[6], smallestFont = m[7], copies = m[8], leadingLineEnds = m[9];
    const double screenFont = m[10];
    std::printf("a window %d px wide: %s, the page %.0f px wide\n", width,
                screen ? "the screen" : "the list", documentWidth);
    EXPECT_LE(documentWidth, window) << "the page scrolls sideways";
    EXPECT_EQ(copies, 1) << "a copy holds the first caller that often";
    EXPECT_EQ(leadingLineEnds, 0) << "a copy begins with blank lines";
    if (width >= 600) {
      EXPECT_TRUE(screen);
      EXPECT_GE(screenFont, 12);
      EXPECT_EQ(callers, 0) << "the list for a phone shows beside the screen";
      EXPECT_GE(left, 0);
      EXPECT_LE(right, window);
      EXPECT_NEAR(left, window - right, 1.0) << "not centred";
      EXPECT_NEAR(rows, 20, 0.5) << "a row takes more than one line";
    } else {
      EXPECT_FALSE(screen) << "79 columns at under 12 pixels";
      EXPECT_EQ(callers, 4);  // the example board's
      EXPECT_GE(smallestFont, 12);
    }
  }
}

// What a script measures of the page of a board with its history, in a frame of that width:
// the document's width, the window's; the charts shown, the rightmost edge of one, their bars,
// the smallest label's height; whether the numbers beside the screen show, the line of theirs
// that holds "#3", and the numbers in the phone's list.
std::vector<double> MeasuredHistory(const ScratchDir& dir, const std::string& page, int width) {
  dir.Write("history.html", page);
  const std::string frame =
      "<!DOCTYPE html>\n<html><body style=\"margin: 0\">\n<iframe style=\"width: " +
      std::to_string(width) + "px; height: 1400px; border: 0\" src=\"history.html\"></iframe>\n" +
      R"(<script>
window.onload = () => {
  const page = document.querySelector('iframe').contentWindow;
  const d = page.document;
  const shown = (e) => e.getClientRects().length > 0;
  const charts = [...d.querySelectorAll('.chart svg')].filter(shown);
  const right = Math.max(0, ...charts.map((c) => c.getBoundingClientRect().right));
  const bars = [...d.querySelectorAll('.chart rect')].length;
  const labels = [...d.querySelectorAll('.chart text')].filter(shown)
      .map((t) => t.getBoundingClientRect().height);
  const numbers = d.querySelector('pre.numbers');
  const line = numbers ? numbers.textContent.split('\n').indexOf('#3') : -1;
  const listed = [...d.querySelectorAll('.list li .name')].filter(shown)
      .filter((e) => e.textContent.startsWith('#')).length;
  const out = document.createElement('textarea');
  out.id = 'measured';
  out.textContent = [d.documentElement.scrollWidth, page.innerWidth, charts.length, right, bars,
                     labels.length ? Math.min(...labels) : 0, numbers && shown(numbers) ? 1 : 0,
                     line, listed].join(' ');
  document.body.appendChild(out);
};
</script>
</body></html>
)";
  dir.Write("measured.html", frame);
  const std::string dom = CommandOutput(
      Chromium(dir,
               "--window-size=1400,900 --allow-file-access-from-files --virtual-time-budget=5000 "
               "--dump-dom",
               "measured.html"));
  const std::size_t at = dom.find("<textarea id=\"measured\">");
  if (at == std::string::npos) return {};
  std::istringstream fields(dom.substr(dom.find('>', at) + 1));
  std::vector<double> values(9);
  for (double& value : values) fields >> value;
  return values;
}

// With the history: each call's number beside its row where the screen shows, in the list on
// a phone; the charts of the last 30 days within the window, at a size one reads, and nothing
// to scroll sideways, at a desktop's width and a phone's.
TEST(WebPageTest, TheHistoryAtADesktopsWidthAndAPhones) {
  if (!BrowserInstalled()) GTEST_SKIP() << "chromium is not installed";
  ScratchDir board, browser;
  CopyExampleBoard(board);
  board.Write("TALLY.OPT", "HISTORY = ON\r\n");
  for (int hour : {9, 13, 22}) {
    ASSERT_EQ(RunTally(board.path(), {"TALLY.CFG"}, Epoch(2027, 1, 4, hour, 0, 0)).exitCode, 0);
  }
  const std::string page =
      RunTally(board.path(), {"--html"}, Epoch(2027, 1, 4, 23, 0, 0)).standardOutput;
  ASSERT_NE(page.find("3 calls in all, 3 of them today"), std::string::npos);
  for (const int width : {1280, 390}) {
    SCOPED_TRACE(width);
    const std::vector<double> m = MeasuredHistory(browser, page, width);
    if (m.empty()) GTEST_SKIP() << "chromium does not run here";
    std::printf("a window %d px wide: the page %.0f px wide, %.0f charts, labels %.1f px\n", width,
                m[0], m[2], m[5]);
    EXPECT_LE(m[0], m[1]) << "the page scrolls sideways";
    EXPECT_EQ(m[2], 2) << "the charts shown";
    EXPECT_LE(m[3], m[1]) << "a chart reaches past the window";
    EXPECT_EQ(m[4], 24 + 30) << "a bar for each hour and each of 30 days";
    EXPECT_GE(m[5], 11) << "a chart's labels under 11 pixels";
    if (width >= 1024) {
      EXPECT_EQ(m[6], 1) << "the numbers beside the screen";
      EXPECT_EQ(m[7], 7) << "#3 stands beside the screen's eighth row, the first caller's";
    } else {
      EXPECT_EQ(m[6], 0) << "the numbers beside a screen that does not show";
      EXPECT_EQ(m[8], 3) << "the phone's list shows the three numbered calls";
    }
  }
}

}  // namespace
}  // namespace tally::testing
