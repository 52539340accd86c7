// tally --mend on boards with what it can mend and what it must leave, on both systems: the
// sysop's two files mended in place of themselves, keeping their owner and permissions, and
// every other file left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

namespace fs = std::filesystem;

const std::string kUtf8List = DosLines({"JOS\xC3\x89 M\xC3\x9CLLER_X_ 1:00 PM_Jan 01_2400_EC_1"});
const std::string kCp437List = DosLines({"JOS\x90 M\x9ALLER_X_ 1:00 PM_Jan 01_2400_EC_1"});

struct Case {
  const char* name;
  void (*prepare)(const ScratchDir& board);
  int exitCode;
  std::vector<std::string> says;  // each found in what --mend prints
  // The two files afterwards; "" for the example board's own bytes.
  std::string config = "";
  std::string list = "";
};

const std::vector<Case>& Cases() {
  static const std::string example = Fixture("../../examples/board/TALLY.CFG");
  static const std::vector<Case> cases = {
      {"nothing to mend",
       [](const ScratchDir&) {},
       0,
       {"TALLY.CFG: nothing to mend\nTALLY.DAT: nothing to mend\n\nA run here would complete.\n"}},
      {"TALLY.CFG and TALLY.DAT with LF line ends",
       [](const ScratchDir& b) {
         for (const char* name : {"TALLY.CFG", "TALLY.DAT"}) b.Write(name, WithoutCr(b.Read(name)));
       },
       0,
       {"TALLY.CFG: its lines now end in CR LF\nTALLY.DAT: its lines now end in CR LF\n",
        "A run here would complete.\n"}},
      {"a list in UTF-8 with LF line ends",
       [](const ScratchDir& b) { b.Write("TALLY.DAT", WithoutCr(kUtf8List)); },
       0,
       {"TALLY.DAT: its lines now end in CR LF; its UTF-8 letters are now code page 437\n"},
       "",
       kCp437List},
      {"a title in UTF-8",
       [](const ScratchDir& b) {
         std::vector<std::string> config = SplitDosLines(b.Read("TALLY.CFG"));
         config[1] = "CAF\xC3\x89 \xE2\x96\x88";  // É and a full block
         b.Write("TALLY.CFG", DosLines(config));
       },
       0,
       {"TALLY.CFG: its UTF-8 letters are now code page 437\n"},
       "CAF\x90 \xDB"},
      {"a list with a character code page 437 lacks",
       [](const ScratchDir& b) {
         b.Write("TALLY.DAT", DosLines({"EURO \xE2\x82\xAC\xC3\x89_X_ 1:00 PM_Jan 01_2400_EC_1"}));
       },
       1,
       {"TALLY.DAT: it holds \"\\xE2\\x82\\xAC\", which code page 437 has no place for, so its "
        "UTF-8 is left as it is"},
       "",
       DosLines({"EURO \xE2\x82\xAC\xC3\x89_X_ 1:00 PM_Jan 01_2400_EC_1"})},
      // The host writes its files anew after each call: they are its settings' to mend.
      {"a door file with LF line ends",
       [](const ScratchDir& b) {
         b.Write("host/MGDOORS.DAT", WithoutCr(b.Read("host/MGDOORS.DAT")));
       },
       0,
       {"TALLY.DAT: nothing to mend\n\n" + ProgramAsItSeesItself() +
        " --check tells of 1 problem a run would live with.\n"}},
      {"what only the sysop can mend",
       [](const ScratchDir& b) { fs::remove_all(b.PathOf("host")); },
       1,
       {"\nWhat is left, for you to mend:\n- host", "MGDOORS.DAT is not there (fatal error 2)",
        "A run here would not complete.\n"}},
  };
  return cases;
}

