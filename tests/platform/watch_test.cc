// What the watcher asks of the system about the board's directory, on each system: what stands
// at a name, a claim that never replaces one, and the changes it is told of.
#include "platform/watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/scratch_dir.h"

namespace tally::platform {
namespace {

using tally::testing::ScratchDir;

TEST(WatchDirectoryTest, WhatStandsAtANameAndWhatCanBeRemoved) {
  ScratchDir dir;
  dir.Write("TALLY.RUN", "first");
  dir.Write("NEXT", "second");
  dir.MakeDirectory("TALLY.W1");
  const DirectoryEntry first = LookAt(dir.path(), "TALLY.RUN");
  EXPECT_EQ(first.kind, EntryKind::kRegularFile);
  EXPECT_EQ(LookAt(dir.path(), "TALLY.W1").kind, EntryKind::kOther);
  EXPECT_EQ(LookAt(dir.path(), "TALLY.W2").kind, EntryKind::kNothing);
  // Another file put at the same name is told from the first.
  std::filesystem::rename(dir.PathOf("NEXT"), dir.PathOf("TALLY.RUN"));
  const DirectoryEntry second = LookAt(dir.path(), "TALLY.RUN");
  EXPECT_EQ(second.kind, EntryKind::kRegularFile);
  EXPECT_NE(second.identity, first.identity);
  std::vector<std::string> names = ListNames(dir.path());  // in the directory's own order
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"TALLY.RUN", "TALLY.W1"}));
  // A directory is never removed as a file.
  EXPECT_NE(RemoveFileInDirectory(dir.path(), "TALLY.W1"), 0);
  EXPECT_EQ(RemoveFileInDirectory(dir.path(), "TALLY.RUN"), 0);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"TALLY.W1"}));
}

TEST(WatchDirectoryTest, AClaimNeverReplacesAName) {
  ScratchDir dir;
  dir.Write("TALLY.RUN", "trigger");
  dir.Write("TALLY.RUN.0123456789ABCDEF.TMP", "another's");
  EXPECT_EQ(RenameInDirectory(dir.path(), "TALLY.RUN", "TALLY.RUN.0123456789ABCDEF.TMP"),
            kAlreadyExists);
  EXPECT_EQ(dir.Read("TALLY.RUN"), "trigger");
  EXPECT_EQ(dir.Read("TALLY.RUN.0123456789ABCDEF.TMP"), "another's");
  EXPECT_EQ(RenameInDirectory(dir.path(), "TALLY.RUN", "TALLY.RUN.FEDCBA9876543210.TMP"), 0);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"TALLY.RUN.0123456789ABCDEF.TMP",
                                                   "TALLY.RUN.FEDCBA9876543210.TMP"}));
  EXPECT_NE(UnforeseeableNumber(), UnforeseeableNumber());
}

// A new name is told of by name, or as a change the system cannot name (a full look then).
TEST(WatchDirectoryTest, ANewTriggerIsToldOf) {
  ScratchDir dir;
  DirectoryWatch watch;
  ASSERT_EQ(StartWatching(dir.path(), watch), 0);
  dir.Write("TALLY.RUN", "");
  bool told = false;
  // Waits for the event, however slow the machine: each wait returns as soon as there is one.
  for (int wait = 0; wait < 30 && !told; ++wait) {
    const DirectoryChanges changes = WaitForChanges(watch, 1000);
    ASSERT_FALSE(changes.ended);
    for (const std::string& name : changes.names) told |= name == "TALLY.RUN";
    told |= changes.lost;
  }
  EXPECT_TRUE(told);
}

}  // namespace
}  // namespace tally::platform
