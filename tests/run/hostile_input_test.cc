// Junk and odd input in every file a run reads, end to end: each gives its fatal error or the
// documented result, and never a crash, a hang, a torn file or a lost list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/board.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

// Fills a string with pseudo-random bytes from a fixed seed, so every run of the tests meets the
// same junk. The expectations in the table rest on that: another seed could give MGDOORS.DAT a
// level that passes the rule, and the list would then change.
std::string Junk(std::size_t size) {
  std::string bytes(size, '\0');
  unsigned state = 12345;
  for (char& c : bytes) {
    // Unsigned on purpose: the product overflows at almost every step, which wraps for unsigned
    // and would be undefined for int.
    state = state * 1103515245u + 12345u;
    // Takes bits 16 to 23, because the low bits of such a generator repeat quickly; the lowest one
    // merely alternates.
    c = static_cast<char>(state >> 16);
  }
  return bytes;
}

// The list's first line without its CR LF. With no CR LF in the file, find gives npos and the
// whole content comes back.
std::string Head(const ScratchDir& board) {
  const std::string list = board.Read("TALLY.DAT");
  return list.substr(0, list.find("\r\n"));
}

// The two expectations are independent. Both null means a run that completes but leaves the list
// alone, as when the rule excludes the caller.
struct Case {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture; all they can change is
  // the board passed in.
  void (*prepare)(const ScratchDir&);
  const char* screen;  // the fatal error's screen message, or nullptr for a complete run
  const char* head;    // the list's first line afterwards, or nullptr: the list is unchanged
};

// The entry the example board's own inputs give. A case that expects it shows that the damaged
// file had no effect on the new line.
const char kDana[] = "DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_Jun 21_28800_EC_1";

const Case kCases[] = {
    {"binary junk as TALLY.CFG", [](const ScratchDir& b) { b.Write("TALLY.CFG", Junk(4096)); },
     "Not Able To Locate MGDOORS.DAT File!", nullptr},
    {"binary junk as MGDOORS.DAT",
     [](const ScratchDir& b) { b.Write("host/MGDOORS.DAT", Junk(4096)); }, nullptr,
     nullptr},  // the junk's level falls under the rule: excluded
    {"binary junk as CALLERS.TMP",
     [](const ScratchDir& b) { b.Write("host/CALLERS.TMP", Junk(1 << 20)); }, nullptr,
     "DANA WHITFIELD_MILLBROOK, OR_  :   AM_Jun 21_28800_EC_1"},
    {"binary junk as TALLY.DAT", [](const ScratchDir& b) { b.Write("TALLY.DAT", Junk(4096)); },
     nullptr, kDana},
    {"NUL bytes in the caller's name",
     [](const ScratchDir& b) {
       // The length is needed: without it the string would end at the first NUL, as "DA". Each NUL
       // becomes one space in the list.
       WriteDoorFile(b, {{2, std::string("DA\0\0NA", 6)}});
     },
     nullptr, "DA  NA_MILLBROOK, OR_ 9:47 PM_Jun 21_28800_EC_1"},
    {"escape sequences as the caller's name",
     [](const ScratchDir& b) {
       WriteDoorFile(b, {{2, "\x1B[2J\x1B[5m\x1B]0;x\x07"}});
     },
     nullptr, "[2J [5m ]0;x_MILLBROOK, OR_ 9:47 PM_Jun 21_28800_EC_1"},  // trimmed, then blanked
    {"a 10 MB line as CALLERS.TMP",
     [](const ScratchDir& b) {
       b.Write("host/CALLERS.TMP", "A B called at 10:00 " + std::string(10 << 20, 'x'));
     },
     nullptr, "DANA WHITFIELD_MILLBROOK, OR_10:00 AM_Jun 21_28800_EC_1"},
    {"a 10 MB line as MGDOORS.DAT",
     [](const ScratchDir& b) { b.Write("host/MGDOORS.DAT", std::string(10 << 20, 'y')); }, nullptr,
     nullptr},  // one line, no level: excluded by 10<
    {"a 10 MB line as TALLY.DAT",
     [](const ScratchDir& b) { b.Write("TALLY.DAT", std::string(10 << 20, 'z')); }, nullptr, kDana},
    {"a 10 MB line as TALLY.CFG",
     [](const ScratchDir& b) { b.Write("TALLY.CFG", std::string(10 << 20, 'c')); },
     "Not Able To Locate MGDOORS.DAT File!", nullptr},
    {"an empty TALLY.CFG", [](const ScratchDir& b) { b.Write("TALLY.CFG", ""); },
     "Not Able To Locate MGDOORS.DAT File!", nullptr},
    {"a one-byte TALLY.CFG", [](const ScratchDir& b) { b.Write("TALLY.CFG", "x"); },
     "Not Able To Locate MGDOORS.DAT File!", nullptr},
    {"an empty MGDOORS.DAT", [](const ScratchDir& b) { b.Write("host/MGDOORS.DAT", ""); }, nullptr,
     nullptr},
    {"a one-byte MGDOORS.DAT", [](const ScratchDir& b) { b.Write("host/MGDOORS.DAT", "\x1A"); },
     nullptr, nullptr},
    {"an empty CALLERS.TMP", [](const ScratchDir& b) { b.Write("host/CALLERS.TMP", ""); }, nullptr,
     "DANA WHITFIELD_MILLBROOK, OR_  :   AM_Jun 21_28800_EC_1"},
    {"a one-byte CALLERS.TMP", [](const ScratchDir& b) { b.Write("host/CALLERS.TMP", "\r"); },
     nullptr, "DANA WHITFIELD_MILLBROOK, OR_  :   AM_Jun 21_28800_EC_1"},
    {"an empty TALLY.DAT", [](const ScratchDir& b) { b.Write("TALLY.DAT", ""); }, nullptr, kDana},
    {"a one-byte TALLY.DAT", [](const ScratchDir& b) { b.Write("TALLY.DAT", "\x1A"); }, nullptr,
     kDana},
    {"the host directory names a file",
     [](const ScratchDir& b) {
       WriteDoorFile(b, {});
       b.Write("TALLY.CFG",
               DosLines({"", "T", "", "", "LASTTEN", "display\\", "TALLY.DAT", "10<"}));
     },
     "Not Able To Locate MGDOORS.DAT File!", nullptr},
    {"the display directory names a file",
     [](const ScratchDir& b) {
       // Here the sixth line, the display directory, is the bad one. The host directory is good,
       // so the run gets past MGDOORS.DAT and fails at the first screen.
       b.Write("TALLY.CFG", DosLines({"", "T", "", "", "LASTTEN", "TALLY.CFG", "host\\", "10<"}));
     },
     "Error In Creating LASTTEN .CLR Display File", nullptr},
    {"TALLY.DAT is a directory",
     [](const ScratchDir& b) {
       // The file has to go first, since a directory cannot be made under a name already taken.
       std::filesystem::remove(b.PathOf("TALLY.DAT"));
       b.MakeDirectory("TALLY.DAT");
     },
     "Not Able To Open TALLY.DAT File!", nullptr},
    {"MGDOORS.DAT is a directory",
     [](const ScratchDir& b) {
       std::filesystem::remove(b.PathOf("host/MGDOORS.DAT"));
       b.MakeDirectory("host/MGDOORS.DAT");
     },
     "Not Able To Locate MGDOORS.DAT File!", nullptr},
};

