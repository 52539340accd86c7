// Fatal errors as the built program meets them: the error log, the console text (one line on
// standard error without a terminal, the error screen on one) and the exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/board.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"
#include "util/cp437.h"

namespace tally::testing {
namespace {

const std::string kHeader = "** Marigold Last Ten Callers Error Log **\r\n";
const std::string kBlankLine = std::string(53, ' ') + "\r\n";

std::string Entry(const std::string& stamp, const std::string& logLine) {
  return kBlankLine + "Error Time / Date => " + stamp + "\r\nSpecific Error ====> " + logLine +
         "\r\n";
}

// The banner rows as their runs of bytes: ERROR! in block letters.
std::string BannerRow(std::initializer_list<std::pair<unsigned char, int>> runs) {
  std::string row;
  for (const auto& [byte, count] : runs)
    row.append(static_cast<std::size_t>(count), static_cast<char>(byte));
  return row;
}

std::string Utf8(std::string_view cp437) {
  std::string text;
  for (char c : cp437) text += util::Cp437ToUtf8(static_cast<unsigned char>(c));
  return text;
}

// The error screen as the terminal gets it: cleared, the banner in light green from row 5, the
// message and "Program Halting!!!" with the bell in white, the colours given back at the end;
// the banner as UTF-8, or as code page 437 bytes.
std::string ExpectedScreen(const std::string& message, bool utf8 = true) {
  const std::string rows[] = {
      BannerRow({{0xDB, 7},
                 {0xBB, 1},
                 {0x20, 3},
                 {0xDB, 6},
                 {0xBB, 1},
                 {0x20, 4},
                 {0xDB, 6},
                 {0xBB, 1},
                 {0x20, 5},
                 {0xDB, 6},
                 {0xBB, 1},
                 {0x20, 4},
                 {0xDB, 6},
                 {0xBB, 1},
                 {0x20, 5},
                 {0xDB, 2},
                 {0xBB, 1}}),
      BannerRow({{0xDB, 2}, {0xC9, 1}, {0xCD, 4}, {0xBC, 1}, {0x20, 3}, {0xDB, 2}, {0xC9, 1},
                 {0xCD, 2}, {0xDB, 2}, {0xBB, 1}, {0x20, 3}, {0xDB, 2}, {0xC9, 1}, {0xCD, 2},
                 {0xDB, 2}, {0xBB, 1}, {0x20, 3}, {0xDB, 2}, {0xC9, 1}, {0xCD, 3}, {0xDB, 2},
                 {0xBB, 1}, {0x20, 3}, {0xDB, 2}, {0xC9, 1}, {0xCD, 2}, {0xDB, 2}, {0xBB, 1},
                 {0x20, 4}, {0xDB, 2}, {0xBA, 1}}),
      BannerRow({{0xDB, 5}, {0xBB, 1}, {0x20, 5}, {0xDB, 6}, {0xC9, 1}, {0xBC, 1},
                 {0x20, 3}, {0xDB, 6}, {0xC9, 1}, {0xBC, 1}, {0x20, 3}, {0xDB, 2},
                 {0xBA, 1}, {0x20, 3}, {0xDB, 2}, {0xBA, 1}, {0x20, 3}, {0xDB, 6},
                 {0xC9, 1}, {0xBC, 1}, {0x20, 4}, {0xDB, 2}, {0xBA, 1}}),
      BannerRow({{0xDB, 2}, {0xC9, 1}, {0xCD, 2}, {0xBC, 1}, {0x20, 5}, {0xDB, 2}, {0xC9, 1},
                 {0xCD, 2}, {0xDB, 2}, {0xBB, 1}, {0x20, 3}, {0xDB, 2}, {0xC9, 1}, {0xCD, 2},
                 {0xDB, 2}, {0xBB, 1}, {0x20, 3}, {0xDB, 2}, {0xBA, 1}, {0x20, 3}, {0xDB, 2},
                 {0xBA, 1}, {0x20, 3}, {0xDB, 2}, {0xC9, 1}, {0xCD, 2}, {0xDB, 2}, {0xBB, 1},
                 {0x20, 4}, {0xC8, 1}, {0xCD, 1}, {0xBC, 1}}),
      BannerRow({{0xDB, 7}, {0xBB, 1}, {0x20, 3}, {0xDB, 2}, {0xBA, 1}, {0x20, 2}, {0xDB, 2},
                 {0xBA, 1}, {0x20, 3}, {0xDB, 2}, {0xBA, 1}, {0x20, 2}, {0xDB, 2}, {0xBA, 1},
                 {0x20, 3}, {0xC8, 1}, {0xDB, 6}, {0xC9, 1}, {0xBC, 1}, {0x20, 3}, {0xDB, 2},
                 {0xBA, 1}, {0x20, 2}, {0xDB, 2}, {0xBA, 1}, {0x20, 4}, {0xDB, 2}, {0xBB, 1}}),
      BannerRow({{0xC8, 1}, {0xCD, 6}, {0xBC, 1}, {0x20, 3}, {0xC8, 1}, {0xCD, 1}, {0xBC, 1},
                 {0x20, 2}, {0xC8, 1}, {0xCD, 1}, {0xBC, 1}, {0x20, 3}, {0xC8, 1}, {0xCD, 1},
                 {0xBC, 1}, {0x20, 2}, {0xC8, 1}, {0xCD, 1}, {0xBC, 1}, {0x20, 4}, {0xC8, 1},
                 {0xCD, 5}, {0xBC, 1}, {0x20, 4}, {0xC8, 1}, {0xCD, 1}, {0xBC, 1}, {0x20, 2},
                 {0xC8, 1}, {0xCD, 1}, {0xBC, 1}, {0x20, 4}, {0xC8, 1}, {0xCD, 1}, {0xBC, 1}}),
  };
  std::string screen = "\x1B[2J\x1B[H\x1B[40m\x1B[92m";
  int at = 5;
  for (const std::string& row : rows) {
    EXPECT_EQ(row.size(), 60u);
    screen += "\x1B[" + std::to_string(at++) + ";13H" + (utf8 ? Utf8(row) : row) + "\r\n";
  }
  return screen + "\x1B[97m\x1B[12;13H" + message + "\r\n\x1B[14;13HProgram Halting!!!\x07\r\n" +
         "\x1B[0m";
}

// What standard error gets without a terminal: one line, and only the message when the log's
// run-time error follows it.
std::string ExpectedConsole(const std::string& message, bool halting) {
  return "tally: " + message + (halting ? " Program Halting!!!\n" : "\n");
}

TEST(FatalErrorTest, NoArgumentStartsTheLogInLowerCaseAmPm) {
  ScratchDir dir;
  const RunResult run = RunTally(dir.path(), {});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errorOutput, ExpectedConsole("CONFIG File Name Must Be On Command Line!", true));
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(dir.Read("TALLY.ERR"),
            kHeader + Entry("03:07:45 pm - 06/21/94", "CONFIG File Name Not On Command Line."));
}

TEST(FatalErrorTest, OnATerminalTheErrorScreen) {
  ScratchDir dir;
  RunOptions options;
  options.terminal = true;
  const RunResult run = RunTally(dir.path(), {}, options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.terminalOutput, ExpectedScreen("CONFIG File Name Must Be On Command Line!"))
      << DescribeDifference(ExpectedScreen("CONFIG File Name Must Be On Command Line!"),
                            run.terminalOutput);
  EXPECT_EQ(run.errorOutput, "");
  EXPECT_EQ(dir.Read("TALLY.ERR"),
            kHeader + Entry("03:07:45 pm - 06/21/94", "CONFIG File Name Not On Command Line."));
}

TEST(FatalErrorTest, OnATerminalTheBannerIsUtf8UnlessTheLocaleNamesAnotherCharacterSet) {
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
    EXPECT_EQ(run.terminalOutput,
              ExpectedScreen("CONFIG File Name Must Be On Command Line!", c.utf8));
  }
}