TEST(BoardMendTest, MendsWhatItCanAndSaysWhatIsLeft) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ScratchDir board;
    CopyExampleBoard(board);
    const std::string config = board.Read("TALLY.CFG");
    const std::string list = board.Read("TALLY.DAT");
    c.prepare(board);
    const std::string door = board.Exists("host/MGDOORS.DAT") ? board.Read("host/MGDOORS.DAT") : "";
    // The sysop's own permissions, and an owner that only root may give a file.
    for (const char* name : {"TALLY.CFG", "TALLY.DAT"}) {
      ASSERT_EQ(chmod(board.PathOf(name).c_str(), 0640), 0);
      if (geteuid() == 0) {
        ASSERT_EQ(chown(board.PathOf(name).c_str(), 65534, 65534), 0);
      }
    }
    const std::vector<std::string> names = board.Names();
    const RunResult mend = RunTally(board.path(), {"--mend"});
    EXPECT_EQ(mend.exitCode, c.exitCode) << mend.standardOutput << mend.errorOutput;
    for (const std::string& said : c.says) {
      EXPECT_NE(Squeezed(mend.standardOutput).find(Squeezed(said)), std::string::npos)
          << "missing: " << said << "\nin:\n"
          << mend.standardOutput;
    }
    if (c.config.empty()) {
      EXPECT_EQ(board.Read("TALLY.CFG"), config);
    } else {
      EXPECT_NE(board.Read("TALLY.CFG").find(c.config), std::string::npos);
    }
    EXPECT_EQ(board.Read("TALLY.DAT"), c.list.empty() ? list : c.list);
    if (!door.empty()) {
      EXPECT_EQ(board.Read("host/MGDOORS.DAT"), door);
    }
    // Under wine a replaced file takes the mode wine gives new files, as wine cannot carry an
    // access list over; TALLY.CFG, written over in place, keeps its own everywhere.
    const bool underWine = RunsTheWindowsProgram();
    for (const std::string name : {"TALLY.CFG", "TALLY.DAT"}) {
      struct stat info {};
      ASSERT_EQ(stat(board.PathOf(name).c_str(), &info), 0);
      if (underWine && name == "TALLY.DAT") {
        EXPECT_EQ(info.st_mode & 0600, 0600u) << name;
        continue;
      }
      EXPECT_EQ(info.st_mode & 07777, 0640u) << name;
      if (geteuid() == 0) {
        EXPECT_EQ(info.st_uid, 65534u) << name;
      }
    }
    EXPECT_EQ(board.Names(), names) << "a temporary was left, or a file made";
  }
}

// TALLY.CFG carries the runs' lock: mended, it is the same file, not a new one of its name,
// while TALLY.DAT is replaced whole, as --help says. A TALLY.CFG that is a link is never
// written through: the file it leads to is left as it is.
TEST(BoardMendTest, TheSameFileAndNeverThroughALink) {
  ScratchDir board;
  CopyExampleBoard(board);
  EXPECT_NE(Squeezed(RunTally(board.path(), {"--help"}).standardOutput)
                .find("TALLY.DAT replaced whole, TALLY.CFG written over in place"),
            std::string::npos);
  const std::string config = board.Read("TALLY.CFG");
  const std::string list = board.Read("TALLY.DAT");
  board.Write("TALLY.CFG", WithoutCr(config));
  board.Write("TALLY.DAT", WithoutCr(list));
  struct stat before {
  }, listBefore{};
  ASSERT_EQ(stat(board.PathOf("TALLY.CFG").c_str(), &before), 0);
  ASSERT_EQ(stat(board.PathOf("TALLY.DAT").c_str(), &listBefore), 0);
  ASSERT_EQ(RunTally(board.path(), {"--mend"}).exitCode, 0);
  struct stat after {
  }, listAfter{};
  ASSERT_EQ(stat(board.PathOf("TALLY.CFG").c_str(), &after), 0);
  ASSERT_EQ(stat(board.PathOf("TALLY.DAT").c_str(), &listAfter), 0);
  EXPECT_EQ(board.Read("TALLY.CFG"), config);
  EXPECT_EQ(board.Read("TALLY.DAT"), list);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_dev, before.st_dev);
  EXPECT_NE(listAfter.st_ino, listBefore.st_ino) << "TALLY.DAT was written over in place";

  // Wine shows a Unix link to a Windows program as the file it leads to, never as a link.
  if (RunsTheWindowsProgram()) return;
  board.MakeDirectory("elsewhere");
  board.Write("elsewhere/TALLY.CFG", WithoutCr(config));
  fs::remove(board.PathOf("TALLY.CFG"));
  fs::create_symlink("elsewhere/TALLY.CFG", board.PathOf("TALLY.CFG"));
  const RunResult mend = RunTally(board.path(), {"--mend"});
  EXPECT_EQ(mend.exitCode, 1);
  EXPECT_NE(Squeezed(mend.standardOutput)
                .find("TALLY.CFG: it is a link, which tally --mend never writes through"),
            std::string::npos)
      << mend.standardOutput;
  EXPECT_EQ(board.Read("elsewhere/TALLY.CFG"), WithoutCr(config));
  EXPECT_TRUE(fs::is_symlink(board.PathOf("TALLY.CFG")));
}

