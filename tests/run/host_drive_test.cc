// The drives boards live on, and what sysops set on their files: a run keeps each file's owner,
// group and permissions, refuses a screen it may not write, writes screens in place where no
// new file can be made, and works where the drive has no links or renames in two steps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kNobody = 65534;
const std::string kDana = "DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_Jun 21_28800_EC_1";
const std::string kLogHeader = "** Marigold Last Ten Callers Error Log **\r\n";
const std::vector<std::string> kNoLinks = {"FAKE_DRIVE_NO_LINKS=1"};

struct Attributes {
  unsigned mode;
  unsigned owner;
  unsigned group;
  bool operator==(const Attributes&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Attributes& a) {
  return out << std::oct << a.mode << std::dec << " " << a.owner << ":" << a.group;
}

Attributes AttributesOf(const ScratchDir& board, const std::string& name) {
  struct stat info {};
  if (lstat(board.PathOf(name).c_str(), &info) != 0) return {0, 0, 0};
  return {info.st_mode & 07777u, info.st_uid, info.st_gid};
}

void Set(const ScratchDir& board, const std::string& name, unsigned mode, unsigned owner,
         unsigned group) {
  ASSERT_EQ(chown(board.PathOf(name).c_str(), owner, group), 0) << name;
  ASSERT_EQ(chmod(board.PathOf(name).c_str(), mode), 0) << name;
}

void Set(const ScratchDir& board, const std::string& name, unsigned mode, unsigned owner = 0) {
  Set(board, name, mode, owner, owner);
}

// A group the normal user is given as a member, where a case asks for it.
constexpr unsigned kUsersGroup = 100;

const std::vector<std::string> kFiles = {"TALLY.DAT", "display/LASTTEN.CLR", "display/LASTTEN.BBS"};

// What a screen holds after the run.
enum class Screen { kOld, kNew };

struct Case {
  const char* name;
  void (*prepare)(const ScratchDir& board);
  int exitCode;
  const char* console;  // what standard error holds, in part; "" for a silent run
  bool listUpdated;
  Screen ansi, plain;
  // The mode, owner and group of these files afterwards.
  std::map<std::string, Attributes> attributes = {};
  bool normalUser = false;
  std::vector<std::string> environment = {};
  int umask = -1;
  bool inUsersGroup = false;  // the normal user is a member of kUsersGroup
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"screens and list of mode 0640",
       [](const ScratchDir& b) {
         for (const std::string& name : kFiles) Set(b, name, 0640);
       },
       0,
       "",
       true,
       Screen::kNew,
       Screen::kNew,
       {{"TALLY.DAT", {0640, 0, 0}},
        {"display/LASTTEN.CLR", {0640, 0, 0}},
        {"display/LASTTEN.BBS", {0640, 0, 0}}}},
      {"a hardened umask, screens 0644 and no plain screen yet",
       [](const ScratchDir& b) {
         for (const std::string& name : kFiles) Set(b, name, 0644);
         fs::remove(b.PathOf("display/LASTTEN.BBS"));
       },
       0,
       "",
       true,
       Screen::kNew,
       Screen::kNew,
       {{"TALLY.DAT", {0644, 0, 0}},
        {"display/LASTTEN.CLR", {0644, 0, 0}},
        {"display/LASTTEN.BBS", {0600, 0, 0}}},
       false,
       {},
       077},
      {"files of the board's user, the run as root",
       [](const ScratchDir& b) {
         for (const std::string& name : kFiles) Set(b, name, 0664, kNobody);
       },
       0,
       "",
       true,
       Screen::kNew,
       Screen::kNew,
       {{"TALLY.DAT", {0664, kNobody, kNobody}},
        {"display/LASTTEN.CLR", {0664, kNobody, kNobody}},
        {"display/LASTTEN.BBS", {0664, kNobody, kNobody}}}},
      // Runs as another account than the files' owner: the new files are the run's, as no
      // one else may give a file away; the group and its rights stay where the run may keep
      // that group, and are taken from a group it may not keep.
      {"files of root and the run's own group, the run a member of that group",
       [](const ScratchDir& b) {
         for (const std::string& name : kFiles) Set(b, name, 0664, 0, kUsersGroup);
       },
       0,
       "",
       true,
       Screen::kNew,
       Screen::kNew,
       {{"TALLY.DAT", {0664, kNobody, kUsersGroup}},
        {"display/LASTTEN.CLR", {0664, kNobody, kUsersGroup}},
        {"display/LASTTEN.BBS", {0664, kNobody, kUsersGroup}}},
       true,
       {},
       -1,
       true},
      {"files of root and root's group that all may write, the run of neither",
       [](const ScratchDir& b) {
         for (const std::string& name : kFiles) Set(b, name, 0666);
       },
       0,
       "",
       true,
       Screen::kNew,
       Screen::kNew,
       {{"TALLY.DAT", {0606, kNobody, kNobody}},
        {"display/LASTTEN.CLR", {0606, kNobody, kNobody}},
        {"display/LASTTEN.BBS", {0606, kNobody, kNobody}}},
       true},
      {"a display directory that takes no new file, screens the run may write",
       [](const ScratchDir& b) {
         Set(b, "display/LASTTEN.CLR", 0644, kNobody);
         Set(b, "display/LASTTEN.BBS", 0644, kNobody);
         chmod(b.PathOf("display").c_str(), 0555);
       },
       0,
       "",
       true,
       Screen::kNew,
       Screen::kNew,
       {{"display/LASTTEN.CLR", {0644, kNobody, kNobody}},
        {"display/LASTTEN.BBS", {0644, kNobody, kNobody}}},
       true},
      {"a read-only colour screen",
       [](const ScratchDir& b) { Set(b, "display/LASTTEN.CLR", 0444, kNobody); },
       0,
       "tally: Error In Creating LASTTEN .CLR Display File Program Halting!!!\n",
       false,
       Screen::kOld,
       Screen::kOld,
       {{"display/LASTTEN.CLR", {0444, kNobody, kNobody}}},
       true},
      {"a read-only plain screen",
       [](const ScratchDir& b) { Set(b, "display/LASTTEN.BBS", 0444, kNobody); },
       0,
       "tally: Error In Creating LASTTEN .BBS Display File Program Halting!!!\n",
       false,
       Screen::kNew,
       Screen::kOld,
       {},
       true},
      {"a directory at the colour screen's name and no list",
       [](const ScratchDir& b) {
         fs::remove(b.PathOf("display/LASTTEN.CLR"));
         b.MakeDirectory("display/LASTTEN.CLR");
         fs::remove(b.PathOf("TALLY.DAT"));
       },
       0, "tally: Error In Creating LASTTEN .CLR Display File Program Halting!!!\n", false,
       Screen::kOld, Screen::kOld},
      {"a drive without links or unnamed files",
       [](const ScratchDir&) {},
       0,
       "",
       true,
       Screen::kNew,
       Screen::kNew,
       {},
       false,
       kNoLinks},
      {"a drive without links or unnamed files, a fatal error and no log yet",
       [](const ScratchDir& b) { fs::remove(b.PathOf("TALLY.CFG")); },
       0,
       "tally: Not Able To Locate CFG File! Program Halting!!!\n",
       false,
       Screen::kOld,
       Screen::kOld,
       {},
       false,
       kNoLinks},
      {"a log that cannot be made",
       [](const ScratchDir& b) {
         fs::remove(b.PathOf("TALLY.CFG"));
         chmod(b.path().c_str(), 0555);
       },
       13,
       "tally: Not Able To Locate CFG File!\nRuntime error 13: cannot create (Permission denied): "
       "TALLY.ERR\n",
       false,
       Screen::kOld,
       Screen::kOld,
       {},
       true},
  };
  return cases;
}

