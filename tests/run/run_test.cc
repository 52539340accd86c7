// Whole runs of the built program on a board in a scratch directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

// The line the example board's caller gets: DANA WHITFIELD, at 21:47 by the log, on the
// default test day of 21 June.
const std::string kNewLine = "DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_Jun 21_28800_EC_1";

// Gives each test a fresh copy of the example board in a scratch directory of its own, so a test
// may change files there without another test seeing it. The helpers run the program in that
// directory and read back what it left.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override { CopyExampleBoard(dir_); }

  RunResult Run() { return RunTally(dir_.path(), {"TALLY.CFG"}); }

  std::vector<std::string> ListLines() { return ListLines(dir_); }
  static std::vector<std::string> ListLines(const ScratchDir& dir) {
    return SplitDosLines(dir.Read("TALLY.DAT"));
  }

  // Compares both screens byte for byte with the pair of fixtures of that name. The checks are
  // EXPECTs, so a wrong colour screen does not hide a wrong plain one.
  void ExpectScreens(const std::string& fixture) {
    const std::string ansi = dir_.Read("display/LASTTEN.CLR");
    const std::string plain = dir_.Read("display/LASTTEN.BBS");
    EXPECT_EQ(ansi, Fixture(fixture + ".CLR"))
        << DescribeDifference(Fixture(fixture + ".CLR"), ansi);
    EXPECT_EQ(plain, Fixture(fixture + ".BBS"))
        << DescribeDifference(Fixture(fixture + ".BBS"), plain);
  }

  ScratchDir dir_;
};

TEST_F(RunTest, TheExampleBoard) {
  const std::string oldList = dir_.Read("TALLY.DAT");
  const RunResult run = Run();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errorOutput + run.standardOutput, "");
  // The screens show the list before this call; the list gains the caller at its head.
  ExpectScreens("example_board");
  // A short list is filled up with blank lines, which adds nothing but line ends after the old
  // bytes.
  EXPECT_EQ(dir_.Read("TALLY.DAT"), kNewLine + "\r\n" + oldList + "\r\n\r\n\r\n\r\n\r\n");
  EXPECT_FALSE(dir_.Exists("LASTCALL.TMP"));
  EXPECT_FALSE(dir_.Exists("TALLY.ERR"));
  EXPECT_FALSE(dir_.Exists("display/LASTTEN.CLR.TMP"));
}

// A run tidies away the temporaries a dead run left beside the screens, and nothing else: a
// sysop's own files named almost as they are stay.
TEST_F(RunTest, ADeadRunsTemporariesGoAndFilesNamedAlmostAsTheyAreStay) {
  const std::vector<std::string> dead = {"LASTTEN.CLR.0123456789ABCDEF.TMP",
                                         "LASTTEN.BBS.FEDCBA9876543210.TMP"};
  const std::vector<std::string> kept = {
      "LASTTEN.CLR_0123456789ABCDEF.TMP",     "LASTTEN.CLR.0123456789ABCDE.TMP",
      "LASTTEN.CLR.0123456789ABCDEF0.TMP",    "LASTTEN.BBS.0123456789ABCDEF.TXT",
      "LASTTEN.BBS.0123456789ABCDEF.TMP.BAK", "OLDTEN.CLR.0123456789ABCDEF.TMP"};
  for (const std::string& name : dead) dir_.Write("display/" + name, "half a screen");
  for (const std::string& name : kept) dir_.Write("display/" + name, "the sysop's");
  ASSERT_EQ(Run().exitCode, 0);
  for (const std::string& name : dead) EXPECT_FALSE(dir_.Exists("display/" + name)) << name;
  for (const std::string& name : kept) {
    EXPECT_EQ(dir_.Read("display/" + name), "the sysop's") << name;
  }
}

// A link at a temporary's name, beside the screens or the published page, is never taken for a
// dead run's file: what it leads to is kept.
TEST_F(RunTest, TidyingNeverFollowsALinkAtATemporarysName) {
  ScratchDir outside;
  outside.Write("screen", "the sysop's screen");
  outside.Write("page", "the sysop's page");
  dir_.MakeDirectory("web");
  std::filesystem::create_symlink(outside.PathOf("screen"),
                                  dir_.PathOf("display/LASTTEN.CLR.0123456789ABCDEF.TMP"));
  std::filesystem::create_symlink(outside.PathOf("page"),
                                  dir_.PathOf("web/lastcallers.html.0123456789ABCDEF.TMP"));
  ASSERT_EQ(Run().exitCode, 0);
  const RunResult publish = RunTally(dir_.path(), {"--publish", "web"});
  ASSERT_EQ(publish.exitCode, 0) << publish.errorOutput;
  EXPECT_EQ(outside.Read("screen"), "the sysop's screen");
  EXPECT_EQ(outside.Read("page"), "the sysop's page");
}