// A read-only list is mended as a run replaces it: whole, and read-only again. Run by a normal
// user, whom its mode binds (root's runs are bound by none; wine takes the mode for the
// read-only attribute whoever runs it).
TEST(BoardMendTest, AReadOnlyListIsMendedAsARunReplacesIt) {
  ScratchDir board;
  CopyExampleBoard(board);
  const std::string list = board.Read("TALLY.DAT");
  board.Write("TALLY.DAT", WithoutCr(list));
  ASSERT_EQ(chmod(board.PathOf("TALLY.DAT").c_str(), 0444), 0);
  RunOptions options;
  if (!RunsTheWindowsProgram()) {
    options.wrapper = AsNormalUser();
    if (options.wrapper.empty()) GTEST_SKIP() << kNoNormalUser;
    GiveToNormalUser(board.path());
  }
  const RunResult mend = RunTally(board.path(), {"--mend"}, options);
  EXPECT_EQ(mend.exitCode, 0) << mend.standardOutput;
  EXPECT_NE(mend.standardOutput.find("TALLY.DAT: its lines now end in CR LF\n"), std::string::npos)
      << mend.standardOutput;
  EXPECT_EQ(board.Read("TALLY.DAT"), list);
  struct stat info {};
  ASSERT_EQ(stat(board.PathOf("TALLY.DAT").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0222, 0u) << std::oct << info.st_mode;
}

// A read-only TALLY.CFG, which is written over in place, is left for the sysop, with its fix.
TEST(BoardMendTest, AReadOnlyConfigurationIsLeftWithItsFix) {
  ScratchDir board;
  CopyExampleBoard(board);
  const std::string config = WithoutCr(board.Read("TALLY.CFG"));
  board.Write("TALLY.CFG", config);
  ASSERT_EQ(chmod(board.PathOf("TALLY.CFG").c_str(), 0444), 0);
  // Wine opens a read-only file for writing where the Unix account may, as root may any.
  if (RunsTheWindowsProgram()) GTEST_SKIP() << "wine run by root writes a read-only file";
  RunOptions options;
  options.wrapper = AsNormalUser();
  if (options.wrapper.empty()) GTEST_SKIP() << kNoNormalUser;
  GiveToNormalUser(board.path());
  const RunResult mend = RunTally(board.path(), {"--mend"}, options);
  EXPECT_EQ(mend.exitCode, 1) << mend.standardOutput;
  EXPECT_NE(Squeezed(mend.standardOutput)
                .find("TALLY.CFG: it cannot be replaced (Permission denied): let the account "
                      "that runs tally write it and its directory"),
            std::string::npos)
      << mend.standardOutput;
  EXPECT_EQ(board.Read("TALLY.CFG"), config);
}

// Code page 437 text whose bytes of 0x80 and over form no UTF-8, though some of them look
// like its sequences, is mended as nothing and told of as nothing; and UTF-8 at the edges of
// what it writes is taken for what it is.
TEST(BoardMendTest, CodePage437ThatLooksLikeUtf8AndUtf8AtItsEdges) {
  struct Case {
    const char* name;
    std::string before;  // a caller's name on the list
    std::string after;
  };
  const Case cases[] = {
      {"box letters that form a sequence, then a byte that starts none", "\xC3\xB3 JOS\x90", ""},
      {"C0 and C1 before a continuation byte", "\xC0\x80\xC1\xBF", ""},
      {"a three-byte form of what two hold", "\xE0\x80\x80", ""},
      {"a surrogate", "\xED\xA0\x80", ""},
      {"a lead of F5 and one of FF", "\xF5\x80\x80\x80 \xFF\x80", ""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", ""},
      {"a sequence cut by the field's end", "JOS\xC3", ""},
      {"the first character of three bytes that code page 437 holds", "\xE2\x88\x99", "\xF9"},
      {"the last of two", "\xC2\xA0", "\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir board;
    CopyExampleBoard(board);
    const std::string list = DosLines({c.before + "_X_ 1:00 PM_Jan 01_2400_EC_1"});
    board.Write("TALLY.DAT", list);
    const RunResult check = RunTally(board.path(), {"--check"});
    EXPECT_EQ(check.standardOutput.find("TALLY.DAT looks like UTF-8") == std::string::npos,
              c.after.empty())
        << check.standardOutput;
    const RunResult mend = RunTally(board.path(), {"--mend"});
    EXPECT_EQ(mend.exitCode, 0) << mend.standardOutput;
    if (c.after.empty()) {
      EXPECT_NE(mend.standardOutput.find("TALLY.DAT: nothing to mend\n"), std::string::npos)
          << mend.standardOutput;
      EXPECT_EQ(mend.standardOutput.find("UTF-8"), std::string::npos) << mend.standardOutput;
      EXPECT_EQ(board.Read("TALLY.DAT"), list);
    } else {
      EXPECT_NE(mend.standardOutput.find("its UTF-8 letters are now code page 437"),
                std::string::npos)
          << mend.standardOutput;
      EXPECT_EQ(board.Read("TALLY.DAT"), DosLines({c.after + "_X_ 1:00 PM_Jan 01_2400_EC_1"}));
    }
  }
}

}  // namespace
}  // namespace tally::testing
