// tally --json and tally --html as a web server or a script runs them: what they print, that
// they touch no file, and the page in a real browser, cell by cell against the .CLR file.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/json.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"
#include "util/cp437.h"

namespace tally::testing {
namespace {

namespace fs = std::filesystem;

TEST(ListExportTest, TheJsonHoldsTallyDatFieldByField) {
  ScratchDir board;
  CopyExampleBoard(board);
  const RunResult run = RunTally(board.path(), {"--json"});
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  // Without TALLY.OPT, byte for byte the same document, whatever the door file says.
  EXPECT_EQ(
      run.standardOutput,
      "{\"board\": \"The Marigold Garden BBS\",\n \"callers\": [\n"
      "  {\"place\": 1, \"name\": \"LUCY ORTIZ\", \"from\": \"PINE RIDGE, WA\", \"time\": "
      "\"1:05 PM\", \"date\": \"Dec 22\", \"bps\": \"14400\", \"ec\": \"EC\", \"node\": \"1\", "
      "\"nodeNumber\": 1},\n"
      "  {\"place\": 2, \"name\": \"SAM BROWN\", \"from\": \"OAKDALE, CA\", \"time\": \"8:14 "
      "AM\", \"date\": \"Dec 22\", \"bps\": \"2400\", \"ec\": \"\", \"node\": \"2\", "
      "\"nodeNumber\": 2},\n"
      "  {\"place\": 3, \"name\": \"THE SYSOP\", \"from\": \"LOCAL\", \"time\": \"11:58 PM\", "
      "\"date\": \"Dec 21\", \"bps\": \"LOCAL\", \"ec\": \"\", \"node\": \"0\", "
      "\"nodeNumber\": 0},\n"
      "  {\"place\": 4, \"name\": \"MARTA KOVACS\", \"from\": \"SPRINGFIELD, IL\", \"time\": "
      "\"7:31 PM\", \"date\": \"Dec 21\", \"bps\": \"9600\", \"ec\": \"EC\", \"node\": \"1\", "
      "\"nodeNumber\": 1}\n ]}\n");
  const std::optional<JsonValue> document = ParseJson(run.standardOutput);
  ASSERT_TRUE(document.has_value()) << run.standardOutput;
  EXPECT_EQ((*document)["board"].text, "The Marigold Garden BBS");
  const std::vector<std::string> lines = SplitDosLines(board.Read("TALLY.DAT"));
  const JsonValue& callers = (*document)["callers"];
  ASSERT_EQ(callers.items.size(), lines.size());
  const char* names[] = {"name", "from", "time", "date", "bps", "ec", "node"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> fields = ListLineFields(lines[i]);
    for (std::size_t f = 0; f < 7; ++f) {
      EXPECT_EQ(callers.items[i][names[f]].text, fields[f]) << lines[i];
    }
    EXPECT_EQ(callers.items[i]["nodeNumber"].number, std::stod(fields[6]));
  }
}

// Every byte a list line can hold (all but CR, the end mark and the separator), in the names
// of a list, and the title: on their bytes, the JSON and the page hold no control character
// raw, not even DEL, which a parser reading them back would let through.
TEST(ListExportTest, NoControlByteStandsRawInEither) {
  const std::string bytes = EveryByteBut("\r\n\x1A_");
  ScratchDir board;
  CopyExampleBoard(board);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size(); at += 22) {
    lines.push_back(bytes.substr(at, 22) + "_FROM_ 9:47 PM_Jun 21_28800_EC_1");
  }
  lines.resize(10);
  board.Write("TALLY.DAT", DosLines(lines));
  std::string config = board.Read("TALLY.CFG");
  const std::size_t title = config.find("\r\n") + 2;
  config.replace(title, config.find("\r\n", title) - title, "\x7F\x1B[2J\x9B\x07 Title");
  board.Write("TALLY.CFG", config);
  for (const char* option : {"--json", "--html"}) {
    SCOPED_TRACE(option);
    const RunResult run = RunTally(board.path(), {option});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    ASSERT_GT(run.standardOutput.size(), 1000u);
    for (std::size_t i = 0; i < run.standardOutput.size(); ++i) {
      const auto byte = static_cast<unsigned char>(run.standardOutput[i]);
      EXPECT_TRUE((byte >= 0x20 && byte != 0x7F) || byte == '\n')
          << "byte " << static_cast<int>(byte) << " raw at " << i;
    }
  }
}

// Every option that prints says so when what it prints cannot be written: standard output
// closed, or a full disk. Never exit code 0 with nothing written.
TEST(ListExportTest, OutputThatCannotBeWrittenIsARunTimeError) {
  ScratchDir board;
  CopyExampleBoard(board);
  for (const char* option : {"--help", "--version", "--check", "--json", "--html"}) {
    for (const auto& [into, error] : {std::pair{">&-", "Runtime error 9: write failed"},
                                      std::pair{">/dev/full", "Runtime error 101: write failed"}}) {
      SCOPED_TRACE(std::string(option) + " " + into);
      // Standard error to the pipe first, then standard output where the case puts it.
      const std::string said = CommandOutput("cd " + board.path() + " && " TALLY_BINARY " " +
                                             option + " 2>&1 " + into + "; echo \" $?\"");
      const std::string code = std::string(error).substr(14, std::string(error).find(':') - 14);
      EXPECT_NE(said.find(std::string(error) + " ("), std::string::npos) << said;
      EXPECT_TRUE(said.ends_with(" " + code + "\n")) << said;
    }
  }
}

TEST(ListExportTest, NeitherTouchesAFileNorTheLog) {
  struct Case {
    const char* name;
    const char* remove;  // nullptr: the whole board
    int exitCode;
    std::string error;
    const char* directory = nullptr;  // a directory made at that name
  };
  const Case cases[] = {
      {"the example board", nullptr, 0, ""},
      // As a run stops on it: the list is not shown as though the board had no options.
      {"a TALLY.OPT that cannot be read", nullptr, 1,
       "tally: cannot read TALLY.OPT (Is a directory)\n", "TALLY.OPT"},
      {"no TALLY.CFG", "TALLY.CFG", 1,
       "tally: cannot read TALLY.CFG (No such file or directory)\n"},
      {"no TALLY.DAT", "TALLY.DAT", 1,
       "tally: cannot read TALLY.DAT (No such file or directory)\n"},
  };
  for (const char* option : {"--json", "--html"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(option) + ", " + c.name);
      ScratchDir board;
      CopyExampleBoardWithScreens(board);
      if (c.remove != nullptr) fs::remove(board.PathOf(c.remove));
      if (c.directory != nullptr) board.MakeDirectory(c.directory);
      const auto before = Snapshot(board.path());
      const RunResult run = RunTally(board.path(), {option});
      EXPECT_EQ(run.exitCode, c.exitCode);
      EXPECT_EQ(run.errorOutput, c.error);
      EXPECT_EQ(run.standardOutput.empty(), c.exitCode != 0);
      EXPECT_EQ(Snapshot(board.path()), before);
    }
  }
}