TEST_F(RunTest, AnEmptyList) {
  dir_.Write("TALLY.DAT", "");
  EXPECT_EQ(Run().exitCode, 0);
  ExpectScreens("empty_list");
  std::vector<std::string> want(10);
  want[0] = kNewLine;
  EXPECT_EQ(ListLines(), want);
}

TEST_F(RunTest, TheListKeepsNineOldLines) {
  // The two counts lie on either side of nine. With 3, the new line is followed by OLD 1 to OLD 3
  // and six blanks; with 12, by OLD 1 to OLD 9, and OLD 10 to OLD 12 drop off the end.
  for (int count : {3, 12}) {
    SCOPED_TRACE(count);
    std::vector<std::string> old;
    for (int i = 1; i <= count; ++i)
      old.push_back("OLD " + std::to_string(i) + "_X_ 1:00 PM_Jan 01_2400_EC_1");
    dir_.Write("TALLY.DAT", DosLines(old));
    EXPECT_EQ(Run().exitCode, 0);
    std::vector<std::string> want = {kNewLine};
    for (int i = 0; i < 9; ++i) want.push_back(i < count ? old[static_cast<std::size_t>(i)] : "");
    EXPECT_EQ(ListLines(), want);
  }
}

// A list of the board's account, which only it and its group may read, stays so. Under wine the
// new list takes the mode wine gives new files (wine cannot carry an access list over), but
// never loses its owner's rights: once it came out with mode 0000.
TEST_F(RunTest, TheListKeepsItsOwnersRights) {
  ASSERT_EQ(chmod(dir_.PathOf("TALLY.DAT").c_str(), 0640), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(dir_.PathOf("TALLY.DAT").c_str(), 65534, 65534), 0);
  }
  EXPECT_EQ(Run().exitCode, 0);
  EXPECT_EQ(ListLines()[0], kNewLine);
  struct stat info {};
  ASSERT_EQ(stat(dir_.PathOf("TALLY.DAT").c_str(), &info), 0);
  if (RunsTheWindowsProgram()) {
    EXPECT_EQ(info.st_mode & 0600, 0600u) << std::oct << info.st_mode;
  } else {
    EXPECT_EQ(info.st_mode & 07777, 0640u) << std::oct << info.st_mode;
    if (geteuid() == 0) {
      EXPECT_EQ(info.st_uid, 65534u);
    }
  }
}

// A read-only list is replaced all the same, as a rename replaces it on POSIX, and stays
// read-only: its mode there, its attribute on Windows (which wine keeps as the mode).
TEST_F(RunTest, AReadOnlyListStaysReadOnly) {
  ASSERT_EQ(chmod(dir_.PathOf("TALLY.DAT").c_str(), 0444), 0);
  const RunResult run = Run();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errorOutput, "");
  EXPECT_EQ(ListLines()[0], kNewLine);
  struct stat info {};
  ASSERT_EQ(stat(dir_.PathOf("TALLY.DAT").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0222, 0u) << std::oct << info.st_mode;
  EXPECT_FALSE(dir_.Exists("LASTCALL.TMP"));
}

TEST_F(RunTest, AnEndMarkInsideAnOldLineEndsTheList) {
  // The literal is split after \x1A because the a and f of "after" are hex digits and would join
  // the escape. The text before the mark stays as the fourth old line; "after", L5 and L6 are
  // lost, and five blanks make up the ten.
  dir_.Write("TALLY.DAT", DosLines({"L1", "L2", "L3",
                                    "L4 before\x1A"
                                    "after",
                                    "L5", "L6"}));
  EXPECT_EQ(Run().exitCode, 0);
  const std::vector<std::string> want = {kNewLine, "L1", "L2", "L3", "L4 before",
                                         "",       "",   "",   "",   ""};
  EXPECT_EQ(ListLines(), want);
}