// The cases run as root, or those run as a normal user, whose test is skipped where no normal
// user can be had.
void CheckCases(bool asNormalUser) {
  const std::vector<std::string> normalUser =
      asNormalUser ? AsNormalUser() : std::vector<std::string>{};
  if (asNormalUser && normalUser.empty()) GTEST_SKIP() << kNoNormalUser;
  for (const Case& c : Cases()) {
    if (c.normalUser != asNormalUser) continue;
    SCOPED_TRACE(c.name);
    ScratchDir board;
    CopyExampleBoardWithScreens(board);
    if (c.normalUser) GiveToNormalUser(board.path());
    const std::string list = board.Exists("TALLY.DAT") ? board.Read("TALLY.DAT") : "";
    const std::vector<std::string> boardNames = board.Names();
    c.prepare(board);

    RunOptions options;
    options.wrapper = c.normalUser ? normalUser : std::vector<std::string>{};
    if (c.inUsersGroup) {
      std::replace(options.wrapper.begin(), options.wrapper.end(), std::string("--clear-groups"),
                   "--groups=" + std::to_string(kUsersGroup));
    }
    options.environment = c.environment;
    options.umask = c.umask;
    options.timeLimitSeconds = 20;
    const RunResult run = RunTally(board.path(), {"TALLY.CFG"}, options);
    chmod(board.path().c_str(), 0755);
    chmod(board.PathOf("display").c_str(), 0755);

    EXPECT_EQ(run.exitCode, c.exitCode) << run.errorOutput;
    if (*c.console == '\0') {
      EXPECT_EQ(run.errorOutput, "");
    } else {
      EXPECT_NE(run.errorOutput.find(c.console), std::string::npos) << run.errorOutput;
    }
    if (fs::is_regular_file(board.PathOf("TALLY.DAT"))) {
      const std::string now = board.Read("TALLY.DAT");
      EXPECT_EQ(now.substr(0, kDana.size()) == kDana, c.listUpdated) << now;
      if (!c.listUpdated) {
        EXPECT_EQ(now, list);
      }
    }
    if (fs::is_regular_file(board.PathOf("display/LASTTEN.CLR"))) {
      EXPECT_EQ(board.Read("display/LASTTEN.CLR"),
                c.ansi == Screen::kNew ? Fixture("example_board.CLR") : kPreviousAnsi);
    }
    EXPECT_EQ(board.Read("display/LASTTEN.BBS"),
              c.plain == Screen::kNew ? Fixture("example_board.BBS") : kPreviousPlain);
    for (const auto& [name, want] : c.attributes) {
      EXPECT_EQ(AttributesOf(board, name), want) << name;
    }
    // Nothing is left beside the board's own files: no temporary, and a log only after a
    // fatal error, holding its header and the one entry.
    std::vector<std::string> names = board.Names();
    std::erase(names, "TALLY.ERR");
    std::vector<std::string> want = boardNames;
    if (!fs::exists(board.PathOf("TALLY.DAT"))) std::erase(want, "TALLY.DAT");
    if (!fs::exists(board.PathOf("TALLY.CFG"))) std::erase(want, "TALLY.CFG");
    EXPECT_EQ(names, want);
    EXPECT_EQ(board.Names("display"),
              (std::vector<std::string>{".keep", "LASTTEN.BBS", "LASTTEN.CLR"}));
    if (run.exitCode == 0 && !c.listUpdated) {
      const std::string log = board.Read("TALLY.ERR");
      EXPECT_EQ(log.substr(0, kLogHeader.size()), kLogHeader);
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;
    }
  }
}