struct Cell {
  std::string glyph;                   // UTF-8
  std::string foreground, background;  // as the browser computes them: "rgb(r, g, b)"
  bool operator==(const Cell&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Cell& c) {
  return out << "'" << c.glyph << "' " << c.foreground << " on " << c.background;
}

std::string Rgb(int pcColour) {
  static const std::array<const char*, 16> kVga = {
      "0, 0, 0",     "0, 0, 170",     "0, 170, 0",    "0, 170, 170",  "170, 0, 0",   "170, 0, 170",
      "170, 85, 0",  "170, 170, 170", "85, 85, 85",   "85, 85, 255",  "85, 255, 85", "85, 255, 255",
      "255, 85, 85", "255, 85, 255",  "255, 255, 85", "255, 255, 255"};
  return std::string("rgb(") + kVga[static_cast<std::size_t>(pcColour)] + ")";
}

// The .CLR file as a PC screen of 80 columns shows it: SGR sequences set the colours (0 the
// terminal's own light grey on black, 1 bright, 30-37 and 40-47 in ANSI's order), control
// bytes draw nothing, and each line's text fills its row from the left; the rest stays blank.
std::vector<std::vector<Cell>> ScreenOfClr(const std::string& clr) {
  constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::vector<std::vector<Cell>> rows;
  int foreground = 7, background = 0;
  bool bright = false;
  for (const std::string& line : SplitDosLines(clr)) {
    std::vector<Cell> row;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\x1B' && i + 1 < line.size() && line[i + 1] == '[') {
        const std::size_t end = line.find('m', i);
        std::stringstream numbers(line.substr(i + 2, end - i - 2));
        std::string number;
        const auto reset = [&] {
          bright = false;
          foreground = 7;
          background = 0;
        };
        if (end == i + 2) reset();
        while (std::getline(numbers, number, ';')) {
          const int n = number.empty() ? 0 : std::stoi(number);
          if (n == 0) reset();
          if (n == 1) bright = true;
          if (n >= 30 && n <= 37) foreground = kAnsiToPc[n - 30];
          if (n >= 40 && n <= 47) background = kAnsiToPc[n - 40];
        }
        i = end;
      } else if (static_cast<unsigned char>(line[i]) >= 0x20) {
        row.push_back({std::string(util::Cp437ToUtf8(static_cast<unsigned char>(line[i]))),
                       Rgb(foreground + (bright ? 8 : 0)), Rgb(background)});
      }
    }
    row.resize(79, Cell{" ", Rgb(7), Rgb(0)});
    rows.push_back(row);
  }
  return rows;
}

