// tally --check against the run on broken boards, as a normal user (root reads everything):
// each names the error the run then meets, changes nothing, and gives no command that would
// replace a file that is there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

namespace fs = std::filesystem;

// Each entry damages a fresh copy of the example board through prepare; the table's test then runs
// --check and the real run on that same board. The two texts tie the programs together: checkSays
// is what the check foretells, runSays the error the run then writes. A board outside the table,
// with an immutable list, has a test of its own, as its attribute has to be cleared again whatever
// happens.
struct Case {
  const char* name;
  // A plain function pointer, so the lambdas can capture nothing. It is called after the board
  // went to the normal user, but by the test's own account: a file made here has to be handed over
  // if the run is to own it.
  void (*prepare)(const ScratchDir& board);
  // Compared after both sides pass through Squeezed, unlike runSays, which must match the run's
  // output byte for byte, spaces and line breaks included.
  std::string checkSays;  // found in the check's report
  std::string runSays;    // found in what the run writes on standard error; "" for a run
                          // that completes
};

// A failed ASSERT leaves just this helper: the failure is recorded, but the caller goes on.
void Mode(const ScratchDir& board, const char* name, mode_t mode) {
  ASSERT_EQ(chmod(board.PathOf(name).c_str(), mode), 0) << name;
}

// A file of the board's account (the normal user's), written after the board was given to it.
void WriteOwn(const ScratchDir& board, const char* name, const std::string& bytes) {
  board.Write(name, bytes);
  ASSERT_EQ(chown(board.PathOf(name).c_str(), 65534, 65534), 0) << name;
}

// A directory of root's in which anyone may make files and only their owners take them away.
void RootsSticky(const ScratchDir& board, const char* name) {
  ASSERT_EQ(chown(board.PathOf(name).c_str(), 0, 0), 0) << name;
  // 01777 is 0777 with the sticky bit: anyone may add a name, but removing or renaming over one
  // takes the file's owner, the directory's owner or root. With the directory root's, user 65534
  // may still replace a list of its own but not one of root's.
  Mode(board, name, 01777);
}

void RootsOwn(const ScratchDir& board, const char* name, mode_t mode) {
  // A file already there keeps its bytes, so the example list stays a readable list; "old" is for
  // a name that is still free.
  if (!fs::exists(board.PathOf(name))) board.Write(name, "old");
  ASSERT_EQ(chown(board.PathOf(name).c_str(), 0, 0), 0) << name;
  Mode(board, name, mode);
}

void ReplaceWithDirectory(const ScratchDir& board, const char* name) {
  // The name has to be free first, as create_directory does not replace a file.
  fs::remove(board.PathOf(name));
  fs::create_directory(board.PathOf(name));
}

