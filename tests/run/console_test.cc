// The error screen as a sysop sees it: the program runs in a real terminal (a detached tmux
// session of 80 by 25), and the screen is read back with its colours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"
#include "util/cp437.h"

namespace tally::testing {
namespace {

std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows;
  std::size_t at = 0;
  for (std::size_t end; (end = screen.find('\n', at)) != std::string::npos; at = end + 1) {
    rows.push_back(screen.substr(at, end - at));
  }
  rows.resize(25);
  return rows;
}

std::string WithoutEscapes(const std::string& row) {
  std::string text;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '\x1B') {
      while (i < row.size() && !std::isalpha(static_cast<unsigned char>(row[i]))) ++i;
    } else {
      text += row[i];
    }
  }
  return text;
}

std::string Utf8(std::string_view cp437) {
  std::string text;
  for (char c : cp437) text += util::Cp437ToUtf8(static_cast<unsigned char>(c));
  return text;
}

// The banner's six rows of code page 437 bytes: ERROR! in block letters.
std::vector<std::string> BannerRows() { return SplitDosLines(Fixture("error_banner.437")); }

// The error screen as the terminal gets it: cleared, the banner in light green from row 5, the
// message and "Program Halting!!!" with the bell in white, the colours given back at the end;
// the banner as UTF-8, or as code page 437 bytes.
std::string ExpectedScreen(const std::string& message, bool utf8 = true) {
  std::string screen = "\x1B[2J\x1B[H\x1B[40m\x1B[92m";
  int at = 5;
  for (const std::string& row : BannerRows()) {
    screen += "\x1B[" + std::to_string(at++) + ";13H" + (utf8 ? Utf8(row) : row) + "\r\n";
  }
  return screen + "\x1B[97m\x1B[12;13H" + message + "\r\n\x1B[14;13HProgram Halting!!!\x07\r\n" +
         "\x1B[0m";
}

TEST(ConsoleTest, OnATerminalTheErrorScreen) {
  ScratchDir dir;
  RunOptions options;
  options.terminal = true;
  const RunResult run = RunTally(dir.path(), {}, options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.terminalOutput, ExpectedScreen("CONFIG File Name Must Be On Command Line!"))
      << DescribeDifference(ExpectedScreen("CONFIG File Name Must Be On Command Line!"),
                            run.terminalOutput);
  EXPECT_EQ(run.errorOutput, "");
  EXPECT_NE(dir.Read("TALLY.ERR").find("CONFIG File Name Not On Command Line."), std::string::npos);
}

TEST(ConsoleTest, OnATerminalTheBannerIsUtf8UnlessTheLocaleNamesAnotherCharacterSet) {
  struct Case {
    std::vector<std::string> environment;
    bool utf8;
  };
  const Case cases[] = {
      {{}, true},
      {{"LANG=C"}, true},
      {{"LANG=en_US.UTF-8"}, true},
      {{"LANG=de_DE.utf8@euro"}, true},
      {{"LANG=en_US.CP437"}, false},
      {{"LANG=de_DE.ISO-8859-1"}, false},
      {{"LANG=en_US.CP437", "LC_CTYPE=C.UTF-8"}, true},
      {{"LC_CTYPE=C.UTF-8", "LC_ALL=en_US.IBM437"}, false},
      {{"LC_ALL=", "LANG=en_US.CP437"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.environment));
    ScratchDir dir;
    RunOptions options;
    options.environment = c.environment;
    options.terminal = true;
    const RunResult run = RunTally(dir.path(), {}, options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.terminalOutput,
              ExpectedScreen("CONFIG File Name Must Be On Command Line!", c.utf8));
  }
}

TEST(ConsoleTest, TheErrorScreenInATerminal) {
  if (std::system("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  const std::string tmux = "tmux -L tally-test-" + std::to_string(getpid()) + " ";
  // No locale, as an after-call event often has; what the shell prints next shows whether the
  // program gave the terminal its colours back.
  const std::string session =
      "cd " + dir.path() +
      " && env -u LANG -u LC_ALL -u LC_CTYPE ASAN_OPTIONS=detect_leaks=0 " TALLY_BINARY
      "; printf after; touch done; sleep 60";
  ASSERT_EQ(std::system((tmux + "new-session -d -x 80 -y 25 '" + session + "'").c_str()), 0);
  for (int wait = 0; wait < 200 && !dir.Exists("done"); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string screen = CommandOutput(tmux + "capture-pane -e -p");
  // Alone, so that its colours are shown from the terminal's defaults, not from the row above.
  const std::string afterRow = CommandOutput(tmux + "capture-pane -e -p -S 14 -E 14");
  const std::string cursor = CommandOutput(tmux + "display -p '#{cursor_x},#{cursor_y}'");
  EXPECT_EQ(std::system((tmux + "kill-server").c_str()), 0);
  ASSERT_TRUE(dir.Exists("done"));

  const std::vector<std::string> rows = Rows(screen);
  const std::string lightGreen = "\x1B[92m";
  const std::string white = "\x1B[97m";
  const std::string black = "\x1B[40m";
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE(row);
    const std::string& raw = rows[static_cast<std::size_t>(row - 1)];
    const std::string text = WithoutEscapes(raw);
    if (row >= 5 && row <= 10) {
      EXPECT_EQ(text.substr(0, 12), std::string(12, ' '));
      const std::size_t glyphs = raw.find("\xE2");
      ASSERT_NE(glyphs, std::string::npos);
      EXPECT_NE(raw.substr(0, glyphs).find(lightGreen), std::string::npos) << raw;
      EXPECT_NE(raw.substr(0, glyphs).find(black), std::string::npos) << raw;
    } else if (row == 12 || row == 14) {
      const std::string want =
          row == 12 ? "CONFIG File Name Must Be On Command Line!" : "Program Halting!!!";
      EXPECT_EQ(text, std::string(12, ' ') + want);
      EXPECT_NE(raw.find(white + black + want), std::string::npos) << raw;
    } else if (row == 15) {
      EXPECT_EQ(text, "after");
      // In the terminal's own colours, not the error screen's.
      EXPECT_EQ(afterRow, "after\n");
    } else {
      EXPECT_EQ(text.find_first_not_of(' '), std::string::npos) << text;
    }
  }
  for (std::size_t row = 0; row < 6; ++row) {
    EXPECT_EQ(WithoutEscapes(rows[4 + row]).substr(12), Utf8(BannerRows()[row]));
  }
  EXPECT_EQ(cursor, "5,14\n");  // the program left it at the start of row 15
}

}  // namespace
}  // namespace tally::testing
