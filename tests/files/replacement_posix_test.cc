// What the replacements do with links and with the temporaries of live runs, as POSIX has them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/replacement.h"
#include "files/run_locks.h"
#include "support/scratch_dir.h"

namespace tally::files {
namespace {

using namespace tally::platform;

using tally::testing::ScratchDir;

TEST(ReplacementPosixTest, ALinkAtTheTemporarysNameIsNeverWrittenThrough) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named);
    ScratchDir dir;
    dir.Write("T.DAT", "old\r\n");
    dir.Write("OUTSIDE", "keep");
    std::filesystem::create_symlink(dir.PathOf("OUTSIDE"), dir.PathOf("T.TMP"));
    Replacement file;
    ASSERT_TRUE(named ? !CreateReplacement(file, dir.PathOf("T.DAT"), dir.PathOf("T.TMP"),
                                           dir.PathOf("T.CFG"))
                      : CreateReplacement(file, dir.PathOf("T.DAT")) == 0);
    WriteText(file, "new");
    EXPECT_EQ(CommitReplacement(file, Durability::kDurable), Placed::kInPlace);
    EXPECT_EQ(dir.Read("T.DAT"), "new");
    EXPECT_EQ(dir.Read("OUTSIDE"), "keep");
    EXPECT_EQ(std::filesystem::is_symlink(dir.PathOf("T.TMP")), !named);
  }
}

// A live run holds the lock of its temporary until the rename: tidying leaves it alone.
TEST(ReplacementPosixTest, ALiveRunsTemporaryStays) {
  ScratchDir dir;
  dir.Write("T.DAT.FEDCBA9876543210.TMP", "live run's");
  dir.Write("T.DAT.0123456789ABCDEF.TMP", "dead run's");
  FileHandle live = kNoHandle;
  std::uint64_t size = 0;
  ASSERT_EQ(OpenForReading(dir.PathOf("T.DAT.FEDCBA9876543210.TMP"), live, size), 0);
  ASSERT_TRUE(LockLog(live));
  Replacement file;
  ASSERT_EQ(CreateReplacement(file, dir.PathOf("T.DAT")), 0);
  EXPECT_EQ(CommitReplacement(file, Durability::kAtomic), Placed::kInPlace);
  FinishFiles();
  CloseFileHandle(live);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"T.DAT", "T.DAT.FEDCBA9876543210.TMP"}));
}

// The target's mode is the sysop's, a read-only target is left as it is; a published page is
// 0644 whatever stood there and whatever the umask.
TEST(ReplacementPosixTest, PermissionsAreTheTargetsOrThePublishedOnes) {
  struct Case {
    Permissions permissions;
    mode_t before;
    bool replaced;
    mode_t after;
  };
  const Case cases[] = {
      {Permissions::kTargets, 0640, true, 0640},
      {Permissions::kTargets, 0400, false, 0400},
      {Permissions::kPublished, 0600, true, 0644},
      {Permissions::kPublished, 0400, true, 0644},
  };
  const mode_t umask_before = umask(077);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.before);
    ScratchDir dir;
    dir.Write("T.DAT", "old");
    ASSERT_EQ(chmod(dir.PathOf("T.DAT").c_str(), c.before), 0);
    Replacement file;
    const int created = CreateReplacement(file, dir.PathOf("T.DAT"), c.permissions);
    // Root may write a read-only file, so for root the sysop's read-only target is replaced too
    // (and keeps its mode).
    EXPECT_EQ(created == 0, c.replaced || geteuid() == 0);
    if (created == 0) {
      WriteText(file, "new");
      EXPECT_EQ(CommitReplacement(file, Durability::kDurable), Placed::kInPlace);
    }
    struct stat info {};
    ASSERT_EQ(stat(dir.PathOf("T.DAT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.after);
    EXPECT_EQ(dir.Read("T.DAT"), created == 0 ? "new" : "old");
  }
  umask(umask_before);
}

}  // namespace
}  // namespace tally::files
