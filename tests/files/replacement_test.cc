#include "files/replacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace tally::files {
namespace {

using namespace tally::platform;

using tally::testing::ScratchDir;

TEST(ReplacementTest, ReplacementTakesTheTargetsPlaceOnlyWhenCommitted) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named);
    ScratchDir dir;
    dir.Write("T.DAT", "old\r\n");
    dir.Write("T.CFG", "");  // the lock's anchor, where the system locks no directory
    // A named temporary's leftover is removed first; the platform's own never touch it.
    dir.Write("T.TMP", "left by an earlier run");
    Replacement file;
    ASSERT_TRUE(named ? !CreateReplacement(file, dir.PathOf("T.DAT"), dir.PathOf("T.TMP"),
                                           dir.PathOf("T.CFG"))
                      : CreateReplacement(file, dir.PathOf("T.DAT")) == 0);
    WriteText(file, "new");
    EndLine(file);
    EXPECT_EQ(dir.Read("T.DAT"), "old\r\n");
    EXPECT_EQ(CommitReplacement(file, Durability::kDurable), Placed::kInPlace);
    EXPECT_EQ(dir.Read("T.DAT"), "new\r\n");
    const std::vector<std::string> want = named
                                              ? std::vector<std::string>{"T.CFG", "T.DAT"}
                                              : std::vector<std::string>{"T.CFG", "T.DAT", "T.TMP"};
    EXPECT_EQ(dir.Names(), want);
  }
}

TEST(ReplacementTest, ReplacementsThatCannotStart) {
  ScratchDir dir;
  dir.MakeDirectory("D.DAT");
  dir.MakeDirectory("D.TMP");
  dir.Write("T.CFG", "");
  Replacement file;
  // A directory at the target: refused at the start, or where the start cannot tell, when the
  // replacement would take its place.
  if (CreateReplacement(file, dir.PathOf("D.DAT")) == 0) {
    WriteText(file, "new");
    EXPECT_EQ(CommitReplacement(file, Durability::kAtomic), Placed::kDirectoryInTheWay);
  }
  EXPECT_TRUE(
      CreateReplacement(file, dir.PathOf("T.DAT"), dir.PathOf("D.TMP"), dir.PathOf("T.CFG")));
  EXPECT_NE(CreateReplacement(file, dir.PathOf("NONE/T.DAT")), 0);
  EXPECT_TRUE(CreateReplacement(file, dir.PathOf("NONE/T.DAT"), dir.PathOf("NONE/T.TMP"),
                                dir.PathOf("NONE/T.CFG")));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"D.DAT", "D.TMP", "T.CFG"}));
}

// A run killed between naming its temporary and the rename leaves a file of the program's own
// name; a later run that replaces the same target removes it as it ends, and leaves every
// other name alone.
TEST(ReplacementTest, AReplacementRemovesWhatDeadRunsLeft) {
  ScratchDir dir;
  const std::vector<std::string> others = {
      "T.DAT.TMP", "T.DAT.0123456789ABCDE.TMP", "T.DAT.0123456789ABCDEG.TMP",
      "T.DAT.0123456789ABCDEF.BAK", "U.DAT.0123456789ABCDEF.TMP"};
  for (const std::string& name : others) dir.Write(name, "a sysop's");
  dir.Write("T.DAT.0123456789ABCDEF.TMP", "dead run's");
  Replacement file;
  ASSERT_EQ(CreateReplacement(file, dir.PathOf("T.DAT")), 0);
  WriteText(file, "new");
  EXPECT_EQ(CommitReplacement(file, Durability::kAtomic), Placed::kInPlace);
  FinishFiles();
  std::vector<std::string> want = others;
  want.push_back("T.DAT");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(dir.Names(), want);
}

}  // namespace
}  // namespace tally::files
