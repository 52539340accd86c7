// The error screen as a sysop sees it: the program runs in a real terminal (a detached tmux
// session of 80 by 25), and the screen is read back with its colours. The Windows programs run
// here too, under wine, whose console draws on the terminal it was started in.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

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

TEST(TerminalScreenTest, TheErrorScreenInATerminal) {
  if (std::system("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "tmux is not installed";
  const bool underWine = RunsTheWindowsProgram();
  ScratchDir dir;
  // The session's server is the test's own, with the test's environment (wine's settings).
  const std::string tmux = "tmux -S " + dir.PathOf("tmux") + " ";
  // No locale, as an after-call event often has. wine's console writes in the character set of
  // the locale, which for wine is the terminal's. What the shell prints next shows whether the
  // program gave the terminal its colours back.
  const std::string locale = underWine ? "LC_ALL=C.UTF-8" : "-u LANG -u LC_ALL -u LC_CTYPE";
  const std::string session = "cd " + dir.path() + " && env " + locale +
                              " ASAN_OPTIONS=detect_leaks=0 " + ProgramCommand() +
                              "; printf after; sleep 60";
  ASSERT_EQ(std::system((tmux + "new-session -d -x 80 -y 25 '" + session + "'").c_str()), 0);
  // What the shell prints after the program are the last bytes the terminal shows.
  const auto shown = [&] { return CommandOutput(tmux + "capture-pane -p"); };
  for (int wait = 0; wait < 1200 && shown().find("after") == std::string::npos; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string screen = CommandOutput(tmux + "capture-pane -e -p");
  // Alone, so that its colours are shown from the terminal's defaults, not from the row above.
  const std::string afterRow = CommandOutput(tmux + "capture-pane -e -p -S 14 -E 14");
  const std::string cursor = CommandOutput(tmux + "display -p '#{cursor_x},#{cursor_y}'");
  EXPECT_EQ(std::system((tmux + "kill-server").c_str()), 0);

  const std::vector<std::string> rows = Rows(screen);
  const std::string lightGreen = "\x1B[92m";
  const std::string white = "\x1B[97m";
  // wine's console draws the screen's black as the terminal's own background, which it names
  // with no sequence.
  const std::string black = underWine ? "" : "\x1B[40m";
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
      if (underWine) {
        EXPECT_EQ(raw.find("\x1B[4"), std::string::npos) << "another background: " << raw;
      }
    } else if (row == 12 || row == 14) {
      const std::string want =
          row == 12 ? "CONFIG File Name Must Be On Command Line!" : "Program Halting!!!";
      EXPECT_EQ(text, std::string(12, ' ') + want);
      EXPECT_NE(raw.find(white + black + want), std::string::npos) << raw;
    } else if (row == 15) {
      EXPECT_EQ(text, "after");
      // In the terminal's own colours, not the error screen's. wine's console sets the
      // terminal's colours back itself, as the program ends, but not always before the shell
      // goes on.
      if (!underWine) {
        EXPECT_EQ(afterRow, "after\n");
      }
    } else {
      EXPECT_EQ(text.find_first_not_of(' '), std::string::npos) << text;
    }
  }
  for (std::size_t row = 0; row < 6; ++row) {
    EXPECT_EQ(WithoutEscapes(rows[4 + row]).substr(12), Cp437AsUtf8(ErrorBannerRows()[row]));
  }
  EXPECT_EQ(cursor, "5,14\n");  // the program left it at the start of row 15
}

}  // namespace
}  // namespace tally::testing