const std::vector<Case>& Cases() {
  // Built once, on the first call, and handed out by reference.
  static const std::vector<Case> cases = {
      {"a list nobody may read", [](const ScratchDir& b) { Mode(b, "TALLY.DAT", 0); },
       "TALLY.DAT cannot be read by nobody (Permission denied) (fatal error 7)",
       "Not Able To Open TALLY.DAT File!"},
      {"a write-only list", [](const ScratchDir& b) { Mode(b, "TALLY.DAT", 0200); },
       "TALLY.DAT cannot be read by nobody (Permission denied) (fatal error 7)",
       "Not Able To Open TALLY.DAT File!"},
      {"a directory at the list's name",
       [](const ScratchDir& b) { ReplaceWithDirectory(b, "TALLY.DAT"); },
       "TALLY.DAT is not a regular file (fatal error 7)", "Not Able To Open TALLY.DAT File!"},
      {"a door file nobody may read", [](const ScratchDir& b) { Mode(b, "host/MGDOORS.DAT", 0); },
       "host/MGDOORS.DAT cannot be read by nobody (Permission denied) (fatal error 2)",
       "Not Able To Locate MGDOORS.DAT File!"},
      {"a FIFO at the door file's name",
       [](const ScratchDir& b) {
         // mkfifo fails on a name that is taken. An ordinary open of a FIFO for reading waits for
         // a writer, so both programs are expected to turn it down by its kind instead of hanging.
         fs::remove(b.PathOf("host/MGDOORS.DAT"));
         ASSERT_EQ(mkfifo(b.PathOf("host/MGDOORS.DAT").c_str(), 0666), 0);
       },
       "host/MGDOORS.DAT is not a regular file (fatal error 2)",
       "Not Able To Locate MGDOORS.DAT File!"},
      {"a host directory nobody may enter", [](const ScratchDir& b) { Mode(b, "host", 0); },
       "host/MGDOORS.DAT cannot be read by nobody (Permission denied) (fatal error 2)",
       "Not Able To Locate MGDOORS.DAT File!"},
      {"a callers log nobody may read", [](const ScratchDir& b) { Mode(b, "host/CALLERS.TMP", 0); },
       "host/CALLERS.TMP cannot be read by nobody (Permission denied) (fatal error 6)",
       "Not Able To Locate CALLERS.TMP File!"},
      {"a read-only list of the board's account",
       [](const ScratchDir& b) { Mode(b, "TALLY.DAT", 0444); }, "would complete", ""},
      {"a screens' directory that takes no new file, with both screens there",
       [](const ScratchDir& b) {
         // Mode 0555 bars new names in the directory, not writes to files already in it; as the
         // account owns both old screens, the run can still complete.
         WriteOwn(b, "display/LASTTEN.CLR", "old");
         WriteOwn(b, "display/LASTTEN.BBS", "old");
         Mode(b, "display", 0555);
       },
       "written over in place, as its directory takes no new file", ""},
      {"a screens' directory that takes no new file, with a screen missing",
       [](const ScratchDir& b) {
         // Here the .CLR screen alone is put in place, so the .BBS one would need a new name in a
         // directory of mode 0555.
         WriteOwn(b, "display/LASTTEN.CLR", "old");
         Mode(b, "display", 0555);
       },
       "LASTTEN.BBS cannot be made: its directory takes no new file (fatal error 5)",
       "Error In Creating LASTTEN .BBS Display File"},
      {"a board directory that takes no new file", [](const ScratchDir& b) { Mode(b, ".", 0555); },
       "LASTCALL.TMP, the new list, cannot be made here (fatal error 8)",
       "Not Able To Create LASTCALL.TMP File!\nRuntime error 13: cannot create (Permission "
       "denied): "
       "TALLY.ERR"},
      {"a directory at the callers log's name",
       [](const ScratchDir& b) { ReplaceWithDirectory(b, "host/CALLERS.TMP"); },
       "host/CALLERS.TMP is not a regular file (fatal error 6)",
       "Not Able To Locate CALLERS.TMP File!"},
      {"a NUL in the screens' name",
       [](const ScratchDir& b) {
         std::string config = b.Read("TALLY.CFG");
         const std::size_t at = config.find("LASTTEN");
         // Leaves the lambda before replace, which would throw on npos.
         ASSERT_NE(at, std::string::npos);
         // The length 8 is needed: without it the string would end at the NUL, as "LAST". Seven
         // bytes become eight, so the file grows by one.
         config.replace(at, 7, std::string("LAST\0TEN", 8));
         b.Write("TALLY.CFG", config);
       },
       "would complete", ""},
      {"a sticky board directory of root's, with root's list writable by all",
       [](const ScratchDir& b) {
         RootsSticky(b, ".");
         // Mode 0666 lets the account read and write the list, so what stops the run is the rename
         // over root's file.
         RootsOwn(b, "TALLY.DAT", 0666);
       },
       "TALLY.DAT cannot be replaced: a run ends in \"Runtime error 1: rename failed (Operation "
       "not permitted): TALLY.DAT\"",
       "Runtime error 1: rename failed (Operation not permitted): TALLY.DAT"},
      {"a sticky screens' directory of root's, with root's old screens writable by all",
       [](const ScratchDir& b) {
         RootsSticky(b, "display");
         RootsOwn(b, "display/LASTTEN.CLR", 0666);
         RootsOwn(b, "display/LASTTEN.BBS", 0666);
       },
       "LASTTEN.CLR cannot be replaced: a run ends in \"Runtime error 1: rename failed "
       "(Operation not permitted)",
       "Runtime error 1: rename failed (Operation not permitted)"},
      {"a sticky board directory of root's, with root's new list left by a run",
       [](const ScratchDir& b) {
         RootsSticky(b, ".");
         RootsOwn(b, "LASTCALL.TMP", 0666);
       },
       "LASTCALL.TMP, the new list, cannot be made here (fatal error 8)",
       "Not Able To Create LASTCALL.TMP File!"},
      {"a sticky board directory of root's, with the board's own list",
       [](const ScratchDir& b) { RootsSticky(b, "."); }, "would complete", ""},
      {"TALLY.ERR a link, at a fatal error",
       [](const ScratchDir& b) {
         // Without the door file the run meets fatal error 2 and so has an entry to write to
         // TALLY.ERR, which is what this case is about.
         fs::remove(b.PathOf("host/MGDOORS.DAT"));
         b.Write("elsewhere", "");
         fs::create_symlink("elsewhere", b.PathOf("TALLY.ERR"));
       },
       "cannot take an entry (Too many levels of symbolic links)", "Runtime error 105"},
      {"TALLY.ERR with a second name, at a fatal error",
       [](const ScratchDir& b) {
         fs::remove(b.PathOf("host/MGDOORS.DAT"));
         b.Write("TALLY.ERR", "");
         // Owned by the account, the file is refused for its second name and not for its owner.
         ASSERT_EQ(chown(b.PathOf("TALLY.ERR").c_str(), 65534, 65534), 0);
         fs::create_hard_link(b.PathOf("TALLY.ERR"), b.PathOf("TALLY.ERR.2"));
       },
       "cannot take an entry (Too many links)", "Runtime error 105"},
  };
  return cases;
}