TEST(HostDriveTest, EachFileIsReplacedAsTheSysopLeftIt) { CheckCases(false); }

TEST(HostDriveTest, EachFileIsReplacedAsTheSysopLeftItAsANormalUser) { CheckCases(true); }

// Of several names that differ from MGDOORS.DAT in letter case only, every run takes the same:
// the first in byte order, whatever order the directory lists them in.
TEST(HostDriveTest, OfSeveralCaseVariantsTheFirstInByteOrder) {
  ScratchDir board;
  CopyExampleBoard(board);
  for (const char* name : {"mgdoors.dat", "MgDoors.dat", "Mgdoors.DAT"}) {
    WriteDoorFile(board, {{2, name}});
    fs::rename(board.PathOf("host/MGDOORS.DAT"), board.PathOf(std::string("host/") + name));
  }
  const RunResult run = RunTally(board.path(), {"TALLY.CFG"});
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(board.Read("TALLY.DAT").substr(0, 12), "MgDoors.dat_") << board.Read("TALLY.DAT");
}

// Runs at once where a rename over a file is two steps and nothing can be linked (FAT, exFAT
// under FUSE): no run finds the list missing, and every caller is listed.
TEST(HostDriveTest, TwoStepRenamesLoseNoCaller) {
  constexpr int kRuns = 8;
  const std::vector<std::string> old = {"FIRST_X_ 1:00 PM_Jan 01_2400_EC_1",
                                        "SECOND_X_ 1:00 PM_Jan 01_2400_EC_2"};
  std::string want;
  for (int i = 0; i < kRuns; ++i) want += kDana + "\r\n";
  want += DosLines(old);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ScratchDir board;
    CopyExampleBoard(board);
    board.Write("TALLY.DAT", DosLines(old));
    RunOptions options;
    options.environment = {"FAKE_DRIVE_NO_LINKS=1", "FAKE_DRIVE_RENAME_GAP_MS=3"};
    const std::vector<RunResult> results =
        RunTallyAtOnce(board.path(), {"TALLY.CFG"}, std::vector<RunOptions>(kRuns, options));
    for (const RunResult& result : results) {
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.errorOutput, "");
    }
    EXPECT_EQ(board.Read("TALLY.DAT"), want);
    EXPECT_EQ(board.Names("display"),
              (std::vector<std::string>{".keep", "LASTTEN.BBS", "LASTTEN.CLR"}));
    EXPECT_FALSE(board.Exists("TALLY.ERR"));
  }
}

// The same with the history on, where nothing can be linked and a rename is two steps: each
// call numbered once, and a trim (a replacement of the history) loses none.
TEST(HostDriveTest, TwoStepRenamesNumberEachCallOnce) {
  constexpr int kRuns = 8;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    ScratchDir board;
    CopyExampleBoard(board);
    board.Write("TALLY.OPT", "HISTORY = ON\r\nHISTORY LENGTH = 10\r\n");
    RunOptions options;
    options.environment = {"FAKE_DRIVE_NO_LINKS=1", "FAKE_DRIVE_RENAME_GAP_MS=3"};
    for (int batch = 0; batch < 2; ++batch) {
      for (const RunResult& result :
           RunTallyAtOnce(board.path(), {"TALLY.CFG"}, std::vector<RunOptions>(kRuns, options))) {
        EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
        EXPECT_EQ(result.errorOutput, "");
      }
    }
    // Sixteen calls, trimmed to the newest ten on the way, numbered one after another.
    const std::vector<std::string> lines = SplitDosLines(board.Read("TALLY.HIS"));
    ASSERT_FALSE(lines.empty());
    ASSERT_LE(lines.size(), 11u);
    for (std::size_t at = 0; at < lines.size(); ++at) {
      EXPECT_TRUE(lines[at].starts_with(std::to_string(16 - lines.size() + 1 + at) + "\t"))
          << lines[at];
    }
  }
}