TEST(FatalErrorTest, LaterErrorsAppendAndCutTheEndMark) {
  ScratchDir dir;
  RunTally(dir.path(), {}, Epoch(2024, 12, 21, 0, 30, 0));
  // The host or an editor left an end-of-file mark: the next entry starts where it was.
  dir.Write("TALLY.ERR", dir.Read("TALLY.ERR") + "\x1A");
  const RunResult run = RunTally(dir.path(), {"TALLY.CFG"}, Epoch(2024, 12, 21, 12, 0, 0));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errorOutput, ExpectedConsole("Not Able To Locate CFG File!", true));
  EXPECT_EQ(dir.Read("TALLY.ERR"),
            kHeader + Entry("12:30:00 am - 12/21/24", "CONFIG File Name Not On Command Line.") +
                Entry("12:00:00 PM - 12/21/24", "Unable To Locate TALLY.CFG File."));
}

TEST(FatalErrorTest, ALogThatCannotBeOpenedEndsWithRuntimeError105) {
  ScratchDir dir;
  dir.MakeDirectory("TALLY.ERR");
  const RunResult run = RunTally(dir.path(), {});
  EXPECT_EQ(run.exitCode, 105);
  // The screen up to the message, then the run-time error with the open's own cause.
  const std::string screen = ExpectedConsole("CONFIG File Name Must Be On Command Line!", false);
  ASSERT_EQ(run.errorOutput.substr(0, screen.size()), screen);
  const std::string rest = run.errorOutput.substr(screen.size());
  EXPECT_TRUE(rest.starts_with("Runtime error 105: file not open for output (") &&
              rest.ends_with("): TALLY.ERR\n") && rest.find('\n') == rest.size() - 1)
      << rest;
}

TEST(FatalErrorTest, MissingInputFiles) {
  struct Case {
    const char* remove;
    std::string screen, log;
  };
  const Case cases[] = {
      {"TALLY.CFG", "Not Able To Locate CFG File!", "Unable To Locate TALLY.CFG File."},
      {"host/MGDOORS.DAT", "Not Able To Locate MGDOORS.DAT File!",
       "Unable To Locate MGDOORS.DAT File."},
      {"host/CALLERS.TMP", "Not Able To Locate CALLERS.TMP File!",
       "Unable To Locate CALLERS.TMP File."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remove);
    ScratchDir dir;
    CopyExampleBoard(dir);
    std::filesystem::remove(dir.PathOf(c.remove));
    const std::string list = dir.Read("TALLY.DAT");
    const RunResult run = RunTally(dir.path(), {"ANY"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errorOutput, ExpectedConsole(c.screen, true));
    EXPECT_EQ(dir.Read("TALLY.ERR"), kHeader + Entry("03:07:45 PM - 06/21/94", c.log));
    EXPECT_FALSE(dir.Exists("display/LASTTEN.CLR"));
    EXPECT_EQ(dir.Read("TALLY.DAT"), list);
  }
}

}  // namespace
}  // namespace tally::testing
