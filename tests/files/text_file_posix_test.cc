// What the replacements do with links and with the temporaries of live runs, as POSIX has them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/text_file.h"
#include "support/scratch_dir.h"

namespace tally::files {
namespace {

using namespace tally::platform;

using tally::testing::ScratchDir;

TEST(TextFilePosixTest, ALinkAtTheTemporarysNameIsNeverWrittenThrough) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named);
    ScratchDir dir;
    dir.Write("T.DAT", "old\r\n");
    dir.Write("OUTSIDE", "keep");
    std::filesystem::create_symlink(dir.PathOf("OUTSIDE"), dir.PathOf("T.TMP"));
    TextFile file;
    ASSERT_EQ(named ? CreateReplacement(file, dir.PathOf("T.DAT"), dir.PathOf("T.TMP"),
                                        dir.PathOf("T.CFG"))
                    : CreateReplacement(file, dir.PathOf("T.DAT")),
              0);
    WriteText(file, "new");
    EXPECT_EQ(CommitReplacement(file, Durability::kDurable), Placed::kInPlace);
    EXPECT_EQ(dir.Read("T.DAT"), "new");
    EXPECT_EQ(dir.Read("OUTSIDE"), "keep");
    EXPECT_EQ(std::filesystem::is_symlink(dir.PathOf("T.TMP")), !named);
  }
}

// A live run holds the lock of its temporary until the rename: tidying leaves it alone.
TEST(TextFilePosixTest, ALiveRunsTemporaryStays) {
  ScratchDir dir;
  dir.Write("T.DAT.FEDCBA9876543210.TMP", "live run's");
  dir.Write("T.DAT.0123456789ABCDEF.TMP", "dead run's");
  FileHandle live = kNoHandle;
  std::uint64_t size = 0;
  ASSERT_EQ(OpenForReading(dir.PathOf("T.DAT.FEDCBA9876543210.TMP"), live, size), 0);
  ASSERT_TRUE(LockLog(live));
  TextFile file;
  ASSERT_EQ(CreateReplacement(file, dir.PathOf("T.DAT")), 0);
  EXPECT_EQ(CommitReplacement(file, Durability::kAtomic), Placed::kInPlace);
  FinishFiles();
  CloseFileHandle(live);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"T.DAT", "T.DAT.FEDCBA9876543210.TMP"}));
}

}  // namespace
}  // namespace tally::files
