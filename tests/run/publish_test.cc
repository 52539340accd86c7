// tally --publish DIR, as a watcher or cron running as root publishes into a web server's
// directory that another account owns: the page and the data whole, readable by all, and
// nothing written through whatever that account leaves there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

namespace fs = std::filesystem;

// The tests compare this whole vector with Names(), so the order counts, and one extra name, such
// as a temporary left behind, fails them.
const std::vector<std::string> kPublished = {"lastcallers.html", "lastcallers.json"};

// lstat looks at the name itself, so a link shows its own mode and not its target's. The mask
// drops the file type; a name that is not there gives 0, which matches neither 0644 nor 0600.
unsigned ModeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777u : 0u;
}

TEST(PublishTest, BothWholeReadableByAllAndNothingElse) {
  ScratchDir board, web;
  CopyExampleBoard(board);
  web.Write("lastcallers.html", "an old page");
  // Tighter than the 0644 expected below, so a page that kept the mode of the file it replaces
  // would fail.
  chmod(web.PathOf("lastcallers.html").c_str(), 0600);
  // What a publishing killed half-way left: tidied as a run tidies its own.
  web.Write("lastcallers.json.0123456789ABCDEF.TMP", "half a page");
  const auto boardBefore = Snapshot(board.path());
  RunOptions options;
  // Under this umask a file created with 0666 comes out as 0600, so finding 0644 shows that the
  // umask did not decide the mode.
  options.umask = 077;
  const RunResult run = RunTally(board.path(), {"--publish", web.path()}, options);
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(run.errorOutput, "");
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(web.Read("lastcallers.html"), RunTally(board.path(), {"--html"}).standardOutput);
  EXPECT_EQ(web.Read("lastcallers.json"), RunTally(board.path(), {"--json"}).standardOutput);
  for (const std::string& name : kPublished) EXPECT_EQ(ModeOf(web.PathOf(name)), 0644u) << name;
  EXPECT_EQ(web.Names(), kPublished);
  // Compared last, so that the --html and --json runs above are held to leaving the board alone as
  // well.
  EXPECT_EQ(Snapshot(board.path()), boardBefore);
}