TEST_F(RunTest, AnExcludedCallerChangesOnlyTheScreens) {
  WriteDoorFile(dir_, {{11, "5"}});  // below the example's rule of 10<
  const std::string oldList = dir_.Read("TALLY.DAT");
  EXPECT_EQ(Run().exitCode, 0);
  ExpectScreens("example_board");
  EXPECT_EQ(dir_.Read("TALLY.DAT"), oldList);
  EXPECT_FALSE(dir_.Exists("LASTCALL.TMP"));
}

TEST_F(RunTest, TheCallersLineFromTheDoorFile) {
  // Each pair in door is a line number of the door file, counted from 1, and the text to put
  // there; want is the line that must then head the list.
  struct Case {
    std::vector<std::pair<int, std::string>> door;
    std::string want;
  };
  const Case cases[] = {
      {{{24, "0"}}, "DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_Jun 21_28800_EC_0"},
      {{{24, "-3"}}, "DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_Jun 21_28800_EC_-3"},
      {{{24, "1234"}, {21, "FALSE"}, {5, "0"}},
       "DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_Jun 21_LOCAL_  _1234"},
      {{{32, ""}}, "DANA WHITFIELD_ _ 9:47 PM_Jun 21_28800_EC_1"},
      {{{2, "DANA_WHIT\x1B[2JFIELD"}},
       "DANA WHIT [2JFIELD_MILLBROOK, OR_ 9:47 PM_Jun 21_28800_EC_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // The runs of the case before have changed the list, so the board is copied over again.
    CopyExampleBoard(dir_);
    WriteDoorFile(dir_, c.door);
    const RunResult first = Run();
    EXPECT_EQ(first.exitCode, 0) << first.errorOutput << first.standardOutput;
    // Checked before the second run, which puts a line of its own at the head.
    EXPECT_EQ(ListLines().at(0), c.want);
    // The next run shows it without a single escape from the caller's name.
    const RunResult next = Run();
    EXPECT_EQ(next.exitCode, 0) << next.errorOutput << next.standardOutput;
    const std::string ansi = dir_.Read("display/LASTTEN.CLR");
    // The colour screen has escapes of its own, so only the sequence from the name is looked for;
    // the plain screen may hold no escape at all.
    EXPECT_EQ(ansi.find("\x1B[2J"), std::string::npos);
    EXPECT_EQ(dir_.Read("display/LASTTEN.BBS").find('\x1B'), std::string::npos);
  }
}

TEST_F(RunTest, TheLogOnTimeAndTheDate) {
  // The last log line counts: its 24:00 is no time of day, so the time stays blank and the 23:59
  // above it is not used instead.
  dir_.Write("host/CALLERS.TMP", DosLines({"A B called at 23:59", "C D called at 24:00 x"}));
  // The moment passed in gives the line its date but not its time. At 10:00 on 1 January the line
  // reads Jan 01 with a blank time, and at 23:00 on 31 December the log's 00:05 still comes out as
  // 12:05 AM.
  EXPECT_EQ(RunTally(dir_.path(), {"X"}, Epoch(2025, 1, 1, 10, 0, 0)).exitCode, 0);
  EXPECT_EQ(ListLines().at(0), "DANA WHITFIELD_MILLBROOK, OR_  :   AM_Jan 01_28800_EC_1");
  dir_.Write("host/CALLERS.TMP", DosLines({"A B called at 00:05"}));
  EXPECT_EQ(RunTally(dir_.path(), {"X"}, Epoch(2025, 12, 31, 23, 0, 0)).exitCode, 0);
  EXPECT_EQ(ListLines().at(0), "DANA WHITFIELD_MILLBROOK, OR_12:05 AM_Dec 31_28800_EC_1");
}

// What stays after each fatal error of the display and list stages.
TEST_F(RunTest, DisplayAndListErrorsKeepWhatWasThere) {
  struct Case {
    const char* name;
    void (*prepare)(const ScratchDir&);
    std::string screen;
    bool ansiWritten, plainWritten;
  };
  const Case cases[] = {
      {"missing display directory",
       [](const ScratchDir& d) { std::filesystem::remove_all(d.PathOf("display")); },
       "Error In Creating LASTTEN .CLR Display File", false, false},
      {"directory at the .CLR path",
       [](const ScratchDir& d) {
         std::filesystem::remove(d.PathOf("display/LASTTEN.CLR"));
         d.MakeDirectory("display/LASTTEN.CLR");
       },
       "Error In Creating LASTTEN .CLR Display File", false, false},
      {"directory at the .BBS path",
       [](const ScratchDir& d) {
         std::filesystem::remove(d.PathOf("display/LASTTEN.BBS"));
         d.MakeDirectory("display/LASTTEN.BBS");
       },
       "Error In Creating LASTTEN .BBS Display File", true, false},
      {"no TALLY.DAT", [](const ScratchDir& d) { std::filesystem::remove(d.PathOf("TALLY.DAT")); },
       "Not Able To Open TALLY.DAT File!", false, false},
      {"LASTCALL.TMP cannot be created",
       [](const ScratchDir& d) { d.MakeDirectory("LASTCALL.TMP"); },
       "Not Able To Create LASTCALL.TMP File!", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    CopyExampleBoardWithScreens(dir);
    c.prepare(dir);
    const std::string list = dir.Read("TALLY.DAT");
    const std::string ansi = dir.Read("display/LASTTEN.CLR");
    const std::string plain = dir.Read("display/LASTTEN.BBS");
    const RunResult run = RunTally(dir.path(), {"TALLY.CFG"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.errorOutput.find("tally: " + c.screen + " Program Halting!!!\n"),
              std::string::npos)
        << run.errorOutput;
    EXPECT_NE(dir.Read("TALLY.ERR").find("Specific Error ====> "), std::string::npos);
    EXPECT_EQ(dir.Read("TALLY.DAT"), list);
    EXPECT_EQ(dir.Read("display/LASTTEN.CLR"), c.ansiWritten ? Fixture("example_board.CLR") : ansi);
    EXPECT_EQ(dir.Read("display/LASTTEN.BBS"),
              c.plainWritten ? Fixture("example_board.BBS") : plain);
    EXPECT_FALSE(dir.Exists("display/LASTTEN.CLR.TMP"));
    EXPECT_FALSE(dir.Exists("display/LASTTEN.BBS.TMP"));
  }
}

// A NUL byte inside the screens' name ends it, for the screens and their temporaries alike: no
// stray file, and the next run completes as well.
TEST_F(RunTest, ANulInTheScreensNameEndsIt) {
  std::string config = dir_.Read("TALLY.CFG");
  const std::size_t at = config.find("LASTTEN");
  ASSERT_NE(at, std::string::npos);
  config.replace(at, 7, std::string("LAST\0TEN", 8));
  dir_.Write("TALLY.CFG", config);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const RunResult result = Run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errorOutput, "");
  }
  EXPECT_TRUE(dir_.Exists("display/LAST.CLR"));
  EXPECT_TRUE(dir_.Exists("display/LAST.BBS"));
  EXPECT_FALSE(dir_.Exists("display/LAST"));
  EXPECT_FALSE(dir_.Exists("TALLY.ERR"));
  for (const auto& entry : std::filesystem::directory_iterator(dir_.PathOf("display"))) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "LAST.CLR" || name == "LAST.BBS" || name == ".keep") << name;
  }
}

