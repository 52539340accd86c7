// What the board's history costs: a run on a history of 1,000,000 calls against one whose
// history holds ten, alternated, each a fresh process, with their peak memory; the file calls
// that make a run durable, with and without the history (strace); and tally --history over the
// million calls, whole and searched, against one read() pass over the file.
//
//   history_bench [ROUNDS] [CALLS]     (default 200 and 1000000)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "list/history_record.h"

namespace {

namespace fs = std::filesystem;

// One read() pass over the file named on the command line, in 64 KiB blocks.
constexpr const char* kReadPass = R"(#include <fcntl.h>
#include <unistd.h>
int main(int argc, char** argv) {
  static char block[65536];
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  while (read(fd, block, sizeof block) > 0) {}
  return close(fd) != 0;
}
)";

// A history of `calls` calls, forty a day, the last of them the day before the runs' own.
void WriteHistory(const fs::path& path, long calls) {
  std::ofstream out(path, std::ios::binary);
  std::string block;
  for (long number = 1; number <= calls; ++number) {
    tally::list::HistoryCall call;
    call.number = static_cast<std::uint64_t>(number);
    // Counts back from the newest call, which gets 1, as do the 39 before it; call 999960 of
    // 1000000 gets 40 / 40 + 1 = 2. The fields below keep within their ranges rather than follow
    // the calendar: the month is 1 to 12 and the day 1 to 28, which exists in every month. Call 1
    // of a million gets 25000, which gives month 5, day 25 of 1958.
    const long daysBack = (calls - number) / 40 + 1;
    call.year = 2026 - static_cast<int>(daysBack / 365);
    call.month = 1 + static_cast<int>(daysBack / 28 % 12);
    call.day = 1 + static_cast<int>(daysBack % 28);
    call.hour = static_cast<int>(number % 24);
    call.minute = static_cast<int>(number % 60);
    // Every seventh call carries the name that the search in main asks for; the others share at
    // most 5000 names, CALLER 0 to CALLER 4999.
    call.name = number % 7 == 0 ? "LUCY ORTIZ" : "CALLER " + std::to_string(number % 5000);
    call.place = "SOMEWHERE, OR";
    call.speed = "28800";
    call.flag = "EC";
    call.node = std::to_string(number % 4 + 1);
    call.level = "20";
    block += tally::list::FormatHistoryLine(call) + "\r\n";
    // Written out whenever it passes 1 MiB, so that memory stays small however many calls are
    // asked for.
    if (block.size() > (1 << 20)) {
      out << block;
      block.clear();
    }
  }
  // What is left since the last full block; for a history of ten calls this is the only write.
  out << block;
}

// Copies the example board to a directory of its own under `work` and turns the history on. With
// `calls` at 0 or below no TALLY.HIS is written. Both files are closed by the time it returns, so
// main can take the history's size at once.
fs::path Board(const fs::path& work, const std::string& name, long calls) {
  const fs::path board = work / name;
  fs::copy(fs::path(TALLY_SOURCE_DIR) / "examples" / "board", board, fs::copy_options::recursive);
  std::ofstream(board / "TALLY.OPT", std::ios::binary)
      << "HISTORY = ON\r\nHISTORY LENGTH = 10000000\r\n";
  if (calls > 0) WriteHistory(board / "TALLY.HIS", calls);
  return board;
}