// What a network file system shared by several machines does to a run: a cached name that
// still leads to the list another machine has just replaced (ESTALE), and a screen's temporary
// taken for a dead run's by another machine's run in the moment before it was locked (the
// screen still keeps the permissions the sysop gave it).
TEST(HostDriveTest, ANetworkDrivesStaleNamesLoseNoCaller) {
  const std::vector<std::vector<std::string>> drives = {
      {"FAKE_DRIVE_STALE_OPENS=3"},
      {"FAKE_DRIVE_NO_LINKS=1", "FAKE_DRIVE_TEMPORARY_TAKEN=1"},
  };
  for (const std::vector<std::string>& drive : drives) {
    SCOPED_TRACE(drive.back());
    ScratchDir board;
    CopyExampleBoardWithScreens(board);
    Set(board, "display/LASTTEN.CLR", 0604);
    const RunResult run = RunTally(board.path(), {"TALLY.CFG"}, DefaultMoment(), {}, drive);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errorOutput, "");
    EXPECT_EQ(SplitDosLines(board.Read("TALLY.DAT"))[0], kDana);
    EXPECT_EQ(board.Read("display/LASTTEN.CLR"), Fixture("example_board.CLR"));
    EXPECT_EQ(AttributesOf(board, "display/LASTTEN.CLR"), (Attributes{0604, 0, 0}));
    EXPECT_EQ(board.Read("display/LASTTEN.BBS"), Fixture("example_board.BBS"));
    EXPECT_EQ(board.Names("display"),
              (std::vector<std::string>{".keep", "LASTTEN.BBS", "LASTTEN.CLR"}));
  }
}

// Eighty runs queue for the list on a disk whose every sync takes 100 ms: the queue takes far
// longer than the ten seconds after which a holder counts as stuck, but it moves, and every run
// completes.
// A drive that fills up in the middle of a write (some bytes, then ENOSPC), at each write of a
// complete run and of a fatal one with a log: the run ends with the run-time error of a write
// cut short, the log is back at its old length, the list and the screens are whole, and
// nothing of the run is left.
TEST(HostDriveTest, AWriteCutShortAnywhereKeepsEveryFileWhole) {
  ScratchDir reference;
  CopyExampleBoardWithScreens(reference);
  const std::string oldList = reference.Read("TALLY.DAT");
  ASSERT_EQ(RunTally(reference.path(), {"TALLY.CFG"}).exitCode, 0);
  const std::string newList = reference.Read("TALLY.DAT");
  for (const bool fatal : {false, true}) {
    int cut = 0;
    for (int write = 1; write <= 6; ++write) {
      SCOPED_TRACE(std::string(fatal ? "a fatal run, write " : "a complete run, write ") +
                   std::to_string(write));
      ScratchDir board;
      CopyExampleBoardWithScreens(board);
      std::string log;
      if (fatal) {
        fs::remove(board.PathOf("host/MGDOORS.DAT"));
        ASSERT_EQ(RunTally(board.path(), {"TALLY.CFG"}).exitCode, 0);
        log = board.Read("TALLY.ERR");
      }
      const std::vector<std::string> names = board.Names();
      RunOptions options;
      options.environment = {"FAKE_DRIVE_SHORT_WRITE=" + std::to_string(write)};
      const RunResult run = RunTally(board.path(), {"TALLY.CFG"}, options);
      if (run.exitCode == 101) {
        ++cut;
        EXPECT_NE(run.errorOutput.find("Runtime error 101: "), std::string::npos)
            << run.errorOutput;
      } else {
        EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
      }
      const std::string list = board.Read("TALLY.DAT");
      EXPECT_TRUE(list == oldList || (!fatal && list == newList)) << list;
      const std::string ansi = board.Read("display/LASTTEN.CLR");
      EXPECT_TRUE(ansi == kPreviousAnsi || ansi == Fixture("example_board.CLR")) << ansi;
      const std::string plain = board.Read("display/LASTTEN.BBS");
      EXPECT_TRUE(plain == kPreviousPlain || plain == Fixture("example_board.BBS")) << plain;
      if (fatal && run.exitCode == 101) {
        EXPECT_EQ(board.Read("TALLY.ERR"), log);
      } else if (!fatal) {
        EXPECT_FALSE(board.Exists("TALLY.ERR"));
      }
      EXPECT_EQ(board.Names(), names);
      EXPECT_EQ(board.Names("display"),
                (std::vector<std::string>{".keep", "LASTTEN.BBS", "LASTTEN.CLR"}));
    }
    // Each file the run writes: the two screens and the list, or the log's entry.
    EXPECT_EQ(cut, fatal ? 1 : 3);
  }
}

