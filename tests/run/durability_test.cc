// What the program's system calls promise for each file it replaces, read from strace: a new
// file is written whole before it takes its name, through a temporary, never by deleting the
// old one; and the list is on the disk before its rename, the rename on the disk after it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/board.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

namespace fs = std::filesystem;

struct Call {
  std::string name;
  int fd = -1;         // the first argument, when it is a descriptor
  std::string fdPath;  // what strace -y says it is
  std::vector<std::string> strings;
  long result = -1;
};

// The quoted texts of strace's arguments, as strace writes them (escapes kept).
std::vector<std::string> QuotedTexts(std::string_view arguments) {
  std::vector<std::string> texts;
  for (std::size_t at = arguments.find('"'); at != std::string_view::npos;) {
    std::string text;
    std::size_t i = at + 1;
    for (; i < arguments.size() && arguments[i] != '"'; ++i) {
      if (arguments[i] == '\\' && i + 1 < arguments.size()) text += arguments[i++];
      text += arguments[i];
    }
    if (i >= arguments.size()) break;
    texts.push_back(text);
    at = arguments.find('"', i + 1);
  }
  return texts;
}

// strace -f -y lines: "PID name(3</path>, "text", ...) = 4</path>". Read by hand rather than by
// std::regex, which GCC 12 warns of under the sanitizers.
std::vector<Call> ReadTrace(const std::string& text) {
  std::vector<Call> calls;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view one(text.data() + start, end - start);
    start = end + 1;
    std::size_t at = 0;
    while (at < one.size() && std::isdigit(static_cast<unsigned char>(one[at]))) ++at;
    if (at == 0 || at == one.size() || !std::isspace(static_cast<unsigned char>(one[at]))) continue;
    while (at < one.size() && std::isspace(static_cast<unsigned char>(one[at]))) ++at;
    const std::size_t open = one.find('(', at);
    const std::size_t close = one.rfind(") = ");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) continue;
    Call call;
    call.name = one.substr(at, open - at);
    if (call.name.empty() || !std::all_of(call.name.begin(), call.name.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        })) {
      continue;
    }
    const std::string_view result = one.substr(close + 4);
    if (result.empty() || !(std::isdigit(static_cast<unsigned char>(result[0])) ||
                            (result[0] == '-' && result.size() > 1))) {
      continue;
    }
    call.result = std::stol(std::string(result));
    const std::string_view arguments = one.substr(open + 1, close - open - 1);
    std::size_t digits = 0;
    while (digits < arguments.size() &&
           std::isdigit(static_cast<unsigned char>(arguments[digits]))) {
      ++digits;
    }
    const std::size_t closing = arguments.find('>', digits);
    if (digits > 0 && digits < arguments.size() && arguments[digits] == '<' &&
        closing != std::string_view::npos) {
      call.fd = std::stoi(std::string(arguments.substr(0, digits)));
      call.fdPath = arguments.substr(digits + 1, closing - digits - 1);
    }
    call.strings = QuotedTexts(arguments);
    calls.push_back(call);
  }
  return calls;
}

bool Renames(const Call& c) { return c.name.starts_with("rename") || c.name == "linkat"; }
bool Writes(const Call& c) { return c.name.starts_with("write") || c.name.starts_with("pwrite"); }
bool Syncs(const Call& c) { return c.name == "fsync" || c.name == "fdatasync"; }

int FdOfProcPath(const std::string& path) {
  return path.starts_with("/proc/self/fd/") ? std::stoi(path.substr(14)) : -1;
}

// `target` (a name relative to the board) got its new file by one rename or link of a
// temporary, which had been written whole before; with `durable`, the temporary was synced
// between its last write and the rename, and the directory after it.
void ExpectWrittenThenPlaced(const std::vector<Call>& calls, const std::string& target,
                             const std::string& directory, bool durable) {
  SCOPED_TRACE(target);
  int placed = -1;
  for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
    if (Renames(calls[i]) && calls[i].result == 0 && !calls[i].strings.empty() &&
        calls[i].strings.back() == target) {
      EXPECT_EQ(placed, -1) << "placed twice";
      placed = i;
    }
  }
  ASSERT_NE(placed, -1) << "never placed";
  // The temporary's descriptor: linked from it, or opened by the name renamed.
  const std::string source = calls[placed].strings.front();
  int fd = FdOfProcPath(source);
  for (int i = placed - 1; fd < 0 && i >= 0; --i) {
    const Call& c = calls[i];
    if (c.name == "linkat" && c.strings.back() == source) fd = FdOfProcPath(c.strings.front());
    if (c.name == "openat" && c.strings.front() == source) fd = static_cast<int>(c.result);
  }
  ASSERT_GE(fd, 0) << "no temporary found for " << source;
  int opened = placed - 1;
  while (opened >= 0 && !(calls[opened].name == "openat" && calls[opened].result == fd)) --opened;
  ASSERT_GE(opened, 0);

  int lastWrite = -1, synced = -1;
  for (int i = opened + 1; i < static_cast<int>(calls.size()); ++i) {
    const Call& c = calls[i];
    if (i > placed && c.name == "openat" && c.result == fd) break;  // the number used again
    if (c.fd != fd) continue;
    if (Writes(c)) {
      EXPECT_LT(i, placed) << "written after it was placed";
      lastWrite = i;
    }
    if (Syncs(c) && i < placed) synced = i;
  }
  EXPECT_NE(lastWrite, -1) << "placed without a write";
  if (!durable) return;
  EXPECT_GT(synced, lastWrite) << "not synced between its last write and its rename";
  bool directorySynced = false;
  for (int i = placed + 1; i < static_cast<int>(calls.size()); ++i) {
    directorySynced = directorySynced || (Syncs(calls[i]) && calls[i].fdPath == directory);
  }
  EXPECT_TRUE(directorySynced) << "the directory not synced after the rename";
}

class DurabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v strace >/dev/null") != 0) GTEST_SKIP() << "strace is not installed";
    CopyExampleBoard(board_);
    path_ = fs::canonical(board_.path()).string();
  }

  // One run under strace, with the calls that write, sync, rename, link and delete.
  std::vector<Call> TracedRun(const std::string& argument = "TALLY.CFG") {
    const std::string trace = board_.PathOf("trace");
    // LeakSanitizer cannot work under ptrace.
    const std::string command =
        "cd " + board_.path() + " && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -o " + trace +
        " -e trace=openat,write,writev,pwrite64,fsync,fdatasync,rename,renameat,renameat2,"
        "linkat,unlink,unlinkat " TALLY_BINARY " " +
        argument + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string text = board_.Read("trace");
    fs::remove(board_.PathOf("trace"));
    return ReadTrace(text);
  }

  ScratchDir board_;
  std::string path_;
};

TEST_F(DurabilityTest, TheListIsSyncedAroundItsRenameAndTheScreensWrittenWholeFirst) {
  const std::vector<Call> calls = TracedRun();
  ExpectWrittenThenPlaced(calls, "TALLY.DAT", path_, true);
  ExpectWrittenThenPlaced(calls, "display/LASTTEN.CLR", path_ + "/display", false);
  ExpectWrittenThenPlaced(calls, "display/LASTTEN.BBS", path_ + "/display", false);
  // By whatever call and name: the list is never deleted, so a crash cannot leave none.
  for (const Call& c : calls) {
    if (!c.name.starts_with("unlink")) continue;
    for (const std::string& s : c.strings) {
      EXPECT_FALSE(s == "TALLY.DAT" || s.ends_with("/TALLY.DAT")) << c.name << " " << s;
    }
  }
}

// With the history: the call is written to TALLY.HIS and synced before the list's rename, and a
// new history's directory synced too, so that a crash never leaves a listed call that the
// history lacks.
TEST_F(DurabilityTest, TheHistorysCallIsOnTheDiskBeforeTheListsRename) {
  board_.Write("TALLY.OPT", "HISTORY = ON\r\n");
  for (const bool historyBefore : {false, true}) {
    SCOPED_TRACE(historyBefore ? "appended" : "made");
    const std::vector<Call> calls = TracedRun();
    ExpectWrittenThenPlaced(calls, "TALLY.DAT", path_, true);
    int written = -1, synced = -1, directory = -1, listPlaced = -1;
    for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
      const Call& c = calls[i];
      const bool history = c.fdPath.ends_with("/TALLY.HIS");
      if (history && Writes(c)) written = i;
      if (history && Syncs(c) && written >= 0) synced = i;
      if (Syncs(c) && c.fdPath == path_ && written >= 0 && directory < 0) directory = i;
      if (Renames(c) && c.result == 0 && !c.strings.empty() && c.strings.back() == "TALLY.DAT") {
        listPlaced = i;
      }
    }
    ASSERT_NE(written, -1) << "the call never written to the history";
    EXPECT_GT(synced, written) << "the history not synced after its write";
    EXPECT_LT(synced, listPlaced) << "the list placed before the history was on the disk";
    if (!historyBefore) {
      EXPECT_GT(directory, written) << "a new history's name not made durable";
      EXPECT_LT(directory, listPlaced);
    }
  }
}

// tally --mend: the list replaced as a run replaces it; TALLY.CFG, written over in place (its
// name is never given to another file), synced after its last write.
TEST_F(DurabilityTest, MendedFilesAreOnTheDiskWhenItEnds) {
  for (const char* name : {"TALLY.CFG", "TALLY.DAT"})
    board_.Write(name, WithoutCr(board_.Read(name)));
  const std::vector<Call> calls = TracedRun("--mend");
  ExpectWrittenThenPlaced(calls, "TALLY.DAT", path_, true);
  int lastWrite = -1, synced = -1;
  for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
    const Call& c = calls[i];
    if (Renames(c) && !c.strings.empty()) {
      EXPECT_FALSE(c.strings.back().ends_with("TALLY.CFG")) << "TALLY.CFG replaced by another file";
    }
    if (!c.fdPath.ends_with("/TALLY.CFG")) continue;
    if (Writes(c)) lastWrite = i;
    if (Syncs(c)) synced = i;
  }
  ASSERT_NE(lastWrite, -1) << "TALLY.CFG never written";
  EXPECT_GT(synced, lastWrite) << "TALLY.CFG not synced after its last write";
  EXPECT_EQ(board_.Read("TALLY.CFG").find("\r\n"), board_.Read("TALLY.CFG").find('\n') - 1);
}

TEST_F(DurabilityTest, ANewLogIsWrittenWholeBeforeItHasItsName) {
  fs::remove(board_.PathOf("host/MGDOORS.DAT"));
  ExpectWrittenThenPlaced(TracedRun(), "TALLY.ERR", path_, false);
  EXPECT_NE(board_.Read("TALLY.ERR").find("MGDOORS.DAT"), std::string::npos);
}

}  // namespace
}  // namespace tally::testing
