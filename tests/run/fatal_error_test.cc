// Fatal errors as the built program meets them: the error log, the console text (one line on
// standard error without a terminal) and the exit code; the error screen on a terminal is
// console_test.cc's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/board.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

const std::string kHeader = "** Marigold Last Ten Callers Error Log **\r\n";
const std::string kBlankLine = std::string(53, ' ') + "\r\n";

std::string Entry(const std::string& stamp, const std::string& logLine) {
  return kBlankLine + "Error Time / Date => " + stamp + "\r\nSpecific Error ====> " + logLine +
         "\r\n";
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

TEST(FatalErrorTest, LaterErrorsAppendAndCutTheEndMark) {
  ScratchDir dir;
  ASSERT_EQ(RunTally(dir.path(), {}, Epoch(2024, 12, 21, 0, 30, 0)).exitCode, 0);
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