// The calls of one run that make it durable or put a file in place, from strace -c.
std::map<std::string, int> FileCalls(const std::string& tally, const fs::path& board) {
  // The summary goes to a file of its own, because the command throws away both output streams.
  const std::string summary = (board / "strace.txt").string();
  const std::string command = "cd '" + board.string() + "' && strace -f -c -o '" + summary +
                              "' -e trace=fsync,fdatasync,rename,renameat,renameat2,link,linkat,"
                              "write '" +
                              tally + "' TALLY.CFG >/dev/null 2>&1";
  std::map<std::string, int> calls;
  // If strace is not there or the run fails, the map stays empty, and main then shows 0 in that
  // column.
  if (std::system(command.c_str()) != 0) return calls;
  std::ifstream in(summary);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string time, seconds, usecs, count, errors_or_name, name;
    // strace leaves the errors column blank for a call that never failed, so a row has five fields
    // or six. In "25.00 0.000010 5 2 fsync" the fifth field is already the name; in "25.00
    // 0.000010 5 2 1 linkat" it is the error count and the sixth is the name.
    fields >> time >> seconds >> usecs >> count >> errors_or_name;
    if (!(fields >> name)) name = errors_or_name;
    // Drops the heading, the rows of dashes and the total: only a call's own row has a number in
    // the fourth field and a name other than total.
    if (!count.empty() && std::isdigit(static_cast<unsigned char>(count[0])) && name != "total") {
      calls[name] = std::atoi(count.c_str());
    }
  }
  return calls;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  const long calls = argc > 2 ? std::atol(argv[2]) : 1000000;
  const fs::path self = fs::canonical("/proc/self/exe");
  // Looks for tally one directory above the benchmark's own: build/bench/history_bench runs
  // build/tally.
  const std::string tally = (self.parent_path().parent_path() / "tally").string();
  const fs::path work = tally::bench::MakeWorkDirectory("tally-history-bench");
  const fs::path probe = tally::bench::BuildStaticC(work, "probe", tally::bench::kProbeProgram);
  const std::string readPass = tally::bench::BuildStaticC(work, "read", kReadPass).string();
  const fs::path small = Board(work, "ten", 10);
  const fs::path large = Board(work, "million", calls);
  std::printf("a history of %ld calls: %.1f MB\n", calls,
              static_cast<double>(fs::file_size(large / "TALLY.HIS")) / 1e6);

  std::vector<double> smallMs, largeMs;
  const std::vector<std::string> run = {tally, "TALLY.CFG"};
  // Untimed runs that warm the caches for both boards before anything is measured.
  for (int i = 0; i < 10; ++i) {
    tally::bench::TimeRun(run, small);
    tally::bench::TimeRun(run, large);
  }
  // Taking turns lets a slow spell of the machine fall on both boards alike instead of on one
  // median.
  for (int i = 0; i < rounds; ++i) {
    smallMs.push_back(1000 * tally::bench::TimeRun(run, small));
    largeMs.push_back(1000 * tally::bench::TimeRun(run, large));
  }
  std::printf("medians of %d alternating runs\n", rounds);
  std::printf("%-40s %8.3f ms %8ld KiB peak RSS\n", "a run, a history of ten calls",
              tally::bench::Median(smallMs), tally::bench::PeakMemoryKib(probe, run, small));
  std::printf("%-40s %8.3f ms %8ld KiB peak RSS\n", "a run, a history of the calls above",
              tally::bench::Median(largeMs), tally::bench::PeakMemoryKib(probe, run, large));
  std::printf("the large history / the small one: %.3fx\n",
              tally::bench::Median(largeMs) / tally::bench::Median(smallMs));

  const fs::path plain = work / "plain";
  fs::copy(fs::path(TALLY_SOURCE_DIR) / "examples" / "board", plain, fs::copy_options::recursive);
  const std::map<std::string, int> without = FileCalls(tally, plain);
  const std::map<std::string, int> with = FileCalls(tally, small);
  std::printf("\na run's calls that write, sync, rename or link (strace -c)\n");
  std::printf("%-12s %10s %10s\n", "call", "without", "with");
  // Used for its keys alone: the union of both runs' calls, so that a call made in only one of
  // them still gets a row, with 0 for the other.
  std::map<std::string, int> names = without;
  names.insert(with.begin(), with.end());
  for (const auto& [name, ignored] : names) {
    const auto count = [&](const std::map<std::string, int>& in) {
      const auto found = in.find(name);
      return found == in.end() ? 0 : found->second;
    };
    std::printf("%-12s %10d %10d\n", name.c_str(), count(without), count(with));
  }

  std::vector<double> passMs, listMs, searchMs;
  const std::string history = (large / "TALLY.HIS").string();
  for (int i = 0; i < 7; ++i) {
    passMs.push_back(1000 * tally::bench::TimeRun({readPass, history}, large));
    listMs.push_back(1000 * tally::bench::TimeRun({tally, "--history"}, large));
    searchMs.push_back(1000 * tally::bench::TimeRun({tally, "--history", "--name", "lucy"}, large));
  }
  std::printf("\nover the large history, medians of 7, hot page cache\n");
  std::printf("%-40s %8.1f ms\n", "one read() pass, 64 KiB blocks", tally::bench::Median(passMs));
  std::printf("%-40s %8.1f ms  %.2fx\n", "tally --history", tally::bench::Median(listMs),
              tally::bench::Median(listMs) / tally::bench::Median(passMs));
  std::printf("%-40s %8.1f ms  %.2fx\n", "tally --history --name lucy",
              tally::bench::Median(searchMs),
              tally::bench::Median(searchMs) / tally::bench::Median(passMs));
  // One more run, outside the timed ones; a figure of -1 means the probe's output could not be
  // read.
  std::printf("%-40s %8ld KiB peak RSS\n", "tally --history",
              tally::bench::PeakMemoryKib(probe, {tally, "--history"}, large));
  return 0;
}