// Fatal runs at once on a board with no log yet, on a drive without unnamed files: each new log
// is linked into place and has two names for a moment, and the runs that append meanwhile wait
// for it to pass. Every run's entry is kept, under one header.
TEST(HostDriveTest, FatalRunsAtOnceKeepEveryEntryOfANewLog) {
  constexpr int kRuns = 10;
  ScratchDir board;
  CopyExampleBoard(board);
  fs::remove(board.PathOf("host/MGDOORS.DAT"));
  RunOptions options;
  options.environment = {"FAKE_DRIVE_LINK_GAP_MS=300"};
  const std::vector<RunResult> results =
      RunTallyAtOnce(board.path(), {"TALLY.CFG"}, std::vector<RunOptions>(kRuns, options));
  for (const RunResult& result : results) {
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errorOutput.find("Runtime error"), std::string::npos) << result.errorOutput;
  }
  const std::string log = board.Read("TALLY.ERR");
  std::size_t entries = 0, headers = 0;
  for (std::size_t at = 0; (at = log.find("Unable To Locate MGDOORS.DAT", at)) != std::string::npos;
       ++at) {
    ++entries;
  }
  for (std::size_t at = 0; (at = log.find("Error Log **", at)) != std::string::npos; ++at) {
    ++headers;
  }
  EXPECT_EQ(entries, static_cast<std::size_t>(kRuns)) << log;
  EXPECT_EQ(headers, 1u) << log;
}

// The end-of-file mark an editor left after the log's last entry is cut away only under the
// log's lock: where nothing can be locked the entry goes after it, and no other run's entry can
// be cut away with it.
TEST(HostDriveTest, TheLogsEndMarkIsCutOnlyUnderItsLock) {
  for (const bool locks : {true, false}) {
    SCOPED_TRACE(locks ? "a drive that locks" : "a drive that locks nothing");
    ScratchDir board;
    CopyExampleBoard(board);
    fs::remove(board.PathOf("host/MGDOORS.DAT"));
    const std::string old = "** an old log **\r\n\x1A";
    board.Write("TALLY.ERR", old);
    RunOptions options;
    if (!locks) options.environment = {"FAKE_DRIVE_NO_LOCKS=1"};
    const RunResult run = RunTally(board.path(), {"TALLY.CFG"}, options);
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::string log = board.Read("TALLY.ERR");
    EXPECT_TRUE(log.starts_with(locks ? old.substr(0, old.size() - 1) : old)) << log;
    EXPECT_EQ(log.find('\x1A') == std::string::npos, locks) << log;
    EXPECT_NE(log.find("Specific Error ====> "), std::string::npos) << log;
  }
}

TEST(HostDriveTest, ALongQueueOnASlowDiskCompletes) {
  constexpr int kRuns = 80;
  ScratchDir board;
  CopyExampleBoard(board);
  RunOptions options;
  options.environment = {"FAKE_DRIVE_SYNC_MS=100"};
  options.timeLimitSeconds = 120;
  const std::vector<RunResult> results =
      RunTallyAtOnce(board.path(), {"TALLY.CFG"}, std::vector<RunOptions>(kRuns, options));
  double longest = 0;
  for (const RunResult& result : results) {
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errorOutput, "");
    longest = std::max(longest, result.seconds);
  }
  std::printf("slow disk: %d runs, the last done after %.1f s\n", kRuns, longest);
  const std::vector<std::string> lines = SplitDosLines(board.Read("TALLY.DAT"));
  EXPECT_EQ(lines, std::vector<std::string>(10, kDana));
  EXPECT_FALSE(board.Exists("TALLY.ERR"));
}

// A small tmpfs mounted at a directory for as long as the test runs.
struct SmallDrive {
  SmallDrive(const std::string& at, const std::string& options) : path(at) {
    mounted =
        std::system(("mount -t tmpfs -o " + options + " tmpfs " + path + " 2>/dev/null").c_str()) ==
        0;
  }
  SmallDrive(const SmallDrive&) = delete;
  SmallDrive& operator=(const SmallDrive&) = delete;
  ~SmallDrive() {
    if (mounted) {
      [[maybe_unused]] const int done = std::system(("umount " + path).c_str());
    }
  }