// A person exploring: help and version on standard output, anything else that looks like an
// option a usage error on standard error, and no file touched. A file name or a number, as a
// board passes, makes a run, whatever follows it.
// Every byte a list line can hold, in the callers' fields (which come from the callers): on
// both screens, between the lead-in and the end mark, no control byte stands but the line ends
// and, on the colour screen, the escape of a colour sequence. (The title is the sysop's, who
// may colour it.)
TEST_F(RunTest, NoControlByteOfTheListReachesTheScreens) {
  const std::string bytes = EveryByteBut("\r\x1A_");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size(); at += 26) {
    const std::string piece = bytes.substr(at, 26);
    lines.push_back(piece.substr(0, 13) + "_" + piece.substr(13) + "_ 9:47 PM_Jun 21_28800_EC_1");
  }
  lines.resize(10);
  dir_.Write("TALLY.DAT", DosLines(lines));
  ASSERT_EQ(Run().exitCode, 0);
  for (const char* name : {"display/LASTTEN.CLR", "display/LASTTEN.BBS"}) {
    SCOPED_TRACE(name);
    const std::string screen = dir_.Read(name);
    ASSERT_EQ(screen.substr(0, 3), "\x03\x02\x0C");
    ASSERT_EQ(screen.substr(screen.size() - 3), "\x10\r\n");
    for (std::size_t i = 3; i + 3 < screen.size(); ++i) {
      const auto byte = static_cast<unsigned char>(screen[i]);
      if (byte == '\r' && screen[i + 1] == '\n') {
        ++i;
      } else if (byte == 0x1B) {
        // A colour: ESC [ digits and semicolons, then m.
        std::size_t end = i + 1;
        EXPECT_EQ(screen[end], '[') << "at " << i;
        while (++end < screen.size() &&
               (std::isdigit(static_cast<unsigned char>(screen[end])) || screen[end] == ';')) {
        }
        EXPECT_EQ(screen[end], 'm') << "at " << i;
        i = end;
      } else {
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "byte " << int{byte} << " raw at " << i;
      }
    }
  }
}

