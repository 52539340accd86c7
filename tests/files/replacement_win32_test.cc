// The temporaries of live runs, as Windows has them: a live run's is open and shared with no
// one, so tidying cannot remove it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/replacement.h"
#include "platform/win32.h"
#include "support/scratch_dir.h"

namespace tally::files {
namespace {

using namespace tally::platform;

using tally::testing::ScratchDir;

TEST(ReplacementWin32Test, ALiveRunsTemporaryStays) {
  ScratchDir dir;
  dir.Write("T.DAT.FEDCBA9876543210.TMP", "live run's");
  dir.Write("T.DAT.0123456789ABCDEF.TMP", "dead run's");
  const HANDLE live = CreateFileW(win32::WidePath(dir.PathOf("T.DAT.FEDCBA9876543210.TMP")).c_str(),
                                  GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(live, INVALID_HANDLE_VALUE);
  Replacement file;
  ASSERT_EQ(CreateReplacement(file, dir.PathOf("T.DAT")), 0);
  EXPECT_EQ(CommitReplacement(file, Durability::kAtomic), Placed::kInPlace);
  FinishFiles();
  CloseHandle(live);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"T.DAT", "T.DAT.FEDCBA9876543210.TMP"}));
}

}  // namespace
}  // namespace tally::files