  // Takes every byte the drive has left (up to 256 KB) into one file.
  void FillWithBytes() const {
    std::ofstream filler(path + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {
    }
  }

  std::string path;
  bool mounted = false;
};

// A drive that is full, its space and its entries: a small tmpfs at the screens' directory,
// with the web page's directory on it too. No file is written over in place for want of room
// for a new one: the screens and the page stay as they were, whole, and the run says why.
TEST(HostDriveTest, AFullDriveIsAnErrorAndLeavesEveryFileWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small drive takes root";
  ScratchDir board;
  CopyExampleBoard(board);
  const std::string display = board.PathOf("display");
  const SmallDrive drive(display, "size=256k,nr_inodes=64");
  if (!drive.mounted) GTEST_SKIP() << "a tmpfs cannot be mounted here";
  const std::string list = board.Read("TALLY.DAT");
  board.Write("TALLY.DAT", "");
  board.MakeDirectory("display/web");
  ASSERT_EQ(RunTally(board.path(), {"TALLY.CFG"}).exitCode, 0);
  ASSERT_EQ(RunTally(board.path(), {"--publish", "display/web"}).exitCode, 0);
  board.Write("TALLY.DAT", list);
  const std::string ansi = board.Read("display/LASTTEN.CLR");
  const std::string page = board.Read("display/web/lastcallers.html");
  const std::string data = board.Read("display/web/lastcallers.json");
  // Every entry taken, then every byte.
  for (int i = 0; i < 64; ++i) {
    std::ofstream(display + "/entry" + std::to_string(i));
  }
  drive.FillWithBytes();
  const RunResult check = RunTally(board.path(), {"--check"});
  EXPECT_NE(check.standardOutput.find("LASTTEN.CLR cannot be made: the drive is full"),
            std::string::npos)
      << check.standardOutput;
  EXPECT_EQ(check.standardOutput.find("would complete"), std::string::npos);
  const RunResult run = RunTally(board.path(), {"TALLY.CFG"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.errorOutput.find("Error In Creating LASTTEN .CLR Display File"), std::string::npos)
      << run.errorOutput;
  EXPECT_EQ(board.Read("display/LASTTEN.CLR"), ansi);
  EXPECT_EQ(board.Read("TALLY.DAT"), list)
      << "the list changed though its screens were not written";
  const RunResult publish = RunTally(board.path(), {"--publish", "display/web"});
  EXPECT_NE(publish.exitCode, 0);
  EXPECT_NE(publish.errorOutput.find("No space left on device"), std::string::npos)
      << publish.errorOutput;
  EXPECT_TRUE(board.Read("display/web/lastcallers.html") == page) << "the page was written over";
  EXPECT_TRUE(board.Read("display/web/lastcallers.json") == data) << "the data was written over";
}

// A drive with entries to spare and no room for bytes: the new screen is made and its bytes
// find no room, which the check finds by trying, and the run meets at the screen's commit. The
// colour screen is not there yet, so that the check cannot go by its old size.
TEST(HostDriveTest, ADriveWithoutRoomForBytesIsFoundByTheCheck) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small drive takes root";
  ScratchDir board;
  CopyExampleBoard(board);
  const SmallDrive drive(board.PathOf("display"), "size=64k");
  if (!drive.mounted) GTEST_SKIP() << "a tmpfs cannot be mounted here";
  ASSERT_EQ(RunTally(board.path(), {"TALLY.CFG"}).exitCode, 0);
  fs::remove(board.PathOf("display/LASTTEN.CLR"));
  drive.FillWithBytes();
  const RunResult check = RunTally(board.path(), {"--check"});
  EXPECT_NE(Squeezed(check.standardOutput)
                .find(Squeezed("LASTTEN.CLR cannot be replaced: a run ends in \"Runtime error "
                               "101: write failed (No space left on device, system error 28)")),
            std::string::npos)
      << check.standardOutput;
  EXPECT_EQ(check.standardOutput.find("would complete"), std::string::npos);
  const RunResult run = RunTally(board.path(), {"TALLY.CFG"});
  EXPECT_NE(run.errorOutput.find("Runtime error 101: write failed (No space left on device"),
            std::string::npos)
      << run.errorOutput;
  EXPECT_FALSE(board.Exists("display/LASTTEN.CLR"));
}

// A real FAT or exFAT drive: an image in a scratch directory, mounted through FUSE (fusefat
// takes the image itself, the exFAT driver a loop device), unmounted at the end.
class MountedImage {
 public:
  explicit MountedImage(const std::string& kind) {
    image_ = scratch_.PathOf("drive.img");
    mount_ = scratch_.PathOf("mnt");
    scratch_.MakeDirectory("mnt");
    if (!fs::exists("/dev/fuse")) {
      skip_ = "/dev/fuse is missing";
      return;
    }
    const std::string quiet = " >/dev/null 2>&1";
    if (kind == "FAT") {
      if (std::system(("{ command -v fusefat && command -v mkfs.vfat; }" + quiet).c_str()) != 0) {
        skip_ = "fusefat or mkfs.vfat is not installed";
      } else if (std::system(("mkfs.vfat -C " + image_ + " 8192" + quiet).c_str()) != 0 ||
                 std::system(("fusefat -o rw+ " + image_ + " " + mount_ + quiet).c_str()) != 0) {
        skip_ = "fusefat cannot mount an image here";
      }
    } else {
      if (std::system(
              ("{ command -v mount.exfat-fuse && command -v mkfs.exfat && command -v losetup; }" +
               quiet)
                  .c_str()) != 0) {
        skip_ = "exfat-fuse, mkfs.exfat or losetup is not installed";
      } else if (std::system(
                     ("truncate -s 16M " + image_ + " && mkfs.exfat " + image_ + quiet).c_str()) !=
                     0 ||
                 std::system(("losetup -f --show " + image_ + " >" + scratch_.PathOf("loop") +
                              " 2>/dev/null")
                                 .c_str()) != 0) {
        skip_ = "no loop device for the exFAT image can be had here";
      } else {
        loop_ = scratch_.Read("loop");
        loop_.erase(loop_.find_last_not_of('\n') + 1);
        if (std::system(("mount.exfat-fuse " + loop_ + " " + mount_ + quiet).c_str()) != 0) {
          skip_ = "the exFAT driver cannot mount an image here";
        }
      }
    }
    mounted_ = skip_.empty();
  }
  ~MountedImage() {
    // Best effort: a drive left mounted goes with the machine.
    if (mounted_ && std::system(("umount " + mount_ + " >/dev/null 2>&1").c_str()) != 0) {
      std::printf("could not unmount %s\n", mount_.c_str());
    }
    if (!loop_.empty() && std::system(("losetup -d " + loop_ + " >/dev/null 2>&1").c_str()) != 0) {
      std::printf("could not let %s go\n", loop_.c_str());
    }
  }
  MountedImage(const MountedImage&) = delete;
  MountedImage& operator=(const MountedImage&) = delete;

