/*
 * Table-driven checks of two things the board watcher depends on: sorting file names into
 * triggers, wait files and claims, and turning command-line arguments into options. Each table row
 * is fed to the function under test and compared with its expected result. The loops use EXPECT,
 * so one bad row does not hide the rest, and SCOPED_TRACE says which row failed.
 */
#include "watch/watch_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "watch/watch_options.h"

namespace tally::watch {
namespace {

struct NameCase {
  std::string_view name;
  bool trigger;
  bool wait;
};

// Both predicates run on each row, so a trigger name is also shown not to be a wait file, and the
// reverse.
TEST(WatchNamesTest, TriggersAndWaitFilesAreExactNamesInAnyCase) {
  const NameCase cases[] = {
      // The trigger, as DOS writes it and as the host's drive may keep it.
      {"TALLY.RUN", true, false},
      {"tally.run", true, false},
      {"Tally.Run", true, false},
      {"TALLY.RUN ", false, false},
      {"TALLY.RUNX", false, false},
      {"XTALLY.RUN", false, false},
      {"TALLY.RU", false, false},
      {"TALLY.RUN.0123456789ABCDEF.TMP", false, false},
      // Wait files: TALLY.W and digits only.
      {"TALLY.W1", false, true},
      {"tally.w12", false, true},
      {"TALLY.W007", false, true},
      {"TALLY.W", false, false},
      {"TALLY.WX", false, false},
      {"TALLY.W1 *", false, false},
      {"TALLY.W2.BAK", false, false},
      {"TALLY.W1-notes.txt", false, false},
      {"TALLY.W1\n", false, false},
      {"", false, false},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(IsTriggerName(c.name), c.trigger);
    EXPECT_EQ(IsWaitFileName(c.name), c.wait);
  }
}

TEST(WatchNamesTest, AClaimIsNamedByItsNumberAloneAndIsNoTriggerOrWaitFile) {
  const std::vector<std::uint64_t> numbers = {0, 1, 0xFFFFFFFFFFFFFFFFULL, 0x0123456789ABCDEFULL};
  std::set<std::string> names;
  for (const std::uint64_t number : numbers) {
    const std::string name = ClaimName(number);
    SCOPED_TRACE(name);
    EXPECT_TRUE(name.starts_with("TALLY.RUN."));
    EXPECT_FALSE(IsTriggerName(name));
    EXPECT_FALSE(IsWaitFileName(name));
    // A second call with the same number must give the same name, so nothing but the number may go
    // into it.
    EXPECT_EQ(name, ClaimName(number));
    names.insert(name);
  }
  // The set drops duplicates, so its size matches only if no two numbers share a name.
  EXPECT_EQ(names.size(), numbers.size());
  // The leading zero is kept: sixteen uppercase digits, not fifteen.
  EXPECT_EQ(ClaimName(0x0123456789ABCDEFULL), "TALLY.RUN.0123456789ABCDEF.TMP");
}

struct OptionsCase {
  std::vector<std::string> arguments;
  Asked asked;
  // Compared on every row, so it also requires an empty problem when the arguments are accepted.
  std::string_view problem;  // with kUsageError
};

TEST(WatchOptionsTest, ReadsTheCommandLine) {
  const OptionsCase cases[] = {
      {{"--help"}, Asked::kHelp, ""},
      {{"-V"}, Asked::kVersion, ""},
      {{"/srv/bbs"}, Asked::kWatch, ""},
      {{}, Asked::kUsageError, "the board's directory is missing"},
      {{"a", "b", "c"}, Asked::kUsageError, "too many arguments"},
      {{"--as"}, Asked::kUsageError, "--as needs a value"},
      {{"--web", "", "/srv/bbs"}, Asked::kUsageError, "--web needs a value"},
      {{"--bogus", "/srv/bbs"}, Asked::kUsageError, "--bogus is not an option of tally-watch"},
      {{"--help", "/srv/bbs"}, Asked::kUsageError, "--help is not an option of tally-watch"},
  };
  for (const OptionsCase& c : cases) {
    // The row without arguments has no element 0 to read, hence the placeholder.
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    WatchOptions options;
    std::string problem;
    EXPECT_EQ(ReadWatchOptions(c.arguments, options, problem), c.asked);
    EXPECT_EQ(problem, c.problem);
  }
  WatchOptions options;
  std::string problem;
  // ASSERT stops here on failure, since the fields below mean nothing unless parsing succeeded.
  // After "--", "-board" is taken as the directory despite its dash, and the next argument as the
  // program.
  ASSERT_EQ(ReadWatchOptions(
                {"--once", "--as", "bbs", "--web", "/var/www", "--", "-board", "/usr/bin/tally"},
                options, problem),
            Asked::kWatch);
  EXPECT_TRUE(options.once);
  EXPECT_EQ(options.account, "bbs");
  EXPECT_EQ(options.web, "/var/www");
  EXPECT_EQ(options.directory, "-board");
  EXPECT_EQ(options.program, "/usr/bin/tally");
}

}  // namespace
}  // namespace tally::watch