TEST(HostileInputTest, EachGivesItsErrorOrTheDocumentedResult) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir board;
    CopyExampleBoardWithScreens(board);
    c.prepare(board);
    // Read after prepare, since some cases replace TALLY.DAT: unchanged means as the case left it,
    // not as the example has it.
    const std::string list = board.Read("TALLY.DAT");
    const RunResult run = RunTally(board.path(), {"TALLY.CFG"});
    // These fatal errors also end with exit code 0, so only the message below tells them from
    // complete runs.
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("Runtime error"), std::string::npos) << run.errorOutput;
    if (c.screen != nullptr) {
      EXPECT_NE(run.errorOutput.find("tally: " + std::string(c.screen) + " Program Halting!!!\n"),
                std::string::npos)
          << run.errorOutput;
    } else {
      EXPECT_EQ(run.errorOutput, "");
      // A complete run: both screens replaced, and neither carries anything from the files
      // but the configured colours.
      const std::string plain = board.Read("display/LASTTEN.BBS");
      EXPECT_EQ(plain.substr(0, 3), "\x03\x02\x0C");
      EXPECT_EQ(plain.find('\x1B'), std::string::npos);
      // The .CLR file has escape sequences of its own for colours, so only the clear-screen
      // sequence from the hostile name is looked for, not every ESC.
      EXPECT_EQ(board.Read("display/LASTTEN.CLR").find("\x1B[2J"), std::string::npos);
    }
    if (c.head != nullptr) {
      EXPECT_EQ(Head(board), c.head);
    } else if (std::filesystem::is_regular_file(board.PathOf("TALLY.DAT"))) {
      EXPECT_EQ(board.Read("TALLY.DAT"), list);
    }
    // Applies to fatal runs as well as complete ones.
    EXPECT_FALSE(board.Exists("LASTCALL.TMP") &&
                 std::filesystem::is_regular_file(board.PathOf("LASTCALL.TMP")));
  }
}

}  // namespace
}  // namespace tally::testing