  const std::string& skip() const { return skip_; }
  const std::string& path() const { return mount_; }

 private:
  ScratchDir scratch_;
  std::string image_, mount_, loop_, skip_;
  bool mounted_ = false;
};

// The example board, with its screens, copied into a directory of the drive.
std::string BoardOn(const MountedImage& drive, const std::string& name) {
  ScratchDir source;
  CopyExampleBoardWithScreens(source);
  const std::string board = drive.path() + "/" + name;
  fs::create_directory(board);
  for (const char* file : {"TALLY.CFG", "TALLY.DAT", "display/LASTTEN.CLR", "display/LASTTEN.BBS",
                           "host/MGDOORS.DAT", "host/CALLERS.TMP"}) {
    fs::create_directories(fs::path(board + "/" + file).parent_path());
    // Written, not copied: a copy also sets the mode, which fusefat refuses.
    std::ofstream(board + "/" + file, std::ios::binary) << source.Read(file);
  }
  return board;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class RealDriveTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RealDriveTest, RunsCompleteAndLoseNothing) {
  MountedImage drive(GetParam());
  if (!drive.skip().empty()) GTEST_SKIP() << drive.skip();

  const std::string board = BoardOn(drive, "BOARD");
  RunResult run = RunTally(board, {"TALLY.CFG"});
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(run.errorOutput, "");
  EXPECT_EQ(ReadFile(board + "/display/LASTTEN.CLR"), Fixture("example_board.CLR"));
  EXPECT_EQ(ReadFile(board + "/display/LASTTEN.BBS"), Fixture("example_board.BBS"));
  EXPECT_EQ(ReadFile(board + "/TALLY.DAT").substr(0, kDana.size()), kDana);
  EXPECT_EQ(NamesIn(board),
            (std::vector<std::string>{"TALLY.CFG", "TALLY.DAT", "display", "host"}));
  EXPECT_EQ(NamesIn(board + "/display"), (std::vector<std::string>{"LASTTEN.BBS", "LASTTEN.CLR"}));
  // The check tries each replacement on a temporary of a name (the drive has no nameless
  // files), and takes every one of them back.
  const RunResult check = RunTally(board, {"--check"});
  EXPECT_NE(check.standardOutput.find("A run here would complete."), std::string::npos)
      << check.standardOutput;
  EXPECT_EQ(NamesIn(board),
            (std::vector<std::string>{"TALLY.CFG", "TALLY.DAT", "display", "host"}));
  EXPECT_EQ(NamesIn(board + "/display"), (std::vector<std::string>{"LASTTEN.BBS", "LASTTEN.CLR"}));

  // A fatal error where there is no log yet: the log is made, header and entry.
  fs::rename(board + "/TALLY.CFG", board + "/TALLY.OLD");
  run = RunTally(board, {"TALLY.CFG"});
  fs::rename(board + "/TALLY.OLD", board + "/TALLY.CFG");
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  const std::string log = ReadFile(board + "/TALLY.ERR");
  EXPECT_EQ(log.substr(0, kLogHeader.size()), kLogHeader);
  EXPECT_NE(log.find("Specific Error ====> Unable To Locate TALLY.CFG File.\r\n"),
            std::string::npos)
      << log;
  fs::remove(board + "/TALLY.ERR");

  // Runs at once: every caller listed, no run finds the list missing. Not on fusefat, whose
  // writing is experimental: it serves files that others are writing as zeros.
  if (std::string(GetParam()) == "FAT") return;
  constexpr int kRuns = 8;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    const std::string overlap = BoardOn(drive, "ROUND" + std::to_string(round));
    const std::vector<RunResult> results =
        RunTallyAtOnce(overlap, {"TALLY.CFG"}, std::vector<RunOptions>(kRuns));
    for (const RunResult& result : results) {
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.errorOutput, "");
    }
    const std::vector<std::string> lines = SplitDosLines(ReadFile(overlap + "/TALLY.DAT"));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + kRuns),
              std::vector<std::string>(kRuns, kDana));
    EXPECT_EQ(NamesIn(overlap + "/display"),
              (std::vector<std::string>{"LASTTEN.BBS", "LASTTEN.CLR"}));
    EXPECT_FALSE(fs::exists(overlap + "/TALLY.ERR"));
  }
}

