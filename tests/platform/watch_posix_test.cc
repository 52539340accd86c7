// The watcher's hold on the system, as POSIX has it: the account it takes for good, the
// programs it trusts.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/watch.h"
#include "support/scratch_dir.h"

namespace tally::platform {
namespace {

using tally::testing::ScratchDir;

constexpr uid_t kNobody = 65534;

// In a child: takes the account, and ends with 0 when the process is now `user` alone, with the
// account's own primary group, no group of root's, and no way back to root; else says what
// differs, and ends with 1 (refused) or 2 (taken wrongly).
[[noreturn]] void TakeAndJudge(const std::string& directory, const std::string& named, uid_t user) {
  WatchAccount account;
  std::string reason;
  if (!TakeAccount(directory, named, account, reason)) {
    std::fprintf(stderr, "refused: %s\n", reason.c_str());
    std::_Exit(1);
  }
  const passwd* entry = getpwuid(user);
  std::vector<gid_t> groups(static_cast<std::size_t>(getgroups(0, nullptr)));
  groups.resize(static_cast<std::size_t>(
      std::max(0, getgroups(static_cast<int>(groups.size()), groups.data()))));
  bool rootsGroup = false;
  for (const gid_t group : groups) rootsGroup |= group == 0;
  uid_t real = 0, effective = 0, saved = 0;
  getresuid(&real, &effective, &saved);
  const bool right = entry != nullptr && account.user == user && real == user &&
                     effective == user && saved == user && getgid() == entry->pw_gid &&
                     getegid() == entry->pw_gid && !rootsGroup && setuid(0) != 0 && setgid(0) != 0;
  if (!right) std::fprintf(stderr, "taken wrongly as %u\n", static_cast<unsigned>(getuid()));
  std::_Exit(right ? 0 : 2);
}

TEST(WatchAccountTest, StartedAsRootItBecomesTheBoardsAccountForGood) {
  if (geteuid() != 0 || getpwuid(kNobody) == nullptr) GTEST_SKIP() << "needs root and nobody";
  ScratchDir own, roots;
  ASSERT_EQ(chown(own.path().c_str(), kNobody, kNobody), 0);
  EXPECT_EXIT(TakeAndJudge(own.path(), "", kNobody), ::testing::ExitedWithCode(0), "");
  const char* nobody = getpwuid(kNobody)->pw_name;
  EXPECT_EXIT(TakeAndJudge(roots.path(), nobody, kNobody), ::testing::ExitedWithCode(0), "");
  // Root is never served, neither as the owner nor by name; nor an account that is not there.
  EXPECT_EXIT(TakeAndJudge(roots.path(), "", kNobody), ::testing::ExitedWithCode(1),
              "refused: .* is owned by root; name the account the DOS emulator runs as with --as");
  EXPECT_EXIT(TakeAndJudge(roots.path(), "root", kNobody), ::testing::ExitedWithCode(1),
              "refused: ");
  EXPECT_EXIT(TakeAndJudge(roots.path(), "no-such-account-here", kNobody),
              ::testing::ExitedWithCode(1), "refused: there is no account no-such-account-here");
}

TEST(WatchAccountTest, OnlyAProgramThatNoOtherAccountCanChangeIsTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to other accounts";
  struct Case {
    const char* name;
    mode_t program;
    uid_t owner;
    mode_t directory;
    bool trusted;
  };
  const Case cases[] = {
      {"root's, in a directory of root's", 0755, 0, 0755, true},
      {"the account's own", 0700, kNobody, 0755, true},
      {"of another account", 0755, 1234, 0755, false},
      {"that its group may write", 0775, 0, 0755, false},
      {"in a directory that all may write", 0755, 0, 0777, false},
      {"in a sticky directory that all may write", 0755, 0, 01777, true},
      {"not executable", 0644, 0, 0755, false},
  };
  const WatchAccount account{kNobody, "nobody", "/"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.MakeDirectory("bin");
    dir.Write("bin/tally", "#!/bin/sh\n");
    const std::string program = dir.PathOf("bin/tally");
    ASSERT_EQ(chown(program.c_str(), c.owner, 0), 0);
    ASSERT_EQ(chmod(program.c_str(), c.program), 0);
    ASSERT_EQ(chmod(dir.PathOf("bin").c_str(), c.directory), 0);
    std::string reason;
    EXPECT_EQ(IsTrustedProgram(program, account, reason), c.trusted) << reason;
    EXPECT_EQ(reason.empty(), c.trusted) << reason;
  }
}

}  // namespace
}  // namespace tally::platform