TEST_F(RunTest, HelpAndVersionTouchNoFile) {
  struct Case {
    std::vector<std::string> arguments;
    std::string answerStart;  // empty: a real run
    int exitCode = 0;
    std::string error = "";
  };
  const Case cases[] = {
      {{"--help"}, "Usage: tally NAME\n"},
      {{"-h"}, "Usage: tally NAME\n"},
      {{"-?"}, "Usage: tally NAME\n"},
      {{"/?"}, "Usage: tally NAME\n"},
      {{"--version"}, "tally 1.03\n"},
      {{"-V"}, "tally 1.03\n"},
      {{"--verion"}, "", 2, "tally: --verion is not an option of tally; see tally --help\n"},
      {{"--HELP"}, "", 2, "tally: --HELP is not an option of tally; see tally --help\n"},
      {{"-x"}, "", 2, "tally: -x is not an option of tally; see tally --help\n"},
      {{"--help", "TALLY.CFG"}, "", 2, "tally: --help takes no other argument; see tally --help\n"},
      // The options that read or mend the board take nothing more, and touch nothing then.
      {{"--version", "x"}, "", 2, "tally: --version takes no other argument; see tally --help\n"},
      {{"--check", "x"}, "", 2, "tally: --check takes no other argument; see tally --help\n"},
      {{"--mend", "TALLY.CFG"}, "", 2, "tally: --mend takes no other argument; see tally --help\n"},
      {{"--json", "x"}, "", 2, "tally: --json takes no other argument; see tally --help\n"},
      {{"--html", "x"}, "", 2, "tally: --html takes no other argument; see tally --help\n"},
      {{"--publish"},
       "",
       2,
       "tally: --publish takes one argument, the web server's directory; see tally --help\n"},
      {{"--publish", "web", "x"},
       "",
       2,
       "tally: --publish takes one argument, the web server's directory; see tally --help\n"},
      {{"TALLY.CFG"}, ""},
      {{"-1"}, ""},
      {{"-"}, ""},
      {{"TALLY.CFG", "--version"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    for (const bool board : {true, false}) {
      ScratchDir dir;
      if (board) CopyExampleBoard(dir);
      const std::string list = dir.Read("TALLY.DAT");
      const RunResult run = RunTally(dir.path(), c.arguments);
      EXPECT_EQ(run.exitCode, c.exitCode);
      if (c.exitCode != 0) {
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(run.errorOutput, c.error);
        EXPECT_EQ(dir.Read("TALLY.DAT"), list);
        EXPECT_FALSE(dir.Exists("TALLY.ERR"));
        EXPECT_FALSE(dir.Exists("display/LASTTEN.CLR"));
        continue;
      }
      if (c.answerStart.empty()) {
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(dir.Exists("TALLY.ERR"), !board);
        if (board) {
          EXPECT_EQ(ListLines(dir).at(0), kNewLine);
        }
        continue;
      }
      EXPECT_EQ(run.standardOutput.substr(0, c.answerStart.size()), c.answerStart);
      EXPECT_EQ(run.errorOutput, "");
      EXPECT_EQ(dir.Read("TALLY.DAT"), list);
      EXPECT_FALSE(dir.Exists("TALLY.ERR"));
      EXPECT_FALSE(dir.Exists("display/LASTTEN.CLR"));
    }
  }
}

}  // namespace
}  // namespace tally::testing