// The numbers of the history's calls, in its order.
std::vector<std::string> HistoryNumbers(const std::string& board) {
  std::vector<std::string> numbers;
  for (const std::string& line : SplitDosLines(ReadFile(board + "/TALLY.HIS"))) {
    numbers.push_back(line.substr(0, line.find('\t')));
  }
  return numbers;
}

std::vector<std::string> Counted(int from, int to) {
  std::vector<std::string> numbers;
  for (int n = from; n <= to; ++n) numbers.push_back(std::to_string(n));
  return numbers;
}

// Repeats rolled up on the drive, and the history: calls numbered one after another, the oldest
// trimmed away in one step where the drive links nothing and renames in two; on exFAT runs at
// once too, each call once and each caller once on the list.
TEST_P(RealDriveTest, TheHistoryNumbersEachCallOnce) {
  MountedImage drive(GetParam());
  if (!drive.skip().empty()) GTEST_SKIP() << drive.skip();
  // Repeats rolled up on the drive: three calls of one caller, one entry, the others kept.
  const std::string repeats = BoardOn(drive, "REPEATS");
  std::ofstream(repeats + "/TALLY.OPT", std::ios::binary) << "ROLL UP = 1 day\r\n";
  const std::vector<std::string> before = SplitDosLines(ReadFile(repeats + "/TALLY.DAT"));
  for (int call = 1; call <= 3; ++call) {
    ASSERT_EQ(RunTally(repeats, {"TALLY.CFG"}).exitCode, 0);
  }
  const std::vector<std::string> after = SplitDosLines(ReadFile(repeats + "/TALLY.DAT"));
  ASSERT_EQ(after.size(), 10u);
  EXPECT_TRUE(after[0].starts_with("DANA WHITFIELD_")) << after[0];
  EXPECT_EQ(std::vector<std::string>(after.begin() + 1, after.begin() + 1 + before.size()), before);
  const std::string board = BoardOn(drive, "HISTORY");
  std::ofstream(board + "/TALLY.OPT", std::ios::binary)
      << "HISTORY = ON\r\nHISTORY LENGTH = 10\r\n";
  // fusefat writes no byte past a file's end: no file can be appended to there, the history as
  // little as the error log. Its first call makes the history; the rest of FAT's ways (no link,
  // a rename in two steps) are the stand-in drive's, in TwoStepRenamesLoseNoCaller.
  if (std::string(GetParam()) == "FAT") {
    ASSERT_EQ(RunTally(board, {"TALLY.CFG"}).exitCode, 0);
    EXPECT_EQ(HistoryNumbers(board), Counted(1, 1));
    std::printf("fusefat appends to no file: the history's first call only\n");
    return;
  }
  for (int call = 1; call <= 12; ++call) {
    const RunResult run = RunTally(board, {"TALLY.CFG"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  }
  // Twelve calls: 12 is over 10 by more than a tenth, so the newest ten are kept.
  EXPECT_EQ(HistoryNumbers(board), Counted(3, 12));
  EXPECT_EQ(NamesIn(board), (std::vector<std::string>{"TALLY.CFG", "TALLY.DAT", "TALLY.HIS",
                                                      "TALLY.OPT", "display", "host"}));
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::string overlap = BoardOn(drive, "HROUND" + std::to_string(round));
    std::ofstream(overlap + "/TALLY.OPT", std::ios::binary)
        << "HISTORY = ON\r\nROLL UP = 1 day\r\n";
    for (const RunResult& result :
         RunTallyAtOnce(overlap, {"TALLY.CFG"}, std::vector<RunOptions>(8))) {
      EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    }
    EXPECT_EQ(HistoryNumbers(overlap), Counted(1, 8));
    // Eight calls of one caller at once: one entry, the others kept.
    const std::vector<std::string> list = SplitDosLines(ReadFile(overlap + "/TALLY.DAT"));
    EXPECT_EQ(std::vector<std::string>(list.begin() + 1, list.begin() + 1 + before.size()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Drives, RealDriveTest, ::testing::Values("FAT", "exFAT"));

}  // namespace
}  // namespace tally::testing