TEST(PublishTest, WhatStandsInTheWay) {
  struct Case {
    const char* name;
    void (*prepare)(const ScratchDir& web, const ScratchDir& outside);
    int exitCode;
    const char* error;
  };
  const Case cases[] = {
      {"a link at the page's name, to a file elsewhere",
       [](const ScratchDir& web, const ScratchDir& outside) {
         fs::create_symlink(outside.PathOf("victim"), web.PathOf("lastcallers.html"));
       },
       0, ""},
      {"a link at the data's name, to nowhere",
       [](const ScratchDir& web, const ScratchDir&) {
         // Opening this link for writing would fail, as its target's directory does not exist;
         // exit code 0 therefore needs the link itself to be replaced.
         fs::create_symlink("/nonexistent/x", web.PathOf("lastcallers.json"));
       },
       0, ""},
      {"a directory at the data's name",
       [](const ScratchDir& web, const ScratchDir&) { web.MakeDirectory("lastcallers.json"); }, 21,
       "Runtime error 21: rename failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir board, web, outside;
    CopyExampleBoard(board);
    outside.Write("victim", "secret");
    chmod(outside.PathOf("victim").c_str(), 0600);
    c.prepare(web, outside);
    const RunResult run = RunTally(board.path(), {"--publish", web.path()});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errorOutput;
    // An empty error is found at position 0 of any text, so this checks the message for the
    // directory case alone.
    EXPECT_NE(run.errorOutput.find(c.error), std::string::npos) << run.errorOutput;
    EXPECT_EQ(outside.Read("victim"), "secret");
    EXPECT_EQ(ModeOf(outside.PathOf("victim")), 0600u);
    // symlink_status does not follow links, so a link still standing at the page's name fails
    // here. In the directory case the page must be there although the data's rename failed, and
    // the data's name in the list below is the directory itself.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(web.PathOf("lastcallers.html"))));
    std::vector<std::string> names = web.Names();
    EXPECT_EQ(names, kPublished);  // no temporary left
  }
  // A directory that is not there is the command's mistake, never the usage error's code 2.
  ScratchDir board;
  CopyExampleBoard(board);
  for (const std::string& place : {board.PathOf("no such directory"), board.PathOf("TALLY.CFG")}) {
    const RunResult run = RunTally(board.path(), {"--publish", place});
    EXPECT_EQ(run.exitCode, 1) << place;
    EXPECT_NE(run.errorOutput.find("tally: cannot publish into " + place + " ("), std::string::npos)
        << run.errorOutput;
  }
  // A missing directory name and an empty one are both usage errors, unlike a name that leads to
  // no directory.
  EXPECT_EQ(RunTally(".", {"--publish"}).exitCode, 2);
  EXPECT_EQ(RunTally(".", {"--publish", ""}).exitCode, 2);
}

// The directory's owner (nobody) turns every other name in it into a link to a root-only file,
// again and again, while root publishes: the file is never written, nor its mode changed.
TEST(PublishTest, TheDirectorysOwnerCannotTurnItIntoAnotherFile) {
  const std::vector<std::string> normalUser = AsNormalUser();
  if (normalUser.empty()) GTEST_SKIP() << kNoNormalUser;
  ScratchDir board, web, outside;
  CopyExampleBoard(board);
  outside.Write("victim", "secret");
  chmod(outside.PathOf("victim").c_str(), 0600);
  GiveToNormalUser(web.path());
  // The second pattern adds the dot files without . and .. to the names. A pattern that matches
  // nothing stays as its own text, so the case skips both patterns along with the two published
  // names. After each pass the page's name is made a link too.
  const std::string script = "cd " + web.path() +
                             " && while :; do for f in * .[!.]*; do case $f in "
                             "lastcallers.html|lastcallers.json|'*'|'.[!.]*') ;; *) ln -sfn " +
                             outside.PathOf("victim") +
                             " \"$f\" 2>/dev/null ;; esac; done; ln -sfn " +
                             outside.PathOf("victim") + " lastcallers.html 2>/dev/null; done";
  std::vector<std::string> argv = normalUser;
  for (const char* word : {"sh", "-c"}) argv.push_back(word);
  argv.push_back(script);
  const pid_t attacker = fork();
  ASSERT_GE(attacker, 0);
  // args points into the strings of argv and ends with the null that execvp needs. If execvp
  // fails, _exit ends the child without running the test program's exit handlers a second time.
  if (attacker == 0) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // How many rounds succeed depends on timing, so a failed one is allowed; at least one must
  // succeed, or the checks on the victim would prove little.
  int published = 0;
  for (int round = 0; round < 100; ++round) {
    const RunResult run = RunTally(board.path(), {"--publish", web.path()});
    if (run.exitCode == 0) ++published;
  }
  kill(attacker, SIGKILL);
  waitpid(attacker, nullptr, 0);
  EXPECT_EQ(outside.Read("victim"), "secret");
  // A chmod by name that followed a link would show here as 0644.
  EXPECT_EQ(ModeOf(outside.PathOf("victim")), 0600u);
  EXPECT_GT(published, 0);
  std::printf("%d of 100 publishings completed beside the attacker\n", published);
}

// Two publishers at once, again and again, and a reader: every read is a whole page.
TEST(PublishTest, TwoPublishersAtOnceEveryReadIsWhole) {
  ScratchDir board, web;
  CopyExampleBoard(board);
  // Published once before the reader starts, so the page is there from its first read. The board
  // does not change afterwards, so each later publishing must give these same bytes, and any
  // difference counts as torn.
  ASSERT_EQ(RunTally(board.path(), {"--publish", web.path()}).exitCode, 0);
  const std::string page = web.Read("lastcallers.html");
  std::atomic<bool> done = false;
  // Plain integers are enough: only the reader changes them, and this thread reads them after
  // join.
  int reads = 0, torn = 0;
  std::thread reader([&] {
    while (!done) {
      const std::string got = web.Read("lastcallers.html");
      ++reads;
      if (got != page) ++torn;
    }
  });
  for (int round = 0; round < 20; ++round) {
    const std::vector<RunResult> runs =
        RunTallyAtOnce(board.path(), {"--publish", web.path()}, std::vector<RunOptions>(2));
    // EXPECT and not ASSERT: returning early would destroy a thread not yet joined, which ends the
    // whole test program.
    for (const RunResult& run : runs) EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_EQ(web.Names(), kPublished);
}

}  // namespace
}  // namespace tally::testing