// Every character of the screen with its computed colours, as the browser shows the page: a
// script added to a copy of it writes them into the document, which the browser then prints.
std::vector<std::vector<Cell>> ScreenInBrowser(const ScratchDir& dir, const std::string& page) {
  const std::string script = R"(<script>
// Each layer's characters with the colour that layer gives them: the glyphs' own, and the
// backgrounds' beneath them. A box of blanks is the block it draws, in its own colour.
const boxes = {whole: '\u2588', upper: '\u2580', lower: '\u2584'};
function layer(selector, property) {
  const found = [];
  const walker = document.createTreeWalker(document.querySelector(selector), NodeFilter.SHOW_TEXT);
  for (let node; (node = walker.nextNode());) {
    const style = getComputedStyle(node.parentElement);
    const box = [...node.parentElement.classList].find((name) => name in boxes);
    const colour = box ? style.backgroundColor : style[property];
    for (const ch of node.data) found.push([box && ch === ' ' ? boxes[box] : ch, colour]);
  }
  return found;
}
// The letters lie over the block characters, each layer blank where the other draws.
const blocks = layer('pre.blocks', 'color');
const text = layer('pre.text', 'color').map((cell, i) =>
    cell[0] === ' ' && blocks[i] && blocks[i][0] !== ' ' ? blocks[i] : cell);
const back = layer('pre.back', 'backgroundColor');
const cells = text.map(([ch, colour], i) =>
    ch === '\n' ? 'ROW' : 'CELL ' + ch.codePointAt(0) + ' ' + colour + ' ' + back[i][1]);
const out = document.createElement('textarea');
out.id = 'cells';
out.textContent = '\n' + cells.join('\n') + '\n';
document.body.appendChild(out);
</script>)";
  std::string copy = page;
  copy.insert(copy.find("</body>"), script);
  dir.Write("page.html", copy);
  const std::string dom = CommandOutput(
      "HOME=" + dir.path() + " timeout 60 chromium --headless --no-sandbox --disable-gpu " +
      "--dump-dom file://" + dir.PathOf("page.html") + " 2>/dev/null");
  std::vector<std::vector<Cell>> rows(1);
  std::istringstream lines(dom.substr(dom.find("<textarea id=\"cells\">") + 1));
  for (std::string line; std::getline(lines, line) && !line.starts_with("</textarea>");) {
    if (line == "ROW") {
      rows.emplace_back();
    } else if (line.starts_with("CELL ")) {
      std::istringstream fields(line.substr(5));
      unsigned code = 0;
      fields >> code;
      std::string rest;
      std::getline(fields, rest);
      const std::size_t split = rest.find(") rgb");
      std::string glyph;
      if (code < 0x80) {
        glyph = static_cast<char>(code);
      } else if (code < 0x800) {
        glyph = {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
      } else {
        glyph = {static_cast<char>(0xE0 | (code >> 12)),
                 static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (code & 0x3F))};
      }
      rows.back().push_back({glyph, rest.substr(1, split), rest.substr(split + 2)});
    }
  }
  return rows;
}

TEST(ListExportTest, ThePageInABrowserIsTheColourScreen) {
  if (std::system("command -v chromium >/dev/null") != 0) {
    GTEST_SKIP() << "chromium is not installed";
  }
  ScratchDir board, browser;
  CopyExampleBoard(board);
  // The page shows the screen that a run started now writes: the list as TALLY.DAT holds it.
  const RunResult page = RunTally(board.path(), {"--html"});
  ASSERT_EQ(page.exitCode, 0);
  ASSERT_EQ(RunTally(board.path(), {"TALLY.CFG"}).exitCode, 0);
  const auto want = ScreenOfClr(board.Read("display/LASTTEN.CLR"));
  const auto got = ScreenInBrowser(browser, page.standardOutput);
  if (got.size() == 1 && got[0].empty()) GTEST_SKIP() << "chromium does not run here";
  ASSERT_EQ(got.size(), 20u);
  ASSERT_EQ(want.size(), 20u);
  int compared = 0;
  for (std::size_t row = 0; row < 20; ++row) {
    ASSERT_EQ(got[row].size(), 79u) << row;
    for (std::size_t column = 0; column < 79; ++column) {
      const Cell& g = got[row][column];
      const Cell& w = want[row][column];
      SCOPED_TRACE("row " + std::to_string(row + 1) + ", column " + std::to_string(column + 1));
      EXPECT_EQ(g.glyph, w.glyph);
      EXPECT_EQ(g.background, w.background);
      if (w.glyph != " ") {
        EXPECT_EQ(g.foreground, w.foreground) << w;
      }
      ++compared;
    }
  }
  std::printf("browser: %d cells compared with the .CLR\n", compared);
}

}  // namespace
}  // namespace tally::testing
