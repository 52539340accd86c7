// Measures a complete tally run on the example board against the floor of starting a process:
// an empty C program built with -static -O2 (this benchmark builds it with the system's cc).
// The two are alternated, each run a fresh process, and the medians are printed.
//
//   run_bench [PAIRS]     (default 400)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double Run(const std::vector<std::string>& argv, const fs::path& directory) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const fs::path previous = fs::current_path();
  fs::current_path(directory);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  fs::current_path(previous);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::exit(1);
  }
  return elapsed.count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 400;
  const fs::path self = fs::canonical("/proc/self/exe");
  const fs::path source = fs::path(TALLY_SOURCE_DIR);
  const fs::path tally = self.parent_path().parent_path() / "tally";
  const fs::path work = tally::bench::MakeWorkDirectory("tally-run-bench");

  const fs::path floor = tally::bench::BuildStaticC(work, "empty", tally::bench::kEmptyProgram);
  const fs::path probe = tally::bench::BuildStaticC(work, "probe", tally::bench::kProbeProgram);
  const fs::path board = work / "board";
  fs::copy(source / "examples" / "board", board, fs::copy_options::recursive);

  std::vector<double> floorTimes, tallyTimes;
  for (int i = 0; i < 20; ++i) {  // warm up the caches
    Run({floor.string()}, work);
    Run({tally.string(), "TALLY.CFG"}, board);
  }
  for (int i = 0; i < pairs; ++i) {
    floorTimes.push_back(Run({floor.string()}, work));
    tallyTimes.push_back(Run({tally.string(), "TALLY.CFG"}, board));
  }
  const long floorRss = tally::bench::PeakMemoryKib(probe, {floor.string()}, work);
  const long tallyRss = tally::bench::PeakMemoryKib(probe, {tally.string(), "TALLY.CFG"}, board);
  const double floorMedian = Median(floorTimes);
  const double tallyMedian = Median(tallyTimes);
  std::printf("medians of %d alternating pairs\n", pairs);
  std::printf("%-40s %8.3f ms %8ld KiB peak RSS\n", "empty C program, -static -O2 (the floor)",
              floorMedian, floorRss);
  std::printf("%-40s %8.3f ms %8ld KiB peak RSS\n", "tally, a complete run on the example board",
              tallyMedian, tallyRss);
  std::printf("ratio: %.2fx the floor\n", tallyMedian / floorMedian);
  return 0;
}
