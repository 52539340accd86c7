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

BoardDirectory Opened(const ScratchDir& dir) {
  BoardDirectory board;
  std::string reason;
  EXPECT_TRUE(OpenBoard(dir.path(), board, reason)) << reason;
  return board;
}

std::vector<std::string> Listed(const BoardDirectory& board) {
  std::vector<std::string> names;
  NameListing listing;
  EXPECT_TRUE(OpenListing(board, listing));
  for (std::string name; NextName(listing, name);) names.push_back(name);
  CloseListing(listing);
  std::sort(names.begin(), names.end());  // from the directory's own order
  return names;
}

TEST(WatchDirectoryTest, WhatStandsAtANameAndWhatCanBeRemoved) {
  ScratchDir dir;
  dir.Write("TALLY.RUN", "first");
  dir.Write("NEXT", "second");
  dir.MakeDirectory("TALLY.W1");
  const BoardDirectory board = Opened(dir);
  const DirectoryEntry first = LookAt(board, "TALLY.RUN");
  EXPECT_EQ(first.kind, EntryKind::kRegularFile);
  EXPECT_EQ(LookAt(board, "TALLY.W1").kind, EntryKind::kOther);
  EXPECT_EQ(LookAt(board, "TALLY.W2").kind, EntryKind::kNothing);
  // Another file put at the same name is told from the first.
  std::filesystem::rename(dir.PathOf("NEXT"), dir.PathOf("TALLY.RUN"));
  const DirectoryEntry second = LookAt(board, "TALLY.RUN");
  EXPECT_EQ(second.kind, EntryKind::kRegularFile);
  EXPECT_NE(second.identity, first.identity);
  EXPECT_EQ(Listed(board), (std::vector<std::string>{"TALLY.RUN", "TALLY.W1"}));
  // A directory is never removed as a file.
  EXPECT_NE(RemoveFileInDirectory(board, "TALLY.W1"), 0);
  EXPECT_EQ(RemoveFileInDirectory(board, "TALLY.RUN"), 0);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"TALLY.W1"}));
  EXPECT_EQ(Listed(board), (std::vector<std::string>{"TALLY.W1"}));
  EXPECT_EQ(BoardChanged(board), "");
}

TEST(WatchDirectoryTest, AnEmptyDirectoryListsNothingAndANonDirectoryIsNoBoard) {
  ScratchDir dir;
  EXPECT_EQ(Listed(Opened(dir)), std::vector<std::string>{});
  dir.Write("file", "");
  BoardDirectory board;
  std::string reason;
  EXPECT_FALSE(OpenBoard(dir.PathOf("file"), board, reason));
  EXPECT_NE(reason.find("is not a directory"), std::string::npos) << reason;
  EXPECT_FALSE(OpenBoard(dir.PathOf("nothing"), board, reason));
}

TEST(WatchDirectoryTest, AClaimNeverReplacesAName) {
  ScratchDir dir;
  dir.Write("TALLY.RUN", "trigger");
  dir.Write("TALLY.RUN.0123456789ABCDEF.TMP", "another's");
  const BoardDirectory board = Opened(dir);
  const Error taken = RenameInDirectory(board, "TALLY.RUN", "TALLY.RUN.0123456789ABCDEF.TMP");
  EXPECT_EQ(taken.kind, ErrorKind::kAlreadyExists);
  EXPECT_EQ(taken.code, 0) << "no number of the program's own beside the system's";
  EXPECT_EQ(Describe(taken), "something already stands at the name");
  EXPECT_EQ(dir.Read("TALLY.RUN"), "trigger");
  EXPECT_EQ(dir.Read("TALLY.RUN.0123456789ABCDEF.TMP"), "another's");
  EXPECT_FALSE(RenameInDirectory(board, "TALLY.RUN", "TALLY.RUN.FEDCBA9876543210.TMP"));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"TALLY.RUN.0123456789ABCDEF.TMP",
                                                   "TALLY.RUN.FEDCBA9876543210.TMP"}));
  EXPECT_NE(UnforeseeableNumber(), UnforeseeableNumber());
}

// A new name is told of by name, or as a change the system cannot name (a full look then).
TEST(WatchDirectoryTest, ANewTriggerIsToldOf) {
  ScratchDir dir;
  const BoardDirectory board = Opened(dir);
  DirectoryWatch watch;
  ASSERT_EQ(StartWatching(board, watch), 0);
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
