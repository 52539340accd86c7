// The error screen as the program writes it to a terminal of its own: the bytes that reach a
// pseudo-terminal, colours and cursor moves included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/board.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

// The error screen as the terminal gets it: cleared, the banner in light green from row 5, the
// message and "Program Halting!!!" with the bell in white, the colours given back at the end;
// the banner as UTF-8, or as code page 437 bytes.
std::string ExpectedScreen(const std::string& message, bool utf8 = true) {
  std::string screen = "\x1B[2J\x1B[H\x1B[40m\x1B[92m";
  int at = 5;
  for (const std::string& row : ErrorBannerRows()) {
    screen += "\x1B[" + std::to_string(at++) + ";13H" + (utf8 ? Cp437AsUtf8(row) : row) + "\r\n";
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

}  // namespace
}  // namespace tally::testing