TEST(CheckAgreesWithTheRunTest, EachBrokenBoardAsANormalUser) {
  const std::vector<std::string> normalUser = AsNormalUser();
  if (normalUser.empty()) GTEST_SKIP() << kNoNormalUser;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ScratchDir board;
    CopyExampleBoard(board);
    GiveToNormalUser(board.path());
    c.prepare(board);
    // Taken after prepare and compared before the run, which may itself change the board.
    const auto before = Snapshot(board.path());
    RunOptions options;
    options.wrapper = normalUser;
    const RunResult check = RunTally(board.path(), {"--check"}, options);
    EXPECT_EQ(Snapshot(board.path()), before) << "the check changed the board";
    EXPECT_NE(Squeezed(check.standardOutput).find(Squeezed(c.checkSays)), std::string::npos)
        << "missing: " << c.checkSays << "\nin:\n"
        << check.standardOutput;
    const bool completes = c.runSays.empty();
    // Holds both ways: a board whose run fails must not be promised success. "would not complete"
    // does not contain the words looked for.
    EXPECT_EQ(check.standardOutput.find("would complete") != std::string::npos, completes);
    // A fix that empties or replaces a file is only for a name with nothing at it.
    EXPECT_EQ(check.standardOutput.find(": > "), std::string::npos) << check.standardOutput;
    const RunResult run = RunTally(board.path(), {"TALLY.CFG"}, options);
    // An empty runSays is found at position 0 in whatever was written, so this proves nothing for
    // a run that completes; the comparison with "" below does that.
    EXPECT_NE(run.errorOutput.find(c.runSays), std::string::npos) << "the run: " << run.errorOutput;
    // A fatal error exits with 0 too, as the board relies on; only a run-time error does not.
    EXPECT_EQ(run.exitCode == 0, c.runSays.find("Runtime error") == std::string::npos)
        << run.errorOutput;
    if (completes) {
      EXPECT_EQ(run.errorOutput, "");
    }
    // Opens directories a case left at mode 0 or 0555, so that an account bound by modes can enter
    // and empty them again.
    for (const char* name : {".", "host", "display"}) chmod(board.PathOf(name).c_str(), 0755);
  }
}

// An immutable list (chattr +i): nobody, root included, may take its name, and the run's
// rename fails; the check says so before.
TEST(CheckAgreesWithTheRunTest, AnImmutableList) {
  ScratchDir board;
  CopyExampleBoard(board);
  const std::string list = board.PathOf("TALLY.DAT");
  // A status other than 0, as from an account without the right or a file system without the
  // attribute, skips the test before there is something to undo.
  if (std::system(("chattr +i " + list + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "chattr +i cannot be set on this drive";
  }
  // Clears the attribute on every way out of the test, a failed assertion included. Declared after
  // board, it is destroyed before it, while the list still has to become removable.
  struct Mutable {
    std::string path;
    ~Mutable() { [[maybe_unused]] const int done = std::system(("chattr -i " + path).c_str()); }
  } restore{list};
  const auto before = Snapshot(board.path());
  // Run without a wrapper, as the test's own account, since the attribute binds root as well.
  const RunResult check = RunTally(board.path(), {"--check"});
  EXPECT_EQ(Snapshot(board.path()), before);
  EXPECT_NE(Squeezed(check.standardOutput)
                .find(Squeezed("TALLY.DAT cannot be replaced: a run ends in \"Runtime error 1: "
                               "rename failed (Operation not permitted): TALLY.DAT\"")),
            std::string::npos)
      << check.standardOutput;
  // The advice clears both attributes, as an append-only file cannot be renamed over either.
  EXPECT_NE(check.standardOutput.find("chattr -i -a TALLY.DAT"), std::string::npos);
  EXPECT_EQ(check.standardOutput.find("would complete"), std::string::npos);
  // The attribute is still set here, so the run meets the very error the check foretold.
  const RunResult run = RunTally(board.path(), {"TALLY.CFG"});
  EXPECT_NE(run.errorOutput.find("Runtime error 1: rename failed (Operation not permitted): "
                                 "TALLY.DAT"),
            std::string::npos)
      << run.errorOutput;
}

}  // namespace
}  // namespace tally::testing
