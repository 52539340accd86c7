/*
 * Holds the watcher's report texts to their exact wording. ReportLine frames and escapes one line,
 * RunWords reduces a run's output to its message, and RunOutcome turns a finished run into done or
 * failed with a reason, the message again without its frame. No program is started: the runs are
 * records filled in by hand.
 */
#include "watch/run_report.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tally::watch {
namespace {

struct Case {
  std::string_view in;
  std::string_view want;
};

TEST(ReportLineTest, ShowsEveryByteOutsidePrintableAsciiAsItsCode) {
  // Escaping goes byte by byte, so valid UTF-8 shows as codes too: the two bytes C2 9B become
  // \xC2\x9B. The first input is split after \x9B because the 1 that follows would be read as
  // another hex digit.
  const Case cases[] = {
      {"done", "tally-watch: 2026-12-31 09:47:12 /srv/bbs: done\n"},
      // A title or a name made to move the cursor, to end the line or to turn the text about.
      {"failed: \x1B[2J\x9B"
       "1m",
       "tally-watch: 2026-12-31 09:47:12 /srv/bbs: failed: \\x1B[2J\\x9B1m\n"},
      {"\xC2\x9B and \xE2\x80\xAE",
       "tally-watch: 2026-12-31 09:47:12 /srv/bbs: \\xC2\\x9B and \\xE2\\x80\\xAE\n"},
      {"a\rb\nc\x7F", "tally-watch: 2026-12-31 09:47:12 /srv/bbs: a\\x0Db\\x0Ac\\x7F\n"},
      {std::string_view("\0", 1), "tally-watch: 2026-12-31 09:47:12 /srv/bbs: \\x00\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(ReportLine("2026-12-31 09:47:12", "/srv/bbs", c.in), c.want);
  }
}

TEST(ReportLineTest, ALongLineIsCutAndSaysSo) {
  // The size is the width plus one for the LF, so the cut mark has to fit inside the width.
  const std::string line = ReportLine("2026-12-31 09:47:12", "/srv/bbs", std::string(500, 'x'));
  EXPECT_EQ(line.size(), kReportWidth + 1);
  EXPECT_TRUE(line.ends_with("xx (cut)\n")) << line;
  // Escapes count as the characters they are shown as, and none is cut in half.
  const std::string escaped = ReportLine("", "", std::string(300, '\x1B'));
  // At most, not exactly: an escape takes four columns and is kept whole or dropped, so a few
  // columns may stay unused.
  EXPECT_LE(escaped.size(), kReportWidth + 1);
  EXPECT_TRUE(escaped.ends_with("\\x1B (cut)\n")) << escaped;
  EXPECT_EQ(ReportLine("", "", std::string(200, 'x')).size(), kReportWidth + 1);
}

TEST(RunWordsTest, TallysOwnLinesJoinedWithoutTheirFrame) {
  // Blank lines vanish, CR LF ends a line as LF does, and the remaining lines are joined with ";
  // ".
  const Case cases[] = {
      {"tally: Not Able To Locate MGDOORS.DAT File! Program Halting!!!\n",
       "Not Able To Locate MGDOORS.DAT File!"},
      {"tally: Not Able To Locate CFG File!\r\n"
       "Runtime error 105: open failed (Permission denied): TALLY.ERR\r\n",
       "Not Able To Locate CFG File!; Runtime error 105: open failed (Permission denied): "
       "TALLY.ERR"},
      {"\n\n  \nRuntime error 2: rename failed (No such file or directory): display/LASTTEN.CLR",
       "Runtime error 2: rename failed (No such file or directory): display/LASTTEN.CLR"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(RunWords(c.in), c.want);
  }
}

// The meaning of code depends on signalled: the signal's number when it is true, the exit code
// otherwise.
platform::ProgramRun Ran(bool started, int startError, bool signalled, int code,
                         std::string_view output) {
  platform::ProgramRun run;
  run.started = started;
  run.startError = startError;
  run.signalled = signalled;
  run.code = code;
  run.output = output;
  return run;
}

// The wanted text is a string, not a view, because some rows join it from pieces at run time; a
// view of such a temporary would dangle once the table is built.
struct OutcomeCase {
  bool started;
  int startError;
  bool signalled;
  int code;
  std::string_view output;
  std::string want;
};

TEST(RunOutcomeTest, EveryOutcomeHasAReason) {
  // The rows follow the ways a run can go: not started, killed, ended with a code other than 0,
  // ended with 0. With code 0 the output decides, since a fatal message there still means failed.
  // Signal and error names come from the platform functions, so the rows do not depend on a
  // system's wording.
  const OutcomeCase cases[] = {
      {true, 0, false, 0, "", "done"},
      {true, 0, false, 0, "the screen LASTTEN.CLR is kept: another program holds it\n",
       "done: the screen LASTTEN.CLR is kept: another program holds it"},
      // A fatal error ends tally with exit code 0, as the board expects.
      {true, 0, false, 0, "tally: Not Able To Locate MGDOORS.DAT File! Program Halting!!!\n",
       "failed: Not Able To Locate MGDOORS.DAT File!"},
      {true, 0, false, 2, "Runtime error 2: rename failed (x): y\n",
       "failed: Runtime error 2: rename failed (x): y"},
      {true, 0, false, 3, "", "failed: exit code 3 with no message"},
      {true, 0, true, 9, "", "failed: killed by signal 9 (" + platform::SignalName(9) + ")"},
      {true, 0, true, 15, "half a line",
       "failed: killed by signal 15 (" + platform::SignalName(15) + "): half a line"},
      {false, 2, false, 0, "",
       "failed: could not start /usr/bin/tally: " + platform::DescribeOsError(2)},
      // Only tally's own frame makes a fatal error: a notice that merely quotes it does not.
      {true, 0, false, 0, "see: Program Halting!!!\n", "done: see: Program Halting!!!"},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(
        RunOutcome(Ran(c.started, c.startError, c.signalled, c.code, c.output), "/usr/bin/tally"),
        c.want);
  }
}

}  // namespace
}  // namespace tally::watch
