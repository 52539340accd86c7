// tally --check on boards with each problem a new sysop meets: what it says, its exit code, and
// that it touches no file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "support/run_tally.h"
#include "support/scratch_dir.h"
#include "util/text.h"

namespace tally::testing {
namespace {

namespace fs = std::filesystem;

// One row of the table: what is done to a fresh copy of the example board, and what tally --check
// must then answer. The last two fields have defaults, so a row that needs neither a normal user
// nor a drive setting ends after `says`.
struct Case {
  const char* name;
  // A plain function pointer, so the lambdas in the table can capture nothing: what they need
  // comes from the board they are handed.
  void (*prepare)(const ScratchDir& board);
  int exitCode;
  std::vector<std::string> says;  // each found in the report
  // Set where the problem is a missing permission: root writes past the mode bits, so such a row
  // would find no problem when run as root.
  bool normalUser = false;
  // One NAME=value for the environment of the run, such as "FAKE_DRIVE_NO_LOCKS=1"; null adds
  // nothing.
  const char* drive = nullptr;  // a setting of the drive stand-in
};

// The table is built at the first call and shared by both tests, which pick their rows by
// `normalUser`. A new row needs no other change.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"the example board",
       [](const ScratchDir&) {},
       0,
       {"   2  \"  The Marigold Garden BBS\"\n      the board's title, on the screens: \"  The "
        "Marigold Garden BBS\"\n",
        "   9  \"15\"\n      the colour of the title: colour 15, yellow on black\n",
        "  12  \"16\"\n      the colour of the column header: colour 16, white on black\n",
        "The security rule: callers whose security level is below 10 are left off the list",
        "  host/MGDOORS.DAT     there: \"DANA WHITFIELD\" of \"MILLBROOK, OR\", security level "
        "\"20\", node 1: put on the list\n",
        "  host/CALLERS.TMP     there: the last caller logged on at  9:47 PM\n",
        "  TALLY.DAT            there: 4 of ten places filled\n",
        "  display/LASTTEN.CLR  not there yet; made by the next run\n", "\nThe board's drive: ",
        "Runs wait for each other by a lock of a byte of TALLY.CFG, which file servers carry "
        "between machines.\n",
        "\nA run here would complete.\n"}},
      {"a coloured title",
       [](const ScratchDir& b) {
         std::vector<std::string> config = SplitDosLines(b.Read("TALLY.CFG"));
         config[1] = "\x1B[1;33mMY BOARD\x1B[0m";
         b.Write("TALLY.CFG", DosLines(config));
       },
       0,
       {"- line 2, the title, holds escape sequences (\\x1B): they reach every caller's "
        "terminal"}},
      {"an empty door file",
       [](const ScratchDir& b) { b.Write("host/MGDOORS.DAT", ""); },
       0,
       {"- host/MGDOORS.DAT is empty, so the caller has no name, place or level: the rule of line "
        "8 leaves such a caller off the list"}},
      {"TALLY.CFG saved with LF line ends",
       [](const ScratchDir& b) { b.Write("TALLY.CFG", WithoutCr(b.Read("TALLY.CFG"))); },
       1,
       // The one problem, none of those that follow from it.
       {"Problems that would stop a run:\n- TALLY.CFG has lines that end in LF alone",
        "the rest of the board is checked once it is mended.\n  Fix: " + ProgramAsItSeesItself() +
            " --mend\n\nA run here would not complete.\n"}},
      {"MGDOORS.DAT with a line that ends in LF alone",
       [](const ScratchDir& b) {
         std::string door = b.Read("host/MGDOORS.DAT");
         // Removing the first CR leaves one line that ends in LF alone while the others keep CR
         // LF. In the door file this is a problem a run lives with, unlike the same fault in
         // TALLY.CFG above, which gives exit code 1.
         door.erase(door.find('\r'), 1);
         b.Write("host/MGDOORS.DAT", door);
       },
       0,
       {"Problems a run would live with:\n- host/MGDOORS.DAT has lines that end in LF alone",
        "  Fix: the host writes it anew after every call: set the host (or the door or tool that "
        "writes it) to end its lines in CR LF\n"}},
      {"no host directory",
       [](const ScratchDir& b) { fs::remove_all(b.PathOf("host")); },
       1,
       {"- host/MGDOORS.DAT is not there (fatal error 2): the directory \"host/\" does not exist.",
        "- host/CALLERS.TMP is not there (fatal error 6)."}},
      {"no display directory",
       [](const ScratchDir& b) { fs::remove_all(b.PathOf("display")); },
       1,
       {"- the directory \"display/\", the screens' directory of line 6, does not exist (fatal "
        "error 4)."}},
      {"line 6 ending in \"/\", as on Linux one writes a directory",
       [](const ScratchDir& b) {
         std::string config = b.Read("TALLY.CFG");
         // "display\" is eight characters with its backslash. Should the example board no longer
         // hold it, find returns npos and replace throws, so the row cannot pass on an unchanged
         // board.
         config.replace(config.find("display\\"), 8, "elsewhere/");
         b.Write("TALLY.CFG", config);
       },
       1,
       {"- the directory \"elsewhere/\", the screens' directory of line 6, does not exist"}},
      {"a display directory the run may not add to, no screens yet",
       [](const ScratchDir& b) { chmod(b.PathOf("display").c_str(), 0555); },
       1,
       {"- display/LASTTEN.CLR cannot be made: its directory takes no new file (fatal error 4).",
        "- display/LASTTEN.BBS cannot be made: its directory takes no new file (fatal error 5)."},
       true},
      {"a read-only plain screen",
       [](const ScratchDir& b) {
         // The screen must exist before its permission can be taken away. The directory stays
         // writable, so it is the file's own mode that the report has to notice.
         b.Write("display/LASTTEN.BBS", "old");
         chmod(b.PathOf("display/LASTTEN.BBS").c_str(), 0444);
       },
       1,
       {"- display/LASTTEN.BBS may not be replaced (Permission denied; fatal error 5)."},
       true},
      {"a colour out of range",
       [](const ScratchDir& b) {
         std::string config = b.Read("TALLY.CFG");
         // The CR LF on both sides makes the match a whole line, so a 15 inside other text is left
         // alone; the six characters replaced are two line ends and two digits.
         config.replace(config.find("\r\n15\r\n"), 6, "\r\n200\r\n");
         // 31 is within 1 to 128 and must be accepted as it stands. It lies 16 above 15, the
         // example's yellow on black, and is the same yellow on the next background, blue.
         config.replace(config.find("\r\n12\r\n"), 6, "\r\n31\r\n");
         b.Write("TALLY.CFG", config);
       },
       0,
       {"   9  \"200\"\n      the colour of the title: no colour\n",
        "  10  \"31\"\n      the colour of the subtitle: colour 31, yellow on blue\n",
        "- line 9 (the colour of the title) holds \"200\", not a colour from 1 to 128"}},
      {"a callers log with no line that gives a time",
       [](const ScratchDir& b) {
         // Neither line holds the word "called", so the log is there and readable and still yields
         // no time.
         b.Write("host/CALLERS.TMP", DosLines({"BBS up", "DANA logoff"}));
       },
       0,
       {"  host/CALLERS.TMP     there, but no line gives a time\n",
        "- host/CALLERS.TMP has no line that records a caller as \"called\""}},
      {"lines cut by the run, and no screens' name",
       [](const ScratchDir& b) {
         std::vector<std::string> lines = SplitDosLines(b.Read("TALLY.CFG"));
         // 41 characters against the 36 a title keeps: the cut falls after "too", and " long" is
         // lost.
         lines[1] = "A title of forty-one characters, too long";
         lines[4] = "";
         lines[6] = "host/" + std::string(40, 'x') + "/";
         b.Write("TALLY.CFG", DosLines(lines));
       },
       1,
       {"- line 2 (the board's title, on the screens) is cut to 36 characters: the run uses "
        "\"A title of forty-one characters, too\".\n  Fix: shorten line 2 to 36 characters\n",
        "- line 5 (the screens' name, before .CLR and .BBS) is empty: the screens are named .CLR "
        "and .BBS",
        "- line 7 (the host's directory, where MGDOORS.DAT and CALLERS.TMP are) is cut to 35 "
        "characters: the run uses \"host/xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"."}},
      {"no TALLY.CFG",
       [](const ScratchDir& b) { fs::remove(b.PathOf("TALLY.CFG")); },
       1,
       {"- TALLY.CFG is not in this directory (fatal error 1)."}},
      {"a board directory that takes no new file, and no log yet",
       [](const ScratchDir& b) { chmod(b.path().c_str(), 0555); },
       1,
       {"- TALLY.ERR cannot take an entry: a fatal error would end in a run-time error instead, "
        "and leave no entry.\n  Fix: let the user that runs tally make files in this directory\n"},
       true},
      {"no TALLY.DAT",
       [](const ScratchDir& b) { fs::remove(b.PathOf("TALLY.DAT")); },
       1,
       {"- TALLY.DAT is not there (fatal error 7).\n  Fix: make an empty one before the first "
        "run: : > TALLY.DAT\n"}},
      {"a rule without its sign",
       [](const ScratchDir& b) {
         std::string config = b.Read("TALLY.CFG");
         // Takes away the "<" and leaves the number. The line then states no rule, and the report
         // must say that nobody is left off the list, not that the level 10 still counts.
         config.replace(config.find("10<"), 3, "10");
         b.Write("TALLY.CFG", config);
       },
       0,
       {"- line 8 holds \"10\", which is no rule: every caller is put on the list."}},
      {"a rule whose number is none",
       [](const ScratchDir& b) {
         std::string config = b.Read("TALLY.CFG");
         // The x is the second character, and that place, 2, is what a run uses as the level. The
         // report has to show this number, since the line itself does not suggest it.
         config.replace(config.find("10<"), 3, "1x<");
         b.Write("TALLY.CFG", config);
       },
       0,
       {"- line 8 holds \"1x<\", which a run reads as: callers whose security level is below 2 "
        "(\"1x\" is no number: a run reads it as 2, the place where it stops being one) are left "
        "off the list."}},
      {"a caller whose name has four words",
       [](const ScratchDir& b) {
         // The door file and the last log line name the same caller, so the missing time comes
         // from the length of the name and not from a mismatch between the files.
         WriteDoorFile(b, {{2, "JOHN PAUL VAN DYKE"}});
         // "called" is the third word in the first line and the fifth in the second. A name of
         // three words would put it fourth, the last place where it is still found, so the time
         // shown is the 8:14 of the other caller.
         b.Write("host/CALLERS.TMP", DosLines({"SAM BROWN called at 08:14 from OAKDALE",
                                               "JOHN PAUL VAN DYKE called at 21:47 from SALEM"}));
       },
       0,
       {"- host/CALLERS.TMP's line for the door file's caller, \"JOHN PAUL VAN DYKE called at "
        "21:47 from SALEM\", gives no time: \"called\" is its fifth word",
        "the run shows 8:14 AM, the time of \"SAM BROWN called at 08:14 from OAKDALE\", for "
        "\"JOHN PAUL VAN DYKE\".",
        "Fix: nothing in TALLY.CFG mends it: a run takes the caller's own time only where the name "
        "has at most three words"}},
      {"a callers log that does not log the door file's caller",
       [](const ScratchDir& b) {
         // The log's single line gives a time, but for somebody other than the example's door file
         // caller: the run has a time to show, and it belongs to the wrong person.
         b.Write("host/CALLERS.TMP", DosLines({"SAM BROWN called at 08:14 from OAKDALE"}));
       },
       0,
       {"- the last line of host/CALLERS.TMP that gives a time, \"SAM BROWN called at 08:14 from "
        "OAKDALE\", is not the door file's caller's: the run shows 8:14 AM"}},
      // A host that writes its files in lower case, or in mixed case, has them read and their
      // problems told, under the names they have.
      {"host files in lower case, with their problems",
       [](const ScratchDir& b) {
         std::string door = b.Read("host/MGDOORS.DAT");
         door.erase(door.find('\r'), 1);
         // The changed text goes out under the lower-case name while the original still stands;
         // the capital names are removed last. This needs a drive that tells letter case apart: on
         // one that does not, the removal would take the new files too.
         b.Write("host/mgdoors.dat", door);
         b.Write("host/callers.tmp", DosLines({"SAM BROWN called at 08:14 from OAKDALE"}));
         fs::remove(b.PathOf("host/MGDOORS.DAT"));
         fs::remove(b.PathOf("host/CALLERS.TMP"));
       },
       0,
       {"  host/mgdoors.dat     there: \"",
        "  host/callers.tmp     there: the last caller logged on at 8:14 AM\n",
        "- host/mgdoors.dat has lines that end in LF alone",
        "- the last line of host/callers.tmp that gives a time, \"SAM BROWN called at 08:14 "
        "from OAKDALE\", is not the door file's caller's"}},
      {"host files in mixed case, a log with no time",
       [](const ScratchDir& b) {
         // A rename keeps the content, so the door file has no problem of its own here and the
         // log's is the one to be told.
         fs::rename(b.PathOf("host/MGDOORS.DAT"), b.PathOf("host/MgDoors.Dat"));
         // Removed before the new log is written, so the mixed-case name is the one log there is
         // to find.
         fs::remove(b.PathOf("host/CALLERS.TMP"));
         b.Write("host/Callers.Tmp", DosLines({"BBS up", "DANA logoff"}));
       },
       0,
       {"  host/MgDoors.Dat     there: \"",
        "  host/Callers.Tmp     there, but no line gives a time\n",
        "- host/Callers.Tmp has no line that records a caller as \"called\""}},
      {"a list saved as UTF-8",
       [](const ScratchDir& b) {
         // C3 89 and C3 9C are É and Ü in UTF-8. The line has its six "_" and seven fields, so the
         // encoding is what is wrong with it, not its form.
         b.Write("TALLY.DAT", DosLines({"JOS\xC3\x89 M\xC3\x9CLLER_X_ 1:00 PM_Jan 01_2400_EC_1"}));
       },
       0,
       {"- TALLY.DAT looks like UTF-8, as an editor of today saves it (\"JOS\\xC3\\x89"}},
      {"another board's list, of twelve lines",
       [](const ScratchDir& b) {
         // Six fields, one short of TALLY's seven, on the first line.
         std::vector<std::string> list = {"CALLER 1_TOWN_10:00_Jan 01_2400_EC"};
         // Eleven more lines make twelve in all. They are parted by "|" and hold no "_", yet the
         // report counts 10 faulty lines and not 12, because a run reads no further than the
         // tenth.
         for (int i = 2; i <= 12; ++i) {
           list.push_back("CALLER " + std::to_string(i) + "|TOWN|10:00");
         }
         b.Write("TALLY.DAT", DosLines(list));
       },
       0,
       {"- TALLY.DAT is not a list of TALLY's: 10 of its lines (the first \"CALLER "
        "1_TOWN_10:00_Jan 01_2400_EC\") "
        "lack the six \"_\" that part a caller's seven fields, as another board's list would; the "
        "screens show each such line whole in the name column",
        "- TALLY.DAT has 12 lines: a run reads the first ten, and the next caller's run keeps nine "
        "of them, so lines 10 to 12 are dropped."}},
      // A file that could be read once and not the second time, as the run reads it (its
      // permissions changed meanwhile): what the run would meet stops it.
      {"TALLY.CFG that cannot be read a second time",
       [](const ScratchDir&) {},
       1,
       {"- TALLY.CFG cannot be read by", "(Permission denied) (fatal error 1)."},
       false,
       "FAKE_DRIVE_FAIL_OPEN=TALLY.CFG:2"},
      {"a door file that cannot be read a second time",
       [](const ScratchDir&) {},
       1,
       {"- host/MGDOORS.DAT cannot be read by", "(Permission denied) (fatal error 2)."},
       false,
       "FAKE_DRIVE_FAIL_OPEN=MGDOORS.DAT:2"},
      {"a callers log that cannot be read a second time",
       [](const ScratchDir&) {},
       1,
       {"- host/CALLERS.TMP cannot be read by", "(Permission denied) (fatal error 6)."},
       false,
       "FAKE_DRIVE_FAIL_OPEN=CALLERS.TMP:2"},
      {"a list that cannot be read a second time",
       [](const ScratchDir&) {},
       1,
       {"- TALLY.DAT cannot be read by", "(Permission denied) (fatal error 7)."},
       false,
       "FAKE_DRIVE_FAIL_OPEN=TALLY.DAT:2"},
      {"a drive that locks no byte",
       [](const ScratchDir&) {},
       0,
       {"- the drive locks no byte of TALLY.CFG, so runs lock the whole file"},
       false,
       "FAKE_DRIVE_NO_BYTE_LOCKS=1"},
      {"a drive with no locks at all",
       [](const ScratchDir&) {},
       1,
       {"- nothing of the board can be locked, neither TALLY.CFG nor its directory (fatal error "
        "10)."},
       false,
       "FAKE_DRIVE_NO_LOCKS=1"},
  };
  return cases;
}

// The cases run as root, or those run as a normal user, whose test is skipped where no normal
// user can be had.
void CheckCases(bool asNormalUser) {
  const std::vector<std::string> normalUser =
      asNormalUser ? AsNormalUser() : std::vector<std::string>{};
  // GTEST_SKIP returns from this function and not from the test that called it, so both tests make
  // this call their last statement.
  if (asNormalUser && normalUser.empty()) GTEST_SKIP() << kNoNormalUser;
  for (const Case& c : Cases()) {
    // Each of the two tests passes over the other's rows, so a row runs in one of them.
    if (c.normalUser != asNormalUser) continue;
    SCOPED_TRACE(c.name);
    // A new board for each row: what one `prepare` breaks cannot reach the next row.
    ScratchDir board;
    CopyExampleBoard(board);
    // Before `prepare`, so that the modes and files a row sets come on top of the handover and are
    // what the run meets.
    if (c.normalUser) GiveToNormalUser(board.path());
    c.prepare(board);
    // Taken after `prepare`, so the row's own changes belong to the state that the check must
    // leave alone.
    const auto before = Snapshot(board.path());
    RunOptions options;
    if (c.normalUser) options.wrapper = normalUser;
    if (c.drive != nullptr) options.environment = {c.drive};
    const RunResult run = RunTally(board.path(), {"--check"}, options);
    // Gives write permission back to the directories a row may have closed, as without it a normal
    // user cannot delete what they hold. Where a row removed the display directory the call fails,
    // and its result is ignored.
    chmod(board.PathOf("display").c_str(), 0755);
    chmod(board.path().c_str(), 0755);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.standardOutput << run.errorOutput;
    // Problems belong to the report on standard output, also when the exit code is 1; a word on
    // standard error fails the row.
    EXPECT_EQ(run.errorOutput, "");
    EXPECT_FALSE(run.standardOutput.starts_with("\n")) << "a blank line first";
    for (const std::string& said : c.says) {
      // Report and expected text both go through Squeezed before they are compared, so a row's
      // text need not repeat the report's layout exactly.
      EXPECT_NE(Squeezed(run.standardOutput).find(Squeezed(said)), std::string::npos)
          << "missing: " << said << "\nin:\n"
          << run.standardOutput;
    }
    // Every line within 79 columns, as a DOS box's window or a terminal of 80 shows it.
    std::istringstream lines(run.standardOutput);
    // Checked on the report as printed, not on the squeezed text, which would no longer show its
    // real line widths.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(Snapshot(board.path()), before);
  }
}

// The rows that need no missing permission.
TEST(BoardCheckTest, EachProblemWithItsFixAndNoFileTouched) { CheckCases(false); }

// The rows whose problem is a permission, run through the wrapper for a normal user.
TEST(BoardCheckTest, EachProblemWithItsFixAndNoFileTouchedAsANormalUser) { CheckCases(true); }

// Every byte but the line ends and the end mark, in the title and the door file's caller: the
// report shows them, each one, as visible text and holds no control byte raw, DEL among them.
TEST(BoardCheckTest, EveryByteOfTheBoardIsShownVisibly) {
  const std::string bytes = EveryByteBut("\r\n\x1A");
  for (std::size_t at = 0; at < bytes.size(); at += 20) {
    // Pieces of 20 bytes stay below the 36 characters a title is cut to, so no byte drops out of
    // the test through that cut.
    const std::string piece = bytes.substr(at, 20);
    SCOPED_TRACE(at);
    ScratchDir board;
    CopyExampleBoard(board);
    std::string config = board.Read("TALLY.CFG");
    const std::size_t title = config.find("\r\n") + 2;
    config.replace(title, config.find("\r\n", title) - title, piece);
    board.Write("TALLY.CFG", config);
    WriteDoorFile(board, {{2, piece}});
    // And in the three lines whose text becomes paths.
    for (int line = 5; line <= 7; ++line) {
      // A position of its own, which hides the outer loop's `at`. It starts at 0 for each line,
      // since the insertion before it has moved the text that follows.
      std::size_t at = 0;
      for (int i = 1; i < line; ++i) at = config.find("\r\n", at) + 2;
      // Eight bytes go in front of what the line held, so the old path stays behind them. The
      // paths now lead nowhere on the board, which is why no exit code is checked here.
      config.insert(at, piece.substr(0, 8));
    }
    board.Write("TALLY.CFG", config);
    const RunResult run = RunTally(board.path(), {"--check"});
    for (const char c : run.standardOutput) {
      const auto byte = static_cast<unsigned char>(c);
      // Line feed is the one control byte the report may hold, as its own line end. The unsigned
      // byte matters: as a signed char, 0x80 and above would be negative.
      EXPECT_TRUE((byte >= 0x20 && byte < 0x7F) || byte == '\n') << "byte " << int{byte} << " raw";
    }
    std::string shown;
    for (const char c : piece) {
      const auto byte = static_cast<unsigned char>(c);
      // Room for the backslash, the x, two digits and the closing zero.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += byte >= 0x20 && byte < 0x7F ? std::string(1, c) : std::string(hex);
    }
    // Twenty escaped bytes take 80 characters, more than the 79 a line of the report may have, so
    // the whole piece may not stand on one line. The first 40 characters are enough to compare:
    // ten bytes when all of them are escaped.
    EXPECT_NE(run.standardOutput.find(shown.substr(0, 40)), std::string::npos)
        << shown << "\nin:\n"
        << run.standardOutput;
  }
}

// A long absolute path in line 6 (35 characters, all a line keeps): the Files table puts each
// state under its path, never at the table's left edge, and no line is wider than 79 columns.
TEST(BoardCheckTest, TheFilesTableKeepsItsColumnsWithLongPaths) {
  ScratchDir board;
  CopyExampleBoard(board);
  std::string deep = board.PathOf("");
  // Fills the path up to exactly 35 characters, slash included: a board path of 20 gets 14 times
  // "s" and the "/". The board's own path must be at most 34 characters, or the unsigned
  // subtraction wraps round and append throws.
  deep.append(35 - deep.size() - 1, 's').append("/");
  // The directory has to exist, so that the screens are merely not made yet and the table shows
  // that state, not a missing directory.
  fs::create_directory(deep);
  std::string config = board.Read("TALLY.CFG");
  config.replace(config.find("display\\"), 8, deep);
  board.Write("TALLY.CFG", config);
  const RunResult run = RunTally(board.path(), {"--check"});
  const std::string& out = run.standardOutput;
  const std::size_t files = out.find("\nFiles:\n");
  ASSERT_NE(files, std::string::npos) << out;
  // "\nFiles:\n" is eight characters, so the table starts at files + 8; it ends before the next
  // blank line.
  const std::string table = out.substr(files + 8, out.find("\n\n", files + 8) - files - 8);
  EXPECT_NE(table.find("\n  " + deep + "LASTTEN.CLR\n      not there yet; made by the next run"),
            std::string::npos)
      << table;
  // A path alone at the left, with no blank in it; a state, and its continuation, under it.
  for (const std::string_view line : util::Lines(table)) {
    // A row with path and state side by side, as the example board gets, starts at column 2 and
    // has a blank after the path, so it fails here: one long path must move the states of the
    // short ones too. A line without text gives npos, which passes as 6 or more.
    const std::size_t indent = line.find_first_not_of(' ');
    EXPECT_TRUE(indent >= 6 || (indent == 2 && line.find(' ', 2) == std::string_view::npos))
        << line << "\nin\n"
        << table;
  }
  for (const std::string_view line : util::Lines(out)) EXPECT_LE(line.size(), 79u) << line;
}

// A program started by a path with a blank in it: the check's fix names it in quotes, and the
// fix, typed in the board's directory as it is printed, mends the board.
TEST(BoardCheckTest, AFixRunsAsItIsPrintedThoughTheProgramsPathHasABlank) {
  if (RunsTheWindowsProgram()) GTEST_SKIP() << "the native program's path";
  ScratchDir board;
  CopyExampleBoard(board);
  board.MakeDirectory("the program");
  const std::string program = board.PathOf("the program/tally");
  // A copy and not a link, so that the program's own file lies under the path with the blank,
  // which it must then name in its fix.
  fs::copy_file(TALLY_BINARY, program);
  // owner_all includes the execute bit, which the shell needs to start the copy.
  fs::permissions(program, fs::perms::owner_all);
  // LF line ends in TALLY.CFG are the problem whose fix is a command of the program itself.
  board.Write("TALLY.CFG", WithoutCr(board.Read("TALLY.CFG")));
  // The single quotes carry the blank through the shell here; the fix below must bring double
  // quotes of its own.
  const std::string check = CommandOutput("cd '" + board.path() + "' && '" + program + "' --check");
  const std::string fix = "  Fix: \"" + program + "\" --mend\n";
  ASSERT_NE(check.find(fix), std::string::npos) << check;
  // Cuts the bare command out of the printed line: "  Fix: " is 7 characters, and with the line
  // feed at the end 8 go in all. The output is not looked at, as the second check shows whether
  // the command worked.
  CommandOutput("cd '" + board.path() + "' && " + fix.substr(7, fix.size() - 8));
  EXPECT_NE(CommandOutput("cd '" + board.path() + "' && '" + program + "' --check")
                .find("A run here would complete."),
            std::string::npos);
}

}  // namespace
}  // namespace tally::testing
